// Benchmark: how long the calibration window takes to call a point "Stable"
// once the simulated bath has reached its set point, as a ratio to the
// stability window (1.0 is the least it can be: a whole window of settled
// readings). Real time, the real main window and the simulator's bath.
//   bench_calibration [window=10] [tau=2] [steps=3]
// With "ramp": how much a bath rising steadily biases the pairs a point is
// made of, with the run's pacing. The bias of the pairs as read (the
// reference's and the probe's temperature from the means the run hands on,
// at the instrument's resolution), and from the moments the instrument took
// each reading (the drift times the time between the two channels' means),
// beside what one reading of each channel after the other would give.
//   bench_calibration ramp [pairs=40] [mK/min=10]
#include "CalibrationReader.h"
#include "CalibrationWindow.h"
#include "CvdCurve.h"
#include "PanelLaunch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / double(values.size());
}

int rampBias(int pairs, double mkPerMinute)
{
    QTemporaryDir dir; // the run file goes here
    QDir::setCurrent(dir.path());
    PtySimulator::Options options;
    options.bath = true;
    options.bathTauSeconds = 0.5;
    options.bathPlan = {{0.0, 100.0}};
    options.bathNoiseCelsius = 0.0;
    PtySimulator sim(options);
    if (!startSimulator(sim))
        return 1;
    PanelLaunch launch(sim.portName(), QStringLiteral("[Calibration]\nSetPoints=100\n"));
    TForm1& form = launch.openWindow();
    settle(form, 1500);
    form.showCalibration();
    CalibrationWindow* calibration = form.calibrationWindow();
    const Cvd::Coefficients probe = options.probe;
    std::vector<double> asRead;
    QObject::connect(
        &calibration->reader(), &CalibrationReader::pairRead,
        [&](double ohmsA, const QDateTime&, double ohmsB, const QDateTime&) {
            asRead.push_back(
                (Cvd::temperature(probe, ohmsB) - Cvd::temperature(Cvd::nominal(), ohmsA)) * 1000);
        });
    sim.withInstrument([&](SimInstrument& i) { i.setBathRamp(mkPerMinute / 1000); });
    sim.clearEvents();
    QElapsedTimer timer;
    timer.start();
    calibration->bStartClick();
    while (int(asRead.size()) < pairs && timer.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = timer.elapsed() / 1000.0;
    calibration->bStopClick();
    settle(form, 300);
    // The moments the instrument took the readings: four "ME" a pair.
    std::vector<double> times;
    for (const PtySimulator::Event& e : sim.events()) {
        if (e.kind == PtySimulator::Event::CommandLine && e.text.trimmed() == "ME")
            times.push_back(e.steadyNs / 1e9);
    }
    std::vector<double> skewMeans;
    std::vector<double> skewOneEach;
    for (size_t p = 0; p + 4 <= times.size() && p / 4 < asRead.size(); p += 4) {
        const double* t = &times[p];
        skewMeans.push_back((t[1] + t[2]) / 2 - (t[0] + t[3]) / 2);
        skewOneEach.push_back(t[1] - t[0]);
    }
    const double perSecond = mkPerMinute / 60.0;
    std::printf("bath rising %.1f mK/min; %zu pairs in %.1f s (%.2f s a pair)\n", mkPerMinute,
                asRead.size(), seconds, seconds / double(std::max<size_t>(1, asRead.size())));
    std::printf("point of the pairs as read (0.1 mOhm resolution): bias %.4f mK\n", mean(asRead));
    std::printf("from the instrument's reading moments: probe mean - reference mean %.1f ms, "
                "bias %.4f mK\n",
                mean(skewMeans) * 1000, mean(skewMeans) * perSecond);
    std::printf("one reading of each channel after the other: %.1f ms apart, bias %.4f mK\n",
                mean(skewOneEach) * 1000, mean(skewOneEach) * perSecond);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "ramp") == 0)
        return rampBias(argc > 2 ? std::max(4, std::atoi(argv[2])) : 40,
                        argc > 3 ? std::atof(argv[3]) : 10.0);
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
