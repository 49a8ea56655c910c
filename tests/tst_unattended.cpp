// Left running for days, in the real window against the simulated instrument
// on a pseudo-terminal: Exit while a send waits on a silent instrument ends
// cleanly, and a link that goes away is shown, reopened and logged on.
#include "Clock.h"
#include "ClockDoubles.h"
#include "CommandChannel.h"
#include "Form1.h"
#include "LogPage.h"
#include "SimSession.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class TestUnattended : public QObject {
    Q_OBJECT

private slots:
    void exitWhileLoggingWaitsOnASilentInstrument();
    void lostLinkIsShownReopenedAndLoggedOn();
};

// The log timer's send waits for a reply that never comes; Exit is clicked
// inside that wait. The window must not be freed under the waiting send, and
// shutdown still sends "LO" and stores the settings.
void TestUnattended::exitWhileLoggingWaitsOnASilentInstrument()
{
    InFolder folder;
    SimSession s;
    QVERIFY(s.startSimulator());
    QPointer<TForm1> form = &s.openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!form->channel().awaitingReply, 5000);

    form->findChild<QSpinBox*>("seInterval")->setValue(1);
    form->findChild<QPushButton*>("bStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->channel().awaitingReply, 5000);
    s.sim.setFault(PtySimulator::Fault::NoReply);

    // The window may go only once no send waits further up the stack.
    int waitsWhenFreed = -1;
    connect(form, &QObject::destroyed, this, [&] { waitsWhenFreed = pumpDepth(); });
    // The next tick's "ME" goes unanswered; the tick after waits inside it.
    bool clicked = false;
    QTimer::singleShot(2500, form, [&] {
        QVERIFY(form->channel().waitNesting() > 0);
        form->findChild<QPushButton*>("bExit")->click();
        clicked = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 6000);
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 6000);
    QCOMPARE(waitsWhenFreed, 0);

    QTRY_COMPARE_WITH_TIMEOUT(received(s.sim).last(), QStringLiteral("LO"), 2000);
    QCOMPARE(s.fx.stored("Comms", "CommPort"), s.sim.portName());
    QVERIFY(!s.fx.stored("Control", "ActivePage").isEmpty());
    // Nothing went out after "LO".
    QTest::qWait(1500);
    QCOMPARE(received(s.sim).last(), QStringLiteral("LO"));
}

// The instrument's pseudo-terminal goes away; a new one appears under the same
// name (the port is named by a link, as a USB adapter plugged in again keeps
// its device name).
void TestUnattended::lostLinkIsShownReopenedAndLoggedOn()
{
    InFolder folder;
    // The reopening's 3 s pass when the test says.
    SkippingClock clock;
    ScopedClock scoped(&clock);
    const QString portLink = folder.dir.filePath("ttyInstrument");
    auto first = std::make_unique<PtySimulator>();
    QVERIFY(first->start());
    QVERIFY(QFile::link(first->portName(), portLink));

    PanelFixture fixture;
    fixture.preset("Comms", "CommPort", portLink);
    TForm1& form = fixture.start();
    QTRY_VERIFY_WITH_TIMEOUT(!form.channel().awaitingReply, 5000);
    form.findChild<QSpinBox*>("seInterval")->setValue(1);
    form.findChild<QPushButton*>("bStart")->click();
    LogPage* log = form.logPage();
    const QString logFile = log->logName() + ".txt";
    QTRY_VERIFY_WITH_TIMEOUT(QFile(logFile).size() > 0, 5000);

    auto* online = form.findChild<QLabel*>("lOnline");
    auto* logName = form.findChild<QLabel*>("lLogName");
    first->stop();
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(form.instrument().reopening(), 3000);
    QCOMPARE(online->text(), QStringLiteral("Closed"));
    QVERIFY(form.findChild<QLabel*>("iOffline")->isVisible() || !form.isVisible());
    QVERIFY2(online->toolTip().contains(portLink), qPrintable(online->toolTip()));
    QVERIFY2(logName->text().contains("no readings since"), qPrintable(logName->text()));
    const qint64 sizeWhileLost = QFile(logFile).size();

    // The instrument is back under the same name.
    PtySimulator second;
    QVERIFY(second.start());
    QFile::remove(portLink);
    QVERIFY(QFile::link(second.portName(), portLink));
    clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(form.SerialPortNG1().Active());
    QTRY_VERIFY_WITH_TIMEOUT(received(second).mid(0, 2) == (QStringList{"ID", "SU"}), 5000);
    QCOMPARE(online->text(), QStringLiteral("Online"));
    QVERIFY(!logName->text().contains("no readings"));
    // Logging goes on in the same file.
    QCOMPARE(log->logName() + ".txt", logFile);
    QTRY_VERIFY_WITH_TIMEOUT(QFile(logFile).size() > sizeWhileLost, 6000);
    QVERIFY(received(second).contains("ME"));

    // A port closed on purpose is left closed.
    form.SerialPortNG1().setActive(false);
    clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(!form.SerialPortNG1().Active());
    log->bStopClick();
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
