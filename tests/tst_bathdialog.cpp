// The bath controller's settings dialog: OK keeps a profile that reads and
// refuses one that does not, with one error box; Test shows what the
// controller (a pseudo-terminal here) answered.
#include "BathControllerDialog.h"
#include "Registry.h"
#include "TestDoubles.h"
#include "TestPty.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestBathDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_iniPath = m_dir.filePath(QStringLiteral("registry.ini"));
        // Every Registry in this test process reads and writes this temporary file until
        // cleanupTestCase clears the override, so saved profiles never touch the user's real
        // settings.
        Registry::setFileOverride(m_iniPath);
    }
    void cleanupTestCase() { Registry::setFileOverride(QString()); }
    // Deleting the file before each test makes every test start with no kept profile, so the
    // dialog shows defaults such as MEAS:TEMP? and a CRLF line end.
    void init() { QFile::remove(m_iniPath); }

    void okKeepsOnlyAProfileThatReads();
    void testButtonShowsTheAnswer();

private:
    QTemporaryDir m_dir;
    QString m_iniPath;
};

namespace {
// Port lister handed to each dialog: it adds just ttyS0, so the combo box contents do not depend
// on the machine running the test.
const auto noPorts = [](QStringList& list) { list << QStringLiteral("ttyS0"); };

// Looks a widget up by object name; qFatal stops the whole run if a name is absent, rather than
// letting a test dereference null.
template <typename T> T* child(QWidget& dialog, const char* name)
{
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}
} // namespace

void TestBathDialog::okKeepsOnlyAProfileThatReads()
{
    RecordingDialogs boxes;
    const ScopedDialogs useBoxes(&boxes);
    BathControllerDialog dialog(nullptr, noPorts);
    QCOMPARE(dialog.profile().readTemperatureCommand, QStringLiteral("MEAS:TEMP?"));
    // The port starts blank even though ttyS0 is listed.
    QCOMPARE(child<QComboBox>(dialog, "cbPort")->currentText(), QString());

    child<QComboBox>(dialog, "cbPort")->setEditText(QStringLiteral("/dev/ttyUSB3"));
    child<QComboBox>(dialog, "cbLineEnd")->setCurrentText(QStringLiteral("LF"));
    child<QDoubleSpinBox>(dialog, "sbHighest")->setValue(150.5);
    child<QLineEdit>(dialog, "eSetCommand")->setText(QStringLiteral("SP"));
    dialog.show();
    // The set command "SP" lacks {t}, so OK must raise exactly one box, keep the dialog open and
    // write nothing.
    child<QPushButton>(dialog, "bOK")->click();
    QCOMPARE(boxes.texts(), QStringList{"The bath controller's set command \"SP\" has no {t} "
                                        "where the set point goes."});
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFile::exists(m_iniPath) || QFile(m_iniPath).size() == 0);

    // The baud has letter O's, not zeros, so it does not parse; OK raises a second box.
    child<QComboBox>(dialog, "cbBaud")->setEditText(QStringLiteral("96OO"));
    child<QLineEdit>(dialog, "eSetCommand")->setText(QStringLiteral("SP {t}"));
    child<QPushButton>(dialog, "bOK")->click();
    QCOMPARE(boxes.boxes.size(), 2);
    QVERIFY(dialog.isVisible());

    child<QComboBox>(dialog, "cbBaud")->setEditText(QStringLiteral("4800"));
    child<QPushButton>(dialog, "bOK")->click();
    // Still two boxes: this OK passed without any complaint.
    QCOMPARE(boxes.boxes.size(), 2);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Loading through a fresh Registry proves the values reached the file; the LF choice is kept
    // as the byte "\n".
    Registry registry;
    const BathProfile kept = BathProfile::load(registry);
    QCOMPARE(kept.port, QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(kept.baud, 4800);
    QCOMPARE(kept.lineEnd, QByteArray("\n"));
    QCOMPARE(kept.highest, 150.5);
    QCOMPARE(kept.setCommand, QStringLiteral("SP {t}"));

    // A dialog opened again shows what was kept, the port listed.
    BathControllerDialog again(nullptr, noPorts);
    QCOMPARE(again.profile().port, QStringLiteral("/dev/ttyUSB3"));
    // The kept port is not among the lister's entries, yet the combo box still offers it.
    QVERIFY(child<QComboBox>(again, "cbPort")->findText(QStringLiteral("/dev/ttyUSB3")) >= 0);
    QCOMPARE(child<QComboBox>(again, "cbLineEnd")->currentText(), QStringLiteral("LF"));
}

void TestBathDialog::testButtonShowsTheAnswer()
{
    Pty pty;
    QVERIFY(pty.ok());
    BathControllerDialog dialog(nullptr, noPorts);
    child<QComboBox>(dialog, "cbPort")->setEditText(pty.path());
    auto* test = child<QPushButton>(dialog, "bTest");
    auto* result = child<QLabel>(dialog, "lTestResult");
    test->click();
    QVERIFY(!test->isEnabled());
    // 12 bytes is the length of "MEAS:TEMP?\r\n" (10 + 2), and 11 is that of "SOUR:SPO?\r\n" (9 +
    // 2); the controller is queried in that order.
    QCOMPARE(pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    pty.send("20.003\r\n");
    QCOMPARE(pty.takeAtLeast(11, 3000), QByteArray("SOUR:SPO?\r\n"));
    pty.send("20\r\n");
    // Waits up to 3000 ms while the event loop runs, until the exchange ends and the button is
    // enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), 3000);
    // The set point answer "20" is shown with three decimals as 20.000.
    QCOMPARE(result->text(),
             "The bath controller on " + pty.path() + " reads 20.003 °C (set point 20.000 °C).");
}

QTEST_MAIN(TestBathDialog)
#include "tst_bathdialog.moc"
