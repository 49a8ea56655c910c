// The status line says in words how the link stands: in the real window,
// at a first start (no port chosen yet), a port that is not there, and the simulated instrument
// answering, silent or refusing, then gone.
#include "Form1.h"
#include "LinkStatusLine.h"
#include "SimSession.h"

#include <QLabel>
#include <QtTest>

class TstLinkStatus : public QObject {
    Q_OBJECT

private slots:
    void withoutAPort_data();
    void withoutAPort();
    void withTheInstrument_data();
    void withTheInstrument();
};

void TstLinkStatus::withoutAPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("says");
    QTest::newRow("first start") << QString()
                                 << "No port chosen: choose the instrument's port on the Settings "
                                    "page.";
    QTest::newRow("not there") << "/dev/ttyNoSuchPort"
                               << "Port /dev/ttyNoSuchPort cannot be opened: not found.";
}

void TstLinkStatus::withoutAPort()
{
    QFETCH(QString, port);
    QFETCH(QString, says);
    PanelFixture fx;
    if (!port.isNull())
        fx.preset("Comms", "CommPort", port);
    TForm1& form = fx.start();
    QCOMPARE(form.findChild<QLabel*>("lLinkStatus")->text(), says);
}

void TstLinkStatus::withTheInstrument_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("says");
    QTest::newRow("answers") << int(PtySimulator::Fault::None) << "Connected to QZ7732 ";
    QTest::newRow("silent") << int(PtySimulator::Fault::NoReply)
                            << "No answer from the instrument on ";
    QTest::newRow("refuses") << int(PtySimulator::Fault::BadStatus)
                             << "The instrument refused \"ME\" (status 1).";
}

void TstLinkStatus::withTheInstrument()
{
    QFETCH(int, fault);
    QFETCH(QString, says);
    PtySimulator::Options options;
    options.fault = PtySimulator::Fault(fault);
    SimSession s(options);
    QVERIFY(s.start());
    auto* line = s.find<QLabel>("lLinkStatus");
    QTRY_VERIFY2_WITH_TIMEOUT(line->text().startsWith(says), qPrintable(line->text()), 15000);
    if (fault != int(PtySimulator::Fault::None))
        return;
    QVERIFY2(line->text().endsWith(" on " + s.sim.portName() + "."), qPrintable(line->text()));

    // The instrument goes: the line says since when and that it is retried.
    s.sim.stop();
    QTRY_VERIFY2_WITH_TIMEOUT(
        line->text().startsWith("Port " + s.sim.portName() + " closed since "),
        qPrintable(line->text()), 5000);
    QVERIFY(line->text().endsWith("trying to open it again every 3 s."));
}

QTEST_MAIN(TstLinkStatus)
#include "tst_linkstatus.moc"
