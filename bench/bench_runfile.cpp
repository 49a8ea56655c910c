// Benchmark: how long "Open run..." takes to read a long run file: a head,
// N reading lines spread over distinct set points, and a point recorded at
// each set point. It prints the time of the read and of the window's open.
//   bench_runfile [N=40000] [setPoints=2000]
#include "CalibrationRun.h"
#include "CalibrationWindow.h"
#include "PanelLaunch.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40000;
    const int setPoints = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString name = dir.filePath(QStringLiteral("Cal long.csv"));
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    {
        QVector<CalPoint> plan;
        for (int i = 0; i < setPoints; ++i) {
            CalPoint p;
            p.number = i + 1;
            p.setPoint = -100.0 + 0.25 * i;
            plan.append(p);
        }
        RunSetup setup;
        setup.recorded = true;
        setup.started = start;
        RunFile file;
        file.create(name, setup, plan);
        for (int i = 0; i < n; ++i) {
            const CalPoint& p = plan[i % setPoints];
            file.appendReading(start.addMSecs(500LL * i), p.number, p.setPoint,
                               i % 2 ? QLatin1Char('B') : QLatin1Char('A'), i % 2 == 0, 100.0,
                               p.setPoint);
        }
        for (CalPoint p : plan) {
            p.recorded = true;
            p.referenceCelsius = p.setPoint;
            p.probeOhms = 100.0 + 0.39 * p.setPoint;
            p.pairs = 10;
            p.started = p.ended = start;
            file.appendPoint(QLatin1Char('B'), p);
        }
    }
    QElapsedTimer timer;
    timer.start();
    const RunFile::Contents contents = RunFile::read(name);
    const qint64 read = timer.elapsed();
    // The real window, its port a name that opens nothing.
    PanelLaunch launch(QStringLiteral("/dev/null-no-port"));
    TForm1& form = launch.openWindow();
    form.showCalibration();
    CalibrationWindow& window = *form.calibrationWindow();
    timer.restart();
    const bool opened = window.openRun(name);
    const qint64 open = timer.elapsed();
    std::printf("%d readings, %d set points: read %lld ms, opened in the window %lld ms (%s); "
                "%d points, %d left out\n",
                contents.readings, setPoints, static_cast<long long>(read),
                static_cast<long long>(open), opened ? "ok" : "failed",
                static_cast<int>(contents.points.size()),
                static_cast<int>(contents.leftOut.size()));
    return opened ? 0 : 1;
}
