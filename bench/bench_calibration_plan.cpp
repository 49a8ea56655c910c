// An unattended calibration against the simulated bath and its controller on
// pseudo-terminals, through the engine's plan run (as morvane-cli calibrate
// and "Run all points" run it). For each point: the time from the set point
// command to the end of its recording, beside its floor: the bath's settling
// to the tolerance (tau ln(|step| / tolerance) for a first-order bath), one
// stability window and the recording itself (the pairs at the pair period
// measured). Then the whole run against 1.2 times the sum of the floors, and
// the fitted curve against the simulator's true curve of the probe over
// 0..200 C.
// Usage: bench_calibration_plan [TAU_S=5] [WINDOW_S=90] [PAIRS=10] [POINTS=0,100,200]
#include "BathController.h"
#include "CalibrationReader.h"
#include "CalibrationResults.h"
#include "CalibrationRun.h"
#include "Clock.h"
#include "Instrument.h"
#include "PlanRun.h"
#include "PointRecorder.h"
#include "PtySimulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double tau = argc > 1 ? std::atof(argv[1]) : 5.0;
    const double window = argc > 2 ? std::atof(argv[2]) : 90.0;
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 10;
    QVector<double> setPoints{0.0, 100.0, 200.0};
    if (argc > 4) {
        setPoints.clear();
        for (const QString& t : QString::fromLatin1(argv[4]).split(QLatin1Char(',')))
            setPoints.append(t.toDouble());
    }
    const double start = 20.0;

    PtySimulator::Options options;
    options.bath = true;
    options.bathController = true;
    options.bathTauSeconds = tau;
    options.bathPlan = {{0.0, start}};
    PtySimulator sim(options);
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    Instrument instrument;
    instrument.port().setCommPort(sim.portName());
    if (!instrument.open(false)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(sim.portName()));
        return 1;
    }
    {
        QEventLoop loop;
        QObject::connect(&instrument, &Instrument::settingsChanged, &loop, &QEventLoop::quit);
        instrument.identify();
        loop.exec();
    }

    QTemporaryDir dir;
    RunSetup setup;
    setup.recorded = true;
    setup.started = appClock().now();
    setup.reference = Cvd::nominal(); // the simulator's channel A
    setup.windowSeconds = window;
    setup.pairs = pairs;
    RunFile file;
    file.create(dir.filePath(QStringLiteral("run.csv")), setup, {});
    CalibrationReader reader(instrument);
    PointRecorder recorder(file);
    recorder.setSetup(setup);
    PlanRun plan(reader, recorder);
    QObject::connect(&reader, &CalibrationReader::pairRead, &recorder,
                     [&](double a, const QDateTime& ta, double b, const QDateTime& tb) {
                         recorder.takePair(a, ta, b, tb, plan.currentPoint());
                     });
    reader.takeReplies();
    reader.start(QLatin1Char('A'));

    QVector<CalPoint> points;
    for (double t : setPoints) {
        CalPoint p;
        p.number = points.size() + 1;
        p.setPoint = t;
        points.append(p);
    }
    // The set point commands as the controller received them, and each
    // recording's end, on one steady clock.
    QVector<qint64> setAt;
    QObject::connect(
        &sim, &PtySimulator::controllerCommandReceived, &app,
        [&setAt](const QByteArray& line) {
            if (line.startsWith("SOUR:SPO "))
                setAt.append(appClock().steadyMs());
        },
        Qt::QueuedConnection);
    QVector<CalPoint> recorded;
    QVector<qint64> recordedAt;
    QObject::connect(&recorder, &PointRecorder::pointRecorded, [&](const CalPoint& p) {
        recorded.append(p);
        recordedAt.append(appClock().steadyMs());
    });
    QObject::connect(&plan, &PlanRun::pointLeft, [](const CalPoint& p, const QString& why) {
        std::printf("point %g C left: %s\n", p.setPoint, qPrintable(why));
    });
    PlanRun::Outcome outcome = PlanRun::Outcome::Failed;
    QString words;
    QEventLoop loop;
    QObject::connect(&plan, &PlanRun::finished, [&](PlanRun::Outcome o, const QString& w) {
        outcome = o;
        words = w;
        loop.quit();
    });
    BathProfile profile;
    profile.port = sim.controllerPortName();
    PlanRun::Options planOptions;
    QString why;
    const qint64 began = appClock().steadyMs();
    if (!plan.start(points, planOptions, profile, &why)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(why));
        return 1;
    }
    loop.exec();
    const double total = (appClock().steadyMs() - began) / 1000.0;
    reader.stop();
    std::printf("bath tau %g s, tolerance %g K, window %g s, %d pairs a point, start %g C\n", tau,
                planOptions.toleranceK, window, pairs, start);
    std::printf("run: %s\n", qPrintable(words));
    if (outcome != PlanRun::Outcome::Done || recorded.size() != points.size())
        return 1;

    // The pair period as measured over the recordings.
    double pairSeconds = 0;
    for (const CalPoint& p : recorded)
        pairSeconds += p.started.msecsTo(p.ended) / 1000.0 / std::max(p.pairs - 1, 1);
    pairSeconds /= recorded.size();
    double floors = 0;
    std::printf("%-10s %10s %10s %10s %10s %10s %8s\n", "set point", "taken s", "settle s",
                "window s", "record s", "floor s", "ratio");
    for (int i = 0; i < recorded.size(); ++i) {
        const double from = i == 0 ? start : setPoints[i - 1];
        const double step = std::fabs(setPoints[i] - from);
        const double settle =
            step > planOptions.toleranceK ? tau * std::log(step / planOptions.toleranceK) : 0.0;
        const double record = pairs * pairSeconds;
        const double floor = settle + window + record;
        const double taken = (recordedAt[i] - setAt.value(i, began)) / 1000.0;
        floors += floor;
        std::printf("%-10g %10.1f %10.1f %10.1f %10.1f %10.1f %8.2f\n", setPoints[i], taken, settle,
                    window, record, floor, taken / floor);
    }
    std::printf("whole run %.1f s; sum of floors %.1f s; ratio %.3f (goal at most 1.2)\n", total,
                floors, total / floors);

    // The fitted curve against the simulator's true probe curve.
    const Cvd::Fit fit = CalResults::fitRun(recorded);
    if (!fit.ok) {
        std::printf("no fit: %s\n", fit.error.c_str());
        return 1;
    }
    double worst = 0, worstAt = 0;
    for (double t = 0; t <= 200.0; t += 1.0) {
        const double ohms = Cvd::resistance(options.probe, t);
        const double fitted = Cvd::temperature(fit.coefficients, ohms);
        if (std::fabs(fitted - t) > worst) {
            worst = std::fabs(fitted - t);
            worstAt = t;
        }
    }
    std::printf("fit of %d points (%d degrees of freedom): R0 %.6f A %.6e B %.6e\n",
                int(recorded.size()), fit.degreesOfFreedom, fit.coefficients.r0, fit.coefficients.a,
                fit.coefficients.b);
    std::printf("fitted curve against the true curve over 0..200 C: worst %.3f mK at %g C (goal "
                "within 2 mK)\n",
                worst * 1000, worstAt);
    return 0;
}
