// The status line says in words how the link stands: in the real window,
// at a first start (no port chosen yet), a port that is not there, and the simulated instrument
// answering, silent or refusing, then gone.
#include "AccessibleText.h"
#include "ClockDoubles.h"
#include "Form1.h"
#include "LinkStatusLine.h"
#include "LogPage.h"
#include "SettingsPage.h"
#include "SimSession.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class TstLinkStatus : public QObject {
    Q_OBJECT

private slots:
    void withoutAPort_data();
    void withoutAPort();
    void withTheInstrument_data();
    void withTheInstrument();
    void findInstrumentListsWhoAnswers();
    void portThatAppearsLaterIsOpened();
    void anotherInstrumentStopsTheLog();
};

void TstLinkStatus::withoutAPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("says");
    QTest::newRow("first start") << QString()
                                 << "No port chosen: choose the instrument's port on the Settings "
                                    "page.";
    QTest::newRow("not there") << "/dev/ttyNoSuchPort"
                               << "Cannot open port /dev/ttyNoSuchPort: not found. Trying it "
                                  "again every 3 s.";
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

// The chosen port is missing at start (an adapter not yet plugged in): the
// line says it is tried again, and once it is there the panel opens it and
// asks the instrument.
void TstLinkStatus::portThatAppearsLaterIsOpened()
{
    InFolder folder;
    SkippingClock clock;
    ScopedClock scoped(&clock);
    const QString link = folder.dir.filePath("ttyInstrument");
    PanelFixture fx;
    fx.preset("Comms", "CommPort", link);
    TForm1& form = fx.start();
    auto* line = form.findChild<QLabel*>("lLinkStatus");
    QVERIFY2(line->text().startsWith("Cannot open port " + link + ": not found.") &&
                 line->text().endsWith("Trying it again every 3 s."),
             qPrintable(line->text()));
    QCOMPARE(form.findChild<QLabel*>("lOnline")->text(), QStringLiteral("Closed"));

    PtySimulator sim;
    QVERIFY(sim.start());
    QVERIFY(QFile::link(sim.portName(), link));
    clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(form.SerialPortNG1().Active());
    QTRY_VERIFY2_WITH_TIMEOUT(line->text().startsWith("Connected to QZ7732 V2.07/04711"),
                              qPrintable(line->text()), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(received(sim).mid(0, 2), QStringList({"ID", "SU"}), 5000);
    QCOMPARE(form.findChild<QLabel*>("lOnline")->text(), QStringLiteral("Online"));
}

// The port comes back with another unit on it: the log stops, and both the
// Log page and the status line say why.
void TstLinkStatus::anotherInstrumentStopsTheLog()
{
    InFolder folder;
    SkippingClock clock;
    ScopedClock scoped(&clock);
    const QString link = folder.dir.filePath("ttyInstrument");
    auto first = std::make_unique<PtySimulator>();
    QVERIFY(first->start());
    QVERIFY(QFile::link(first->portName(), link));
    PanelFixture fx;
    fx.preset("Comms", "CommPort", link);
    TForm1& form = fx.start();
    QTRY_VERIFY_WITH_TIMEOUT(form.instrument().isIdentified(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!form.channel().awaitingReply, 5000);
    form.findChild<QSpinBox*>("seInterval")->setValue(1);
    form.findChild<QPushButton*>("bStart")->click();
    LogPage* log = form.logPage();
    QVERIFY(log->loggingActive());

    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(form.instrument().reopening(), 5000);
    PtySimulator second;
    QVERIFY(second.start());
    second.withInstrument([](SimInstrument& i) { i.setSerial("09999"); });
    QFile::remove(link);
    QVERIFY(QFile::link(second.portName(), link));
    clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(form.SerialPortNG1().Active());
    const QString said = "Another instrument answers on " + link +
                         " (QZ7732 SN09999, was SN04711): logging stopped; start again for a "
                         "new file";
    auto* line = form.findChild<QLabel*>("lLinkStatus");
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), said + ".", 5000);
    QVERIFY(!log->loggingActive());
    const QString logLabel = form.findChild<QLabel*>("lLogName")->text();
    QVERIFY2(logLabel.startsWith(said + ". ") && logLabel.endsWith(" saved."),
             qPrintable(logLabel));
}

QTEST_MAIN(TstLinkStatus)
#include "tst_linkstatus.moc"
