// The unattended plan run against the simulated bath and its controller on
// real pseudo-terminals: the set points in order (a repeated one kept as
// two points), the end set point, a point that never settles, Stop, a lost
// controller or instrument port, a silent or garbled controller, a plan
// outside the controller's limits.
#include "BathController.h"
#include "CalibrationReader.h"
#include "CalibrationRun.h"
#include "Instrument.h"
#include "PlanRun.h"
#include "PointRecorder.h"
#include "PtySimulator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Declaring the metatype lets QVariant hold a PlanRun::Outcome, so each test reads the finished
// signal's first argument with value<PlanRun::Outcome>(); initTestCase also registers it so
// QSignalSpy can record that argument.
Q_DECLARE_METATYPE(PlanRun::Outcome)

namespace {

// A bath of a short time constant, both probes in it, its controller on a
// second pty; the engine's run on top: instrument, reader, recorder, plan.
struct Rig {
    // tauSeconds is the simulated bath's time constant. Tests pass 0.5 to check the time constant
    // the run learns, and 3.0 to keep the bath far from 80 °C while the run is ended.
    explicit Rig(double tauSeconds = 0.4)
    {
        PtySimulator::Options options;
        options.bath = true;
        options.bathController = true;
        options.bathTauSeconds = tauSeconds;
        options.bathNoiseCelsius = 0.0001;
        options.bathPlan = {{0.0, 20.0}};
        sim = std::make_unique<PtySimulator>(options);
    }

    // Each step needs the one before it: the simulator's ptys, then the instrument port, then
    // identification. It returns false at the first step that fails, so every test wraps it in
    // QVERIFY. Reading on channel A starts only once the run file and recorder hold the setup.
    bool start(double sdLimitMk = 10.0)
    {
        if (!sim->start())
            return false;
        instrument.port().setCommPort(sim->portName());
        if (!instrument.open(false))
            return false;
        // The spy exists before identify() so a settingsChanged emitted at once is not missed; the
        // wait gives up after 5 s.
        QSignalSpy settings(&instrument, &Instrument::settingsChanged);
        instrument.identify();
        if (!settings.wait(5000))
            return false;
        setup.reference = Cvd::nominal();
        setup.referenceChannel = QLatin1Char('A');
        setup.windowSeconds = 3.0; // two pairs: a pair takes about 2.2 s
        setup.sdLimitMk = sdLimitMk;
        setup.driftLimitMk = 200.0;
        setup.nearSetPointK = 1.0;
        setup.pairs = 2;
        setup.recorded = true;
        setup.started = QDateTime::currentDateTime();
        fileName = dir.filePath(QStringLiteral("run.csv"));
        file.create(fileName, setup, {});
        recorder.setSetup(setup);
        // A pair is filed under whatever point the plan has current when the reader emits it, so
        // the plan, not the reader, decides which point a pair belongs to.
        QObject::connect(&reader, &CalibrationReader::pairRead, &recorder,
                         [this](double a, const QDateTime& ta, double b, const QDateTime& tb) {
                             recorder.takePair(a, ta, b, tb, plan.currentPoint());
                         });
        profile.port = sim->controllerPortName();
        // The controller port comes from the simulator's second pty. Polling every 100 ms is why
        // the later 400 ms and 200 ms waits span several polls.
        profile.replyLimitMs = 300;
        options.pollMs = 100;
        options.pointLimitSeconds = 60;
        reader.takeReplies();
        reader.start(QLatin1Char('A'));
        return true;
    }

    // Point numbers continue from lastNumber across calls, so the first call numbers from 1. Each
    // point is appended to the run file's plan before the run starts. An empty list gives an empty
    // plan, used by the "empty" row.
    QVector<CalPoint> points(const QVector<double>& setPoints)
    {
        QVector<CalPoint> list;
        for (double t : setPoints) {
            CalPoint p;
            p.number = ++lastNumber;
            p.setPoint = t;
            file.appendPlan(p);
            list.append(p);
        }
        return list;
    }

    // The simulator's commands are kept in the order received and with repeats, so a set point
    // sent twice shows twice.
    QStringList controllerSets() const
    {
        QStringList sets;
        for (const QByteArray& line : sim->controllerCommands()) {
            if (line.startsWith("SOUR:SPO "))
                sets << QString::fromLatin1(line);
        }
        return sets;
    }

    // Members are built in this order and destroyed in reverse: the reader is built after the
    // instrument it takes, the recorder after its file, and the plan after both reader and
    // recorder. The temporary dir outlives the run file inside it.
    QTemporaryDir dir;
    std::unique_ptr<PtySimulator> sim;
    Instrument instrument;
    CalibrationReader reader{instrument};
    RunFile file;
    PointRecorder recorder{file};
    PlanRun plan{reader, recorder};
    RunSetup setup;
    BathProfile profile;
    PlanRun::Options options;
    QString fileName;
    int lastNumber = 0;
};

} // namespace

class TestPlanRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<PlanRun::Outcome>(); }
    void runsThePlanInOrder();
    void pointThatNeverSettlesIsLeft();
    void endsWithoutTouchingTheBath_data();
    void endsWithoutTouchingTheBath();
    void silentOrGarbledControllerEndsTheRun_data();
    void silentOrGarbledControllerEndsTheRun();
    void planOutsideTheLimitsIsRefused_data();
    void planOutsideTheLimitsIsRefused();
};

// Plan 0, 50, 0 °C with the end set point 25 °C; a 0.5 s bath lets all three points settle well
// inside the 60 s wait.
void TestPlanRun::runsThePlanInOrder()
{
    Rig rig(0.5);
    QVERIFY(rig.start());
    rig.options.endSetPoint = 25.0;
    QSignalSpy finished(&rig.plan, &PlanRun::finished);
    QSignalSpy recorded(&rig.recorder, &PointRecorder::pointRecorded);
    QSignalSpy progress(&rig.plan, &PlanRun::progress);
    QString why;
    QVERIFY2(rig.plan.start(rig.points({0.0, 50.0, 0.0}), rig.options, rig.profile, &why),
             qPrintable(why));
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().at(0).value<PlanRun::Outcome>(), PlanRun::Outcome::Done);
    QVERIFY2(finished.first().at(1).toString().contains("3 recorded, 0 left unrecorded"),
             qPrintable(finished.first().at(1).toString()));
    QVERIFY(finished.first().at(1).toString().contains("set to 25 °C"));

    // The set points in the plan's order, the end set point last (the last
    // one reaches the simulated controller a moment after the run ends).
    QTRY_COMPARE_WITH_TIMEOUT(
        rig.controllerSets(),
        QStringList({"SOUR:SPO 0.000", "SOUR:SPO 50.000", "SOUR:SPO 0.000", "SOUR:SPO 25.000"}),
        5000);
    // Three points, the repeated one kept as two, each at its set point.
    QCOMPARE(recorded.count(), 3);
    // Each recorded reference must lie within 0.05 °C of its set point, and each point holds both
    // pairs the setup asks for.
    const double expected[] = {0.0, 50.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        const CalPoint p = recorded.at(i).at(0).value<CalPoint>();
        QCOMPARE(p.number, i + 1);
        QVERIFY2(std::fabs(p.referenceCelsius - expected[i]) < 0.05,
                 qPrintable(QString::number(p.referenceCelsius)));
        QCOMPARE(p.pairs, 2);
        QVERIFY(p.flags.isEmpty());
    }
    // The run file holds them.
    const RunFile::Contents contents = RunFile::read(rig.fileName);
    QCOMPARE(contents.points.size(), 3);
    for (const CalPoint& p : contents.points)
        QVERIFY(p.recorded);
    // The estimate learned the bath: its time constant within a factor of 3.
    QVERIFY2(rig.plan.bathTau() > 0.5 / 3 && rig.plan.bathTau() < 0.5 * 3,
             qPrintable(QString::number(rig.plan.bathTau())));
    QVERIFY(!progress.isEmpty());
    // Nothing after the end.
    const int sent = rig.sim->controllerCommands().size();
    QTest::qWait(400);
    QCOMPARE(rig.sim->controllerCommands().size(), sent);
}

void TestPlanRun::pointThatNeverSettlesIsLeft()
{
    Rig rig;
    QVERIFY(rig.start(0.000001)); // no bath is that steady
    // 7.5 s is 0.125 min, the figure the reason text must quote.
    rig.options.pointLimitSeconds = 7.5;
    QSignalSpy finished(&rig.plan, &PlanRun::finished);
    QSignalSpy left(&rig.plan, &PlanRun::pointLeft);
    QString why;
    QVERIFY(rig.plan.start(rig.points({30.0, 40.0}), rig.options, rig.profile, &why));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).value<PlanRun::Outcome>(), PlanRun::Outcome::Done);
    // Each point is left in turn and the run still ends as Done, not Failed.
    QCOMPARE(left.count(), 2); // the run went on to the second point
    const QString reason = left.first().at(1).toString();
    QVERIFY2(reason.contains("not stable near 30 °C within 0.125 min") &&
                 reason.contains("reference sd"),
             qPrintable(reason));
    QVERIFY(finished.first().at(1).toString().contains("0 recorded, 2 left unrecorded"));
    QCOMPARE(rig.controllerSets(), QStringList({"SOUR:SPO 30.000", "SOUR:SPO 40.000"}));
    QVERIFY(!RunFile::read(rig.fileName).points.value(0).recorded);
}

void TestPlanRun::endsWithoutTouchingTheBath_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("words");
    // Stop names the point it was at: the first of two, at 80 °C.
    QTest::newRow("Stop") << "stop" << int(PlanRun::Outcome::Stopped)
                          << "Run stopped at point 1 of 2 (80 °C): the bath is left as it is.";
    QTest::newRow("controller port lost")
        << "controller" << int(PlanRun::Outcome::Failed) << "bath controller";
    QTest::newRow("instrument port lost")
        << "instrument" << int(PlanRun::Outcome::Failed) << "The instrument cannot be read";
}

