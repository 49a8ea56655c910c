// Benchmark: how long the calibration window takes to call a point "Stable"
// once the simulated bath has reached its set point, as a ratio to the
// stability window (1.0 is the least it can be: a whole window of settled
// readings). Real time, the real main window and the simulator's bath.
//   bench_calibration [window=10] [tau=2] [steps=3]
#include "CalibrationWindow.h"
#include "PanelLaunch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int window = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10;
    const double tau = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 2.0;
    const int steps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    QTemporaryDir dir; // the run file goes here
    QDir::setCurrent(dir.path());
    PtySimulator::Options options;
    options.bath = true;
    options.bathTauSeconds = tau;
    options.bathPlan = {{0.0, 0.0}};
    PtySimulator sim(options);
    if (!startSimulator(sim))
        return 1;
    PanelLaunch launch(
        sim.portName(),
        QStringLiteral("[Calibration]\nWindowSeconds=%1\nSetPoints=0\n").arg(window));
    TForm1& form = launch.openWindow();
    settle(form, 1500);
    form.showCalibration();
    CalibrationWindow* calibration = form.calibrationWindow();
    calibration->bStartClick();
    std::printf("stability window %d s, bath tau %.1f s, limits 10 mK and 10 mK/min\n", window,
                tau);
    double sum = 0;
    for (int step = 0; step < steps; ++step) {
        const double setPoint = 50.0 * step;
        sim.setBathSetPoint(setPoint);
        QElapsedTimer timer;
        timer.start();
        // The step resets the window's settling through the readings themselves.
        qint64 reached = -1;
        qint64 stable = -1;
        bool wasStable = calibration->isStable();
        while (timer.elapsed() < 20L * window * 1000 + 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
            if (reached < 0 && std::fabs(sim.snapshot().temperature(0) - setPoint) < 0.001)
                reached = timer.elapsed();
            const bool isStable = calibration->isStable();
            if (step > 0 && wasStable && !isStable)
                wasStable = false; // the step has been seen
            if (reached >= 0 && isStable && !(step > 0 && wasStable)) {
                stable = timer.elapsed();
                break;
            }
        }
        if (stable < 0) {
            std::printf("step to %5.1f C: not stable within the time allowed\n", setPoint);
            continue;
        }
        const double ratio = (stable - reached) / 1000.0 / window;
        sum += ratio;
        std::printf("step to %5.1f C: bath within 1 mK after %.1f s, \"Stable\" %.1f s later: "
                    "%.2f windows\n",
                    setPoint, reached / 1000.0, (stable - reached) / 1000.0, ratio);
    }
    std::printf("mean: %.2f windows from the bath at its set point to \"Stable\"\n", sum / steps);
    calibration->bStopClick();
    settle(form, 500);
    return 0;
}
