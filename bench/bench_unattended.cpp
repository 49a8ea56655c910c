// Days of logging, compressed: resident memory and CPU time of the whole main
// window against the simulated instrument on a pseudo-terminal at diagnostic
// level 1 with the Diagnostic page shown (the trace grows with every
// exchange), after 10^3, 10^4 and N exchanges; then the idle CPU with the port
// open. Exchanges run with 1 ms pauses and blocks closing at once so that
// 100,000 of them end in minutes; they measure memory, not timing. The
// simulated instrument runs as a process of its own (morvane-sim beside this
// program's folder), so that only the panel is measured.
// Usage: bench_unattended [N=100000]
#include "BenchSupport.h"
#include "Form1.h"
#include "PanelLaunch.h"
#include "Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <cstdio>

namespace {
void exchange(TForm1& form, int count)
{
    for (int i = 0; i < count; ++i)
        form.instrument().CommsRequest(QStringLiteral("ME"));
    waitIdle(form, 500);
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
    PanelLaunch launch(port, QStringLiteral("[Control]\nDiagnostic_level=1\n"));
    TForm1* form = &launch.openWindow();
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
    printIdleCpu();

    launch.closeWindow();
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
