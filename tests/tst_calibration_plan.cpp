// "Run all points" in the calibration window against the simulated bath and
// its controller: the plan run in order with the window's table, file and
// fit; Stop leaving the bath where it is; a plan outside the controller's
// limits refused before anything is sent.
#include "CalibrationWindow.h"
#include "SimSession.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

PtySimulator::Options bathOptions()
{
    PtySimulator::Options options;
    options.bath = true;
    options.bathController = true;
    options.bathTauSeconds = 0.5;
    options.bathNoiseCelsius = 0.0001;
    options.bathPlan = {{0.0, 20.0}};
    return options;
}

QStringList setCommands(const PtySimulator& sim)
{
    QStringList sets;
    for (const QByteArray& line : sim.controllerCommands()) {
        if (line.startsWith("SOUR:SPO "))
            sets << QString::fromLatin1(line);
    }
    return sets;
}

// The window against the simulator, its controller set up in the settings,
// a run of a few seconds a point.
struct Station {
    explicit Station(const QString& setPoints)
    {
        QDir::setCurrent(dir.path());
        s.fx.preset("Calibration", "WindowSeconds", "3");
        s.fx.preset("Calibration", "Pairs", "2");
        s.fx.preset("Calibration", "DriftLimitMk", "200");
        s.fx.preset("Calibration", "SetPoints", setPoints);
    }
    bool open()
    {
        if (!s.startSimulator())
            return false;
        s.fx.preset("Calibration bath controller", "Port", s.sim.controllerPortName());
        if (!s.openWindow().SerialPortNG1().Active() || !s.awaitStartup())
            return false;
        s.form->showCalibration();
        window = s.form->calibrationWindow();
        return window != nullptr;
    }
    QTemporaryDir dir;
    QString before = QDir::currentPath();
    QScopeGuard<std::function<void()>> restore{[this] { QDir::setCurrent(before); }};
    SimSession s{bathOptions()};
    CalibrationWindow* window = nullptr;
};

} // namespace

class TestCalibrationPlan : public QObject {
    Q_OBJECT
private slots:
    void runsEveryPointAndFits();
    void stopLeavesTheBath();
    void planOutsideTheLimitsIsRefused();
};

void TestCalibrationPlan::runsEveryPointAndFits()
{
    Station st("0;50");
    st.s.fx.preset("Calibration", "EndSetPoint", "25");
    QVERIFY(st.open());
    const SimInstrument atStart = st.s.sim.snapshot();
    st.window->bRunAllClick();
    QVERIFY2(st.window->isRunning(), qPrintable(st.s.fx.dialogs.texts().join("; ")));
    QVERIFY2(QTest::qWaitFor([&] { return !st.window->isRunning(); }, 90000),
             qPrintable(st.window->statusText()));
    const QString status = st.window->statusText();
    QVERIFY2(status.contains("All 2 point(s) run: 2 recorded, 0 left unrecorded. The bath is set "
                             "to 25 °C."),
             qPrintable(status));
    QCOMPARE(setCommands(st.s.sim),
             QStringList({"SOUR:SPO 0.000", "SOUR:SPO 50.000", "SOUR:SPO 25.000"}));
    for (const CalPoint& p : st.window->points()) {
        QVERIFY(p.recorded && p.flags.isEmpty());
        QVERIFY(std::fabs(p.referenceCelsius - p.setPoint) < 0.05);
    }
    // Fitted at the end, with the points the run recorded.
    QVERIFY(st.window->lastFit().ok);
    QVERIFY(!st.window->fitIsStale());
    QCOMPARE(st.window->lastFit().degreesOfFreedom, 0); // R0 and A from two points
    // The instrument's units and input as before; the file holds the points.
    QVERIFY(QTest::qWaitFor([&] { return st.s.idle(); }, 5000));
    QCOMPARE(st.s.sim.snapshot().units(), atStart.units());
    QCOMPARE(st.s.sim.snapshot().input(), atStart.input());
    QCOMPARE(RunFile::read(st.window->runFileName()).points.size(), 2);
    QVERIFY(st.s.fx.dialogs.boxes.isEmpty());
}

void TestCalibrationPlan::stopLeavesTheBath()
{
    Station st("80;90");
    st.s.fx.preset("Calibration", "EndSetPoint", "25");
    QVERIFY(st.open());
    st.window->bRunAllClick();
    QVERIFY(QTest::qWaitFor([&] { return !setCommands(st.s.sim).isEmpty(); }, 5000));
    st.window->bStopClick();
    QVERIFY(!st.window->isRunning());
    QVERIFY2(st.window->statusText().contains("Run stopped at point 1 of 2 (80 °C): the bath is "
                                              "left as it is."),
             qPrintable(st.window->statusText()));
    QTest::qWait(1500);
    QCOMPARE(setCommands(st.s.sim), QStringList({"SOUR:SPO 80.000"}));
    st.s.sim.withInstrument([](SimInstrument& i) { QCOMPARE(i.bathSetPoint(), 80.0); });
}

void TestCalibrationPlan::planOutsideTheLimitsIsRefused()
{
    Station st("0;350");
    QVERIFY(st.open());
    st.window->bRunAllClick();
    QVERIFY(!st.window->isRunning());
    const QStringList boxes = st.s.fx.dialogs.texts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains("350") &&
                 boxes.first().contains("Nothing was sent to the bath"),
             qPrintable(boxes.first()));
    QTest::qWait(300);
    QVERIFY(st.s.sim.controllerCommands().isEmpty());
}

QTEST_MAIN(TestCalibrationPlan)
#include "tst_calibration_plan.moc"
