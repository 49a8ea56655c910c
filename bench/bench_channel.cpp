// Command channel figures against the simulated instrument on a real
// pseudo-terminal, through the whole main window:
//  1. over N exchanges of "ME": the time from the reply's last byte leaving
//     the simulator to its dispatch, and from that dispatch to the next
//     command's first byte when that command was waiting in CommsRequest;
//  2. the resident memory before and after M exchanges at diagnostic level 0
//     (the trace still grows);
//  3. the pacing of consecutive commands, as the simulator sees their first
//     bytes: "ID" to "SU" and "SU" to "ME" at start-up, and a run of 50 "ME"
//     requests, each gap as the ratio to the timing model of 400 ms (the
//     reply's block closes about 250 ms after its first byte; the send wait
//     sees it at its third 100 ms pass and sends after that pass's sleep);
//  4. the CPU time of the idle program with the port open, over 10 s.
// Each gap is four 100 ms sleeps and the passes between them: a machine that
// wakes late from its sleeps (a busy or virtual one) shows in the worst gap,
// so the lateness of plain 100 ms sleeps is printed beside it.
// Usage: bench_channel [N=1000] [M=10000]
// Phase 2 runs with 1 ms sleeps and a 5 ms block time so that it ends in
// minutes; it measures memory, not time.
#include "BenchSupport.h"
#include "CommandChannel.h"
#include "Form1.h"
#include "PanelLaunch.h"
#include "PtySimulator.h"
#include "Startup.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Gaps between the first bytes of consecutive commands the simulator saw.
std::vector<double> commandGapsMs(const PtySimulator& sim)
{
    std::vector<qint64> starts;
    for (const PtySimulator::Event& e : sim.events())
        if (e.kind == PtySimulator::Event::CommandFirstByte)
            starts.push_back(e.steadyNs);
    std::vector<double> gaps;
    for (size_t i = 1; i < starts.size(); ++i)
        gaps.push_back(double(starts[i] - starts[i - 1]) / 1e6);
    return gaps;
}

constexpr double kModelGapMs = 400.0;

void printGaps(const char* what, std::vector<double> gaps)
{
    std::sort(gaps.begin(), gaps.end());
    std::printf("%-44s", what);
    if (gaps.size() <= 4) {
        for (double g : gaps)
            std::printf(" %.1f ms (ratio %.3f)", g, g / kModelGapMs);
    } else if (!gaps.empty()) {
        std::printf(" n=%zu; median ratio %.3f, p95 ratio %.3f", gaps.size(),
                    gaps[gaps.size() / 2] / kModelGapMs,
                    gaps[gaps.size() * 95 / 100] / kModelGapMs);
    }
    std::printf("; worst ratio %.3f (goal <= 1.05)\n",
                gaps.empty() ? 0.0 : gaps.back() / kModelGapMs);
}

// How late this machine wakes from the 100 ms sleeps a gap is made of: a
// worst gap above the goal with late wake-ups here is the machine's, not the
// channel's.
void printSleepOvershoot()
{
    std::vector<double> late;
    for (int i = 0; i < 100; ++i) {
        const qint64 start = steadyNs();
        QThread::msleep(100);
        late.push_back(double(steadyNs() - start) / 1e6 - 100.0);
    }
    printStats("this machine: lateness of a 100 ms sleep", late);
}

// Runs `count` exchanges of "ME" and returns the dispatch times.
std::vector<qint64> exchange(TForm1& form, int count)
{
    std::vector<qint64> dispatched;
    dispatched.reserve(size_t(count));
    // A whole reply line reaches the channel: the dispatch starts.
    const auto connection =
        QObject::connect(&form.channel(), &CommandChannel::replyReceived,
                         [&dispatched](const QByteArray&) { dispatched.push_back(steadyNs()); });
    for (int i = 0; i < count; ++i)
        form.instrument().CommsRequest(QStringLiteral("ME"));
    waitIdle(form, 500); // the last reply
    QObject::disconnect(connection);
    return dispatched;
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyPanelFonts(app);
    const int latencyRuns = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int memoryRuns = argc > 2 ? std::atoi(argv[2]) : 10000;

    PtySimulator sim;
    if (!startSimulator(sim))
        return 1;
    PanelLaunch launch(sim.portName());
    sim.clearEvents();
    TForm1* form = &launch.openWindow();
    waitIdle(*form, 1000);
    printGaps("start-up gaps (ID->SU, SU->ME)", commandGapsMs(sim));

    // Pacing of a run of requests sent one after the other.
    sim.clearEvents();
    exchange(*form, 51);
    {
        std::vector<double> gaps = commandGapsMs(sim);
        printGaps("gaps in a run of 50 ME requests", gaps);
        printStats("  those gaps", gaps);
    }
    printSleepOvershoot();

    // Idle: the port open, nothing sent, the event loop running.
    printIdleCpu();

    // Phase 1: latency with the program's own settings.
    sim.clearEvents();
    const std::vector<qint64> dispatched = exchange(*form, latencyRuns);
    std::vector<qint64> replyEnd;
    std::vector<qint64> commandStart;
    for (const PtySimulator::Event& e : sim.events()) {
        if (e.kind == PtySimulator::Event::ReplyLastByteWritten)
            replyEnd.push_back(e.steadyNs);
        else if (e.kind == PtySimulator::Event::CommandFirstByte)
            commandStart.push_back(e.steadyNs);
    }
    std::vector<double> toDispatch;
    std::vector<double> toNextCommand;
    for (size_t i = 0; i < dispatched.size() && i < replyEnd.size(); ++i) {
        toDispatch.push_back(double(dispatched[i] - replyEnd[i]) / 1e6);
        if (i + 1 < commandStart.size())
            toNextCommand.push_back(double(commandStart[i + 1] - dispatched[i]) / 1e6);
    }
    std::printf("exchanges: %d (replies %zu, dispatches %zu)\n", latencyRuns, replyEnd.size(),
                dispatched.size());
    printStats("reply last byte -> dispatch", toDispatch);
    printStats("dispatch -> next command first byte", toNextCommand);

    // Phase 2: memory at diagnostic level 0.
    FastClock fast;
    setAppClock(&fast);
    form->SerialPortNG1().setRTOExtraDelayTime(5);
    exchange(*form, 200); // warm up
    const long before = residentKb();
    exchange(*form, memoryRuns);
    const long after = residentKb();
    std::printf("resident memory: %ld kB before, %ld kB after %d exchanges (+%ld kB, %.2f kB per "
                "exchange)\n",
                before, after, memoryRuns, after - before,
                memoryRuns ? double(after - before) / memoryRuns : 0.0);
    setAppClock(nullptr);
    return 0;
}
