// Choosing the instrument's port: a path typed into the Settings page's port
// box (the system lists no pseudo-terminal), a stray text there, and the port
// given for one run (the program's --port), against simulated instruments.
#include "Form1.h"
#include "LinkStatusLine.h"
#include "SettingsPage.h"
#include "SimSession.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

class TestPortChoice : public QObject {
    Q_OBJECT

private slots:
    void typedPathIsOpened();
    void portForThisRun_data();
    void portForThisRun();
};

void TestPortChoice::typedPathIsOpened()
{
    SimSession s;
    PtySimulator::Options options;
    options.model = SimInstrument::Model::QZ7731;
    PtySimulator second(options);
    QVERIFY(s.startSimulator());
    QVERIFY(second.start());
    TForm1& form = s.openWindow();
    QVERIFY(s.awaitStartup());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.PageControl1()->setCurrentIndex(PageSettings); // as the user's click
    QComboBox* ports = form.settingsPage()->CBPort();
    // The port in use is shown although the system does not list it.
    QCOMPARE(ports->currentText(), s.sim.portName());

    // A stray text, left without Enter: nothing changes.
    auto* away = form.findChild<QPushButton*>(QStringLiteral("bFindInstrument"));
    ports->setFocus(Qt::MouseFocusReason);
    ports->lineEdit()->selectAll();
    QTest::keyClicks(ports, "x");
    away->setFocus(Qt::TabFocusReason);
    QCOMPARE(ports->currentText(), s.sim.portName());
    QCOMPARE(form.SerialPortNG1().CommPort(), s.sim.portName());
    QVERIFY(form.SerialPortNG1().Active());

    // The other instrument's path, typed, and Enter.
    ports->setFocus(Qt::MouseFocusReason);
    ports->lineEdit()->selectAll();
    QTest::keyClicks(ports, second.portName());
    QTest::keyClick(ports, Qt::Key_Return);
    QTRY_COMPARE(received(second), (QStringList{"ID", "SU"}));
    QCOMPARE(form.SerialPortNG1().CommPort(), second.portName());
    QVERIFY(form.SerialPortNG1().Active());
    QTRY_VERIFY(form.windowTitle().contains(QStringLiteral("QZ7731")));
    QTRY_VERIFY(s.idle());
    QCOMPARE(ports->currentText(), second.portName());
    QVERIFY(ports->findText(s.sim.portName()) >= 0);
    // The port chosen is stored.
    s.fx.closeWindow();
    QCOMPARE(s.fx.stored("Comms", "CommPort"), second.portName());
}

void TestPortChoice::portForThisRun_data()
{
    QTest::addColumn<bool>("chosen"); // on the Settings page, during the run
    QTest::newRow("for this run only") << false;
    QTest::newRow("chosen by the user") << true;
}

// The port given for the run opens in place of the stored one, which stays
// stored unless the user chooses the port.
void TestPortChoice::portForThisRun()
{
    QFETCH(bool, chosen);
    SimSession s;
    QVERIFY(s.sim.start());
    const QString stored = QStringLiteral("/dev/ttyStoredPortNotHere");
    s.fx.preset("Comms", "CommPort", stored);
    s.form = &s.fx.start(s.sim.portName());
    TForm1& form = *s.form;
    QCOMPARE(form.SerialPortNG1().CommPort(), s.sim.portName());
    QVERIFY(form.SerialPortNG1().Active());
    QVERIFY(s.awaitStartup());
    QCOMPARE(received(s.sim), (QStringList{"ID", "SU", "ME"}));
    QVERIFY(form.linkStatus().text().startsWith(QStringLiteral("Connected to QZ7732")));
    form.PageControl1()->setCurrentIndex(PageSettings);
    QCOMPARE(form.settingsPage()->CBPort()->currentText(), s.sim.portName());
    if (chosen) {
        form.settingsPage()->choosePort(s.sim.portName());
        QTRY_VERIFY(s.idle());
    }
    s.fx.closeWindow();
    QCOMPARE(s.fx.stored("Comms", "CommPort"), chosen ? s.sim.portName() : stored);
    QCOMPARE(s.fx.stored("Comms", "Active"), QStringLiteral("1"));
}

QTEST_MAIN(TestPortChoice)
#include "tst_portchoice.moc"
