// The status line says in words how the link stands: in the real window,
// at a first start (no port chosen yet), a port that is not there, and the simulated instrument
// answering, silent or refusing, then gone.
#include "AccessibleText.h"
#include "Form1.h"
#include "LinkStatusLine.h"
#include "SettingsPage.h"
#include "SimSession.h"

#include <QLabel>
#include <QListWidget>
#include <QtTest>

class TstLinkStatus : public QObject {
    Q_OBJECT

private slots:
    void withoutAPort_data();
    void withoutAPort();
    void withTheInstrument_data();
    void withTheInstrument();
    void findInstrumentListsWhoAnswers();
};

void TstLinkStatus::withoutAPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("says");
    QTest::newRow("first start") << QString()
                                 << "No port chosen: choose the instrument's port on the Settings "
                                    "page.";
    QTest::newRow("not there") << "/dev/ttyNoSuchPort"
                               << "Cannot open port /dev/ttyNoSuchPort: not found.";
}

void TstLinkStatus::withoutAPort()
{
    QFETCH(QString, port);
    QFETCH(QString, says);
    PanelFixture fx;
    if (!port.isNull())
        fx.preset("Comms", "CommPort", port);
    TForm1& form = fx.start();
    QLabel* status = form.findChild<QLabel*>("lLinkStatus");
    QCOMPARE(status->text(), says);
    // A screen reader hears the words, and that they are the link's status.
    QCOMPARE(heard(status), says + " | Link status");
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

// "Find instrument" asks every port but the open one and lists those that
// answer; choosing one switches the panel to it.
void TstLinkStatus::findInstrumentListsWhoAnswers()
{
    SimSession s;
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    PtySimulator::Options options;
    options.model = SimInstrument::Model::QZ7731;
    PtySimulator other(options);
    QVERIFY(other.start());
    const QStringList ports{s.sim.portName(), other.portName(), "/dev/ttyNoSuchPort"};
    s.form->settingsPage()->setPortLister([ports](QStringList& list) { list << ports; });
    const int openPortCommands = int(s.sim.commands().size());

    s.click("bFindInstrument");
    auto* found = s.find<QListWidget>("lbInstruments");
    auto* progress = s.find<QLabel>("lFindProgress");
    QTRY_VERIFY_WITH_TIMEOUT(progress->text().contains("found"), 5000);
    QCOMPARE(found->count(), 1);
    QVERIFY2(found->item(0)->text().startsWith(other.portName() + ": QZ7731 "),
             qPrintable(found->item(0)->text()));
    // The open port was not disturbed.
    QCOMPARE(int(s.sim.commands().size()), openPortCommands);

    emit found->itemActivated(found->item(0));
    QCOMPARE(s.form->SerialPortNG1().CommPort(), other.portName());
    auto* line = s.find<QLabel>("lLinkStatus");
    QTRY_VERIFY2_WITH_TIMEOUT(line->text().startsWith("Connected to QZ7731 "),
                              qPrintable(line->text()), 5000);
}

QTEST_MAIN(TstLinkStatus)
#include "tst_linkstatus.moc"