// Stop, or a port that goes away, ends the run at once: the bath keeps the
// set point it has, and nothing more is sent to it.
void TestPlanRun::endsWithoutTouchingTheBath()
{
    QFETCH(QString, how);
    QFETCH(int, outcome);
    QFETCH(QString, words);
    Rig rig(3.0); // slow: the run is still approaching when it ends
    QVERIFY(rig.start());
    rig.options.endSetPoint = 20.0;
    QSignalSpy finished(&rig.plan, &PlanRun::finished);
    QString why;
    QVERIFY(rig.plan.start(rig.points({80.0, 90.0}), rig.options, rig.profile, &why));
    // Waiting for MEAS:TEMP? ensures the first set point is sent and the run is polling before it
    // is ended; QTRY_VERIFY gives up after its default 5 s.
    QTRY_VERIFY(rig.sim->controllerCommands().contains("MEAS:TEMP?"));
    if (how == QLatin1String("stop"))
        rig.plan.stop();
    else if (how == QLatin1String("controller"))
        rig.sim->stopController();
    else
        rig.instrument.port().setActive(false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(finished.first().at(0).value<PlanRun::Outcome>(), PlanRun::Outcome(outcome));
    const QString text = finished.first().at(1).toString();
    QVERIFY2(text.contains(words) && text.contains("left as it is") &&
                 text.contains("The 0 point(s) recorded are kept."),
             qPrintable(text));
    QVERIFY(!rig.plan.running());
    // Only the first set point went out; the end set point of 20 °C is never sent on Stop or a
    // lost port.
    QCOMPARE(rig.controllerSets(), QStringList({"SOUR:SPO 80.000"}));
    // With the controller stopped its command list cannot grow, so the quiet period and the
    // set-point check run only while it still runs.
    if (rig.sim->isControllerRunning()) {
        const int sent = rig.sim->controllerCommands().size();
        QTest::qWait(400);
        QCOMPARE(rig.sim->controllerCommands().size(), sent);
        rig.sim->withInstrument([](SimInstrument& i) { QCOMPARE(i.bathSetPoint(), 80.0); });
    }
}

void TestPlanRun::silentOrGarbledControllerEndsTheRun_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("words");
    QTest::newRow("silent") << int(PtySimulator::ControllerFault::Silent)
                            << "did not answer MEAS:TEMP?";
    QTest::newRow("garbled") << int(PtySimulator::ControllerFault::Garbled) << "no number";
}

// The fault is set after the rig starts but before the plan starts, so identification and setup
// are unaffected.
void TestPlanRun::silentOrGarbledControllerEndsTheRun()
{
    QFETCH(int, fault);
    QFETCH(QString, words);
    Rig rig;
    QVERIFY(rig.start());
    rig.sim->setControllerFault(PtySimulator::ControllerFault(fault));
    QSignalSpy finished(&rig.plan, &PlanRun::finished);
    QString why;
    QVERIFY(rig.plan.start(rig.points({30.0}), rig.options, rig.profile, &why));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).value<PlanRun::Outcome>(), PlanRun::Outcome::Failed);
    const QString text = finished.first().at(1).toString();
    QVERIFY2(text.contains(words) && text.contains("3 asks in a row"), qPrintable(text));
}

void TestPlanRun::planOutsideTheLimitsIsRefused_data()
{
    QTest::addColumn<QVector<double>>("setPoints");
    QTest::addColumn<double>("endSetPoint");
    QTest::addColumn<QString>("words");
    // Each row's words are the value, or the phrase, the refusal must name.
    QTest::newRow("above") << QVector<double>{0, 350} << double(NAN) << "350";
    QTest::newRow("below") << QVector<double>{-100, 0} << double(NAN) << "-100";
    QTest::newRow("end set point") << QVector<double>{0, 100} << 400.0 << "400";
    QTest::newRow("empty") << QVector<double>{} << double(NAN) << "no set point";
}

void TestPlanRun::planOutsideTheLimitsIsRefused()
{
    QFETCH(QVector<double>, setPoints);
    QFETCH(double, endSetPoint);
    QFETCH(QString, words);
    Rig rig;
    QVERIFY(rig.start());
    rig.options.endSetPoint = endSetPoint;
    QString why;
    // A refused plan makes start() return false with the reason in why, and leaves the run not
    // running.
    QVERIFY(!rig.plan.start(rig.points(setPoints), rig.options, rig.profile, &why));
    QVERIFY2(why.contains(words), qPrintable(why));
    QVERIFY(!rig.plan.running());
    // 200 ms, two poll periods, is long enough for a stray command to reach the simulator.
    QTest::qWait(200);
    QVERIFY(rig.sim->controllerCommands().isEmpty()); // nothing went to the bath
}

QTEST_GUILESS_MAIN(TestPlanRun)
#include "tst_planrun.moc"
