// Days of logging, compressed: resident memory and CPU time of the whole main
// window against the simulated instrument on a pseudo-terminal at diagnostic
// level 1 with the Diagnostic page shown (the trace grows with every
// exchange), after 10^3, 10^4 and N exchanges; then the idle CPU with the port
// open. Exchanges run with 1 ms pauses and blocks closing at once so that
// 100,000 of them end in minutes; they measure memory, not timing. The
// simulated instrument runs as a process of its own (morvane-sim beside this
// program's folder), so that only the panel is measured.
// Usage: bench_unattended [N=100000]
#include "Clock.h"
#include "Form1.h"
#include "PanelHost.h"
#include "Registry.h"
#include "Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class FastClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleep(int) override { QThread::msleep(1); }
};

void exchange(TForm1& form, int count)
{
    for (int i = 0; i < count; ++i)
        form.CommsRequest(QStringLiteral("ME"));
    for (int pass = 0; pass < 50 && form.channel().AwaitingReply; ++pass) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyPanelFonts(app);
    const int total = argc > 1 ? std::atoi(argv[1]) : 100000;

    QProcess sim;
    sim.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/morvane-sim"));
    sim.start();
    QString port;
    for (int i = 0; i < 100 && port.isEmpty() && sim.waitForReadyRead(100);)
        for (const QByteArray& line : sim.readAllStandardOutput().split('\n'))
            if (line.startsWith("Port: "))
                port = QString::fromLocal8Bit(line.mid(6).trimmed());
    if (port.isEmpty()) {
        std::fprintf(stderr, "cannot start the simulated instrument (%s)\n",
                     qPrintable(sim.program()));
        return 1;
    }
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("bench.ini"));
    {
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Comms]\nCommPort=%1\n[Control]\nDiagnostic_level=1\n")
                    .arg(port)
                    .toUtf8());
    }
    Registry::setFileOverride(settings);
    auto* form = new TForm1;
    form->show();
    form->PageControl1()->setCurrentIndex(PageDiagnostic);
    exchange(*form, 0);

    FastClock fast;
    setAppClock(&fast);
    form->SerialPortNG1().setRTOExtraDelayTime(0);
    std::printf("exchanges  resident kB  CPU s (cumulative)\n");
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    long at1000 = 0;
    int done = 0;
    for (int mark : {1000, 10000, total}) {
        if (mark > total || mark <= done)
            continue;
        exchange(*form, mark - done);
        done = mark;
        const long kb = residentKb();
        if (mark == 1000)
            at1000 = kb;
        std::printf("%9d  %11ld  %6.1f\n", done, kb, cpuSeconds() - cpu0);
        std::fflush(stdout);
    }
    const long last = residentKb();
    std::printf("%d exchanges in %.0f s; memory at %d is %.2f x that at 1000 (goal <= 1.1)\n", done,
                wall.elapsed() / 1000.0, done, at1000 > 0 ? double(last) / double(at1000) : 0.0);
    setAppClock(nullptr);

    // Idle: the port open, the Diagnostic page shown, nothing sent.
    const double idle0 = cpuSeconds();
    QElapsedTimer idleWall;
    idleWall.start();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleCpu = cpuSeconds() - idle0;
    std::printf("idle CPU with the port open: %.3f s over %.1f s = %.2f %% of a core (goal < 0.5 %%)\n",
                idleCpu, idleWall.elapsed() / 1000.0,
                100.0 * idleCpu / (idleWall.elapsed() / 1000.0));

    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form;
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
