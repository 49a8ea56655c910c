// The advanced serial settings dialog: loading from and applying to the port,
// the port-list selection rule, its results, and refusal of invalid entries.

#include "SerialNGAdvDLG.h"
#include "SerialPortNG.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <termios.h>
#include <unistd.h>

namespace {
// A pseudo-terminal whose slave the port can open; the slave is held open.
struct Pty {
    // The descriptors stay -1 when opening or unlocking the master fails, and path stays empty;
    // tests check slave >= 0 before relying on path.
    int master = -1;
    int slave = -1;
    QString path;
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        path = QString::fromLocal8Bit(::ptsname(master));
        // The slave is opened here and held open for the Pty's whole life, with its terminal
        // settings left as they are.
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // Reads back the output speed that the port under test set on the slave, so a test can check
    // that the chosen baud rate reached the line.
    speed_t speed() const
    {
        termios tio{};
        ::tcgetattr(slave, &tio);
        return cfgetospeed(&tio);
    }
};

// Every setting of the port as text, to compare two ports.
QStringList describe(const TSerialPortNG& p)
{
    // Characters are written as unsigned codes, so '\0' and '\xFE' compare as 0 and 254 rather
    // than as raw or sign-extended text.
    auto c = [](char ch) { return QString::number(static_cast<unsigned char>(ch)); };
    // Both ports are listed in the same order, so two lists match only when every setting matches;
    // Active is included, so an open port never matches a closed one.
    return {p.CommPort(),
            QString::number(p.BaudRate()),
            QString::number(p.DataBits()),
            QString::number(p.StopBits()),
            QString::number(p.ParityType()),
            QString::number(p.FlowControl()),
            QString::number(p.RTOCharDelayTime()),
            QString::number(p.RTOExtraDelayTime()),
            QString::number(p.ClusterSize()),
            QString::number(p.WTOCharDelayTime()),
            QString::number(p.WTOExtraDelayTime()),
            QString::number(p.XTOAuto()),
            c(p.XONChar()),
            c(p.XOFFChar()),
            QString::number(p.XONLimDiv()),
            QString::number(p.XOFFLimDiv()),
            QString::number(p.ParityErrorReplacement()),
            c(p.ParityErrorChar()),
            QString::number(p.StripNullChars()),
            QString::number(p.ErrorNoise()),
            c(p.EventChar()),
            QString::number(p.Active())};
}

// Runs act once on the first modal widget that match accepts.
void onModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act)
{
    // The timer has no parent, and it is stopped and deleted only once a match is found, so each
    // call handles exactly one modal widget.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Polling is needed because exec() blocks the test; the lambda runs from the nested event loop
    // of whichever modal is active. match and act are copied in, so anything act captures by
    // reference must outlive that modal.
    QObject::connect(timer, &QTimer::timeout, [timer, match, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !match(w))
            return;
        // The timer is stopped before act runs, so an act that opens a further modal (as
        // invalidEntryIsRefused does) cannot be fired a second time by this timer.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

bool isDialog(QWidget* w)
{
    return qobject_cast<TSerialNGAdvDLG*>(w) != nullptr;
}

bool isMessageBox(QWidget* w)
{
    return qobject_cast<QMessageBox*>(w) != nullptr;
}

template <typename T> T* control(TSerialNGAdvDLG& dialog, const char* name)
{
    T* w = dialog.findChild<T*>(QLatin1String(name));
    // qFatal ends the whole run instead of failing one test, naming the control that was not
    // found.
    if (!w)
        qFatal("no control %s", name);
    return w;
}
} // namespace

class TestAdvDialog : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Closes every top-level window a test left open, so a leftover dialog or message box
        // cannot be matched by the next test's onModal.
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows)
            w->close();
    }

    void captionAndDefaultButton()
    {
        TSerialNGAdvDLG dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Serial Advanced Settings"));
        QVERIFY(control<QPushButton>(dialog, "bOK")->isDefault());
        QVERIFY(!control<QPushButton>(dialog, "bCancel")->isDefault());
    }

    void loadThenApplyCopiesEverySetting()
    {
        TSerialPortNG source;
        source.setCommPort(QStringLiteral("COM3"));
        source.setBaudRate(9600);
        source.setDataBits(7);
        source.setStopBits(2);
        source.setParityType(4);
        source.setFlowControl(1);
        source.setRTOCharDelayTime(11);
        source.setRTOExtraDelayTime(22);
        source.setClusterSize(33);
        source.setWTOCharDelayTime(44);
        source.setWTOExtraDelayTime(55);
        source.setXTOAuto(true);
        source.setXONChar('A');
        source.setXOFFChar('\0');
        source.setXONLimDiv(12);
        source.setXOFFLimDiv(34);
        source.setParityErrorReplacement(true);
        source.setParityErrorChar('\xFE');
        source.setStripNullChars(true);
        source.setErrorNoise(9);
        source.setEventChar('\n');

        TSerialNGAdvDLG dialog;
        // COM1 and COM3 are listed first, so loading has to select the in-use COM3 from existing
        // items.
        control<QComboBox>(dialog, "cbPort")->addItems({"COM1", "COM3"});
        LoadDialogFromPort(dialog, source);
        QCOMPARE(control<QComboBox>(dialog, "cbPort")->currentText(), QStringLiteral("COM3"));
        QCOMPARE(control<QLineEdit>(dialog, "eClusterSize")->text(), QStringLiteral("33"));
        // Character settings are shown as decimal codes: 'A' appears as 65.
        QCOMPARE(control<QLineEdit>(dialog, "eXONChar")->text(), QStringLiteral("65"));

        TSerialPortNG target;
        ApplyDialogToPort(dialog, target);
        // A full round trip: every setting describe lists, including the NUL XOFF character and
        // the 0xFE parity-error character, must come back unchanged through the dialog.
        QCOMPARE(describe(target), describe(source));

        // Edits reach the port; a number entry may use the registry's hex forms.
        control<QComboBox>(dialog, "cbBaudRate")->setCurrentText(QStringLiteral("115200"));
        // The leading $ marks hexadecimal, so $13 must arrive as character code 0x13.
        control<QLineEdit>(dialog, "eXOFFChar")->setText(QStringLiteral("$13"));
        control<QCheckBox>(dialog, "chkStripNullChars")->setChecked(false);
        ApplyDialogToPort(dialog, target);
        QCOMPARE(target.BaudRate(), 115200);
        QCOMPARE(target.XOFFChar(), '\x13');
        QVERIFY(!target.StripNullChars());
    }

    // The name is set before the port is opened, and the open state last.
    void applyOpensTheNamedPortLast()
    {
        Pty pty;
        // Without a slave there is no device the port could open.
        QVERIFY(pty.slave >= 0);
        TSerialPortNG port;
        // The starting path does not exist, so Active can only come true if the typed pty path is
        // applied before the open state.
        port.setCommPort(QStringLiteral("/dev/does-not-exist-42"));
        TSerialNGAdvDLG dialog;
        LoadDialogFromPort(dialog, port);
        control<QComboBox>(dialog, "cbPort")->setEditText(pty.path);
        control<QComboBox>(dialog, "cbBaudRate")->setCurrentText(QStringLiteral("9600"));
        control<QCheckBox>(dialog, "chkOpenPort")->setChecked(true);
        ApplyDialogToPort(dialog, port);
        QVERIFY(port.Active());
        QCOMPARE(port.CommPort(), pty.path);
        // The baud rate chosen in the dialog must already be on the terminal when the port is
        // open.
        QCOMPARE(pty.speed(), speed_t(B9600));

        // Reloading must show the now-open port as checked in chkOpenPort; unchecking it and
        // applying then closes the port.
        LoadDialogFromPort(dialog, port);
        QVERIFY(control<QCheckBox>(dialog, "chkOpenPort")->isChecked());
        control<QCheckBox>(dialog, "chkOpenPort")->setChecked(false);
        ApplyDialogToPort(dialog, port);
        QVERIFY(!port.Active());
    }

    void portSelection_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QString>("selected");
        // System ports here are named tty..., which sort after these.
        QTest::newRow("in use, other case") << QStringList{"COM1", "COM3"} << "com3"
                                            << "COM3";
        // The port in use is shown even when the system does not list it.
        QTest::newRow("not listed: shown") << QStringList{"COM3", "COM1"} << "COM2"
                                           << "COM2";
        // The expected case-insensitive order here is com1, COM10, COM2: com1 is a prefix of
        // COM10, and '1' sorts before '2'. A case-sensitive sort would put com1 last.
        QTest::newRow("sorted ignoring case") << QStringList{"COM2", "com1", "COM10"} << "COM2"
                                              << "COM2";
    }
    void portSelection()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, inUse);
        QFETCH(QString, selected);
        TSerialPortNG port;
        port.setCommPort(inUse);
        TSerialNGAdvDLG dialog;
        auto* box = control<QComboBox>(dialog, "cbPort");
        // Items are added before loading. Afterwards every listed name must still be there, and
        // the whole list, including any in-use entry the dialog added, must be in case-insensitive
        // order.
        box->addItems(listed);
        LoadDialogFromPort(dialog, port);
        QCOMPARE(box->currentText(), selected);
        for (const QString& name : listed)
            QVERIFY(box->findText(name) >= 0);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QStringList sorted = items;
        // This is the same order the dialog must keep, for example 'com1' < 'COM10' < 'COM2'.
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(items, sorted);
    }

    void typedPortIsTakenAsTyped()
    {
        // A listed port that begins with the typed one is not put in its place.
        TSerialPortNG port;
        port.setCommPort(QStringLiteral("/dev/pts/10"));
        TSerialNGAdvDLG dialog;
        // After loading, /dev/pts/10 is in the list, and the typed /dev/pts/1 is a prefix of it.
        LoadDialogFromPort(dialog, port);
        auto* box = control<QComboBox>(dialog, "cbPort");
        // The dialog is shown and made active so that keyClicks arrive as real typing in the combo
        // box's line edit.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        box->setFocus(Qt::MouseFocusReason);
        box->lineEdit()->clear();
        QTest::keyClicks(box, "/dev/pts/1");
        QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/1"));
        ApplyDialogToPort(dialog, port);
        QCOMPARE(port.CommPort(), QStringLiteral("/dev/pts/1"));
    }

    void emptyPortEntryKeepsThePort()
    {
        TSerialPortNG port;
        port.setCommPort(QStringLiteral("COM4"));
        TSerialNGAdvDLG dialog;
        LoadDialogFromPort(dialog, port);
        auto* box = control<QComboBox>(dialog, "cbPort");
        QCOMPARE(box->currentText(), QStringLiteral("COM4"));

        // An empty port entry keeps the port in use.
        box->setCurrentIndex(-1);
        box->clearEditText();
        ApplyDialogToPort(dialog, port);
        QCOMPARE(port.CommPort(), QStringLiteral("COM4"));
    }

    void results_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // These are the codes exec() must return: 1 for the OK paths and 2 for the Cancel paths.
        QTest::newRow("OK button") << "bOK" << 1;
        QTest::newRow("Enter presses OK") << "enter" << 1;
        QTest::newRow("Cancel button") << "bCancel" << 2;
        QTest::newRow("Escape") << "escape" << 2;
    }
    void results()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        TSerialPortNG port;
        TSerialNGAdvDLG dialog;
        LoadDialogFromPort(dialog, port);
        // act runs from inside exec() once the dialog is the active modal. Return and Escape go to
        // a line edit, so the dialog's default-button and escape handling decide the result, not
        // the field.
        onModal(isDialog, [&](QWidget*) {
            auto* field = control<QLineEdit>(dialog, "eErrorNoise");
            if (how == "enter")
                QTest::keyClick(field, Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(field, Qt::Key_Escape);
            else
                control<QPushButton>(dialog, qPrintable(how))->click();
        });
        // exec() blocks until the scheduled action closes the dialog.
        QCOMPARE(dialog.exec(), result);
    }

    void invalidEntryIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        // named is text the refusal message must contain, the label of the refused field.
        QTest::newRow("not a number") << "eClusterSize"
                                      << "abc"
                                      << "Block size";
        QTest::newRow("negative time") << "eRTOExtraDelayTime"
                                       << "-1"
                                       << "Receive, extra";
        QTest::newRow("character code too big") << "eXONChar"
                                                << "300"
                                                << "XON character";
        QTest::newRow("decimal fraction") << "eWTOCharDelayTime"
                                          << "4.3"
                                          << "Send, per character";
        // cbBaudRate is a combo box, which setText below fills through setCurrentText.
        QTest::newRow("baud rate") << "cbBaudRate"
                                   << "fast"
                                   << "Baud rate";
    }
    void invalidEntryIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, named);
        TSerialPortNG port;
        TSerialNGAdvDLG dialog;
        LoadDialogFromPort(dialog, port);
        // The entry is a QLineEdit for every row except cbBaudRate, which is a QComboBox.
        QWidget* entry = dialog.findChild<QWidget*>(field);
        QVERIFY(entry);
        const auto setText = [&](const QString& t) {
            if (auto* e = qobject_cast<QLineEdit*>(entry))
                e->setText(t);
            else
                qobject_cast<QComboBox*>(entry)->setCurrentText(t);
        };
        setText(text);

        QString message;
        bool openAfterBox = false;
        // There are three nested steps, each run from the event loop of the modal then active. On
        // the dialog, click OK with the invalid entry. On the message box, record its text and
        // press Return. Back on the dialog, record that it is still visible, enter a valid 7 and
        // click OK.
        onModal(isDialog, [&](QWidget*) {
            // This is scheduled before the click, because the click opens the message box modally
            // and does not return until the box closes.
            onModal(isMessageBox, [&](QWidget* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                // Also scheduled before the box is dismissed; while the box is the active modal,
                // isDialog does not match, so this step only runs once the dialog is active again.
                onModal(isDialog, [&](QWidget*) {
                    openAfterBox = dialog.isVisible();
                    setText(QStringLiteral("7"));
                    control<QPushButton>(dialog, "bOK")->click();
                });
                QTest::keyClick(box, Qt::Key_Return);
            });
            control<QPushButton>(dialog, "bOK")->click();
        });
        // Result 1 means the dialog stayed open after the refusal and then accepted the valid 7.
        QCOMPARE(dialog.exec(), 1);
        QVERIFY2(message.contains(named), qPrintable(message));
        // This shows that OK with an invalid entry did not close the dialog.
        QVERIFY(openAfterBox);
    }
};

QTEST_MAIN(TestAdvDialog)
#include "tst_advdialog.moc"
