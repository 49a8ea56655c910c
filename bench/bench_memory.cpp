// Reading a full memory slot (1024 entries, 128 blocks of 8) from the
// simulated instrument on a real pseudo-terminal, through the whole main
// window:
//  - the wall time from pressing Read to the last block's line in mMemory,
//    and its ratio to the pacing model of 128 exchanges of about 400 ms
//    (a reply closes about 250 ms after its first byte, the send's wait then
//    lets the next block go at its next 100 ms pass);
//  - the time between two consecutive blocks leaving the panel;
//  - the CPU time used meanwhile: the window's thread, the rest of the panel
//    (serial component threads), and the simulator thread apart;
//  - then, with the instrument silent ("DU" never answered), the time from
//    Read to the read's end (it ends at the first block left unanswered), as
//    a ratio to the pause and one send wait (30 passes of 100 ms): 3.1 s.
// Usage: bench_memory [reads=1] [silentBlocks=5]
#include "BenchSupport.h"
#include "Form1.h"
#include "MemoryPage.h"
#include "PanelLaunch.h"
#include "PtySimulator.h"
#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Entries = 1024;
constexpr int Blocks = Entries / MemoryPage::BlockEntries;
constexpr double ModelExchangeMs = 400.0;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU time of every thread of this process by name, in ms (clock ticks).
QMap<QString, double> threadsCpuMs()
{
    QMap<QString, double> out;
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString name = QString::fromLatin1(line.mid(open + 1, close - open - 1));
        // Fields after the name, from field 3 (state) on: utime is field 14, stime 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        out[name] += double(fields[11].toLongLong() + fields[12].toLongLong()) * msPerTick;
    }
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyPanelFonts(app);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int silentBlocks = argc > 2 ? std::max(2, std::atoi(argv[2])) : 5;

    PtySimulator sim;
    if (!startSimulator(sim))
        return 1;
    sim.withInstrument([](SimInstrument& i) { i.fillMemorySlot(1, Entries); });
    PanelLaunch launch(sim.portName());
    TForm1* form = &launch.openWindow();
    waitIdle(*form, 5000, 5);
    form->PageControl1()->setCurrentIndex(PageMemory);
    waitIdle(*form, 5000, 5);
    MemoryPage* page = form->memoryPage();
    auto* memo = page->findChild<QPlainTextEdit*>(QStringLiteral("mMemory"));
    auto* read = page->findChild<QPushButton*>(QStringLiteral("bMemory_Read"));
    if (page->slotCount(1) != QString::number(Entries)) {
        std::fprintf(stderr, "slot 1 shows %s entries, not %d\n", qPrintable(page->slotCount(1)),
                     Entries);
        return 1;
    }

    std::printf("full slot: %d entries, %d blocks; model %d x %.0f ms = %.1f s\n", Entries, Blocks,
                Blocks, ModelExchangeMs, Blocks * ModelExchangeMs / 1000.0);
    for (int r = 0; r < reads; ++r) {
        memo->clear();
        sim.clearEvents();
        const QMap<QString, double> threadsBefore = threadsCpuMs();
        const double guiBefore = threadCpuMs();
        const double processBefore = processCpuMs();
        std::vector<qint64> lineAdded;
        const auto connection = QObject::connect(memo->document(), &QTextDocument::contentsChanged,
                                                 [&lineAdded] { lineAdded.push_back(steadyNs()); });
        QElapsedTimer timer;
        timer.start();

        read->click();
        while (memo->document()->blockCount() < Blocks && timer.elapsed() < 10 * 60 * 1000) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        const double guiMs = threadCpuMs() - guiBefore;
        const double processMs = processCpuMs() - processBefore;
        const QMap<QString, double> threadsAfter = threadsCpuMs();
        QObject::disconnect(connection);

        std::vector<qint64> starts;
        std::vector<qint64> replyEnds;
        for (const PtySimulator::Event& e : sim.events()) {
            if (e.kind == PtySimulator::Event::CommandFirstByte)
                starts.push_back(e.steadyNs);
            else if (e.kind == PtySimulator::Event::ReplyLastByteWritten)
                replyEnds.push_back(e.steadyNs);
        }
        std::vector<double> gaps;
        std::vector<double> toLine;
        std::vector<double> toNext;
        for (size_t i = 1; i < starts.size(); ++i)
            gaps.push_back(double(starts[i] - starts[i - 1]) / 1e6);
        for (size_t i = 0; i < lineAdded.size() && i < replyEnds.size(); ++i) {
            toLine.push_back(double(lineAdded[i] - replyEnds[i]) / 1e6);
            if (i + 1 < starts.size())
                toNext.push_back(double(starts[i + 1] - lineAdded[i]) / 1e6);
        }

        const double modelMs = Blocks * ModelExchangeMs;
        std::printf("read %d: %d lines, %zu blocks sent, %.1f s, ratio to model %.3f\n", r + 1,
                    memo->document()->blockCount(), starts.size(), elapsedMs / 1000.0,
                    elapsedMs / modelMs);
        printStats("block to next block (first bytes)", gaps, 40);
        printStats("reply last byte -> line in mMemory", toLine, 40);
        printStats("line in mMemory -> next block first byte", toNext, 40);
        double simMs = 0;
        for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it) {
            const double used = it.value() - threadsBefore.value(it.key());
            if (it.key() == QLatin1String("PtySimulator"))
                simMs += used;
            std::printf("  thread %-20s %8.0f ms CPU\n", qPrintable(it.key()), used);
        }
        std::printf("CPU during the read: window thread %.0f ms; panel %.0f ms (process %.0f ms "
                    "less the simulator thread %.0f ms) = %.2f%% of the wall time\n",
                    guiMs, processMs - simMs, processMs, simMs,
                    100.0 * (processMs - simMs) / elapsedMs);
    }

    // A silent instrument: the first block costs the pause and one send wait,
    // and the read ends there.
    constexpr double SilentModelMs = 3100.0; // the pause, 30 passes of 100 ms
    waitIdle(*form, 5000, 5);
    sim.setFault(PtySimulator::Fault::NoReply);
    page->slotCountLabel(1)->setText(QString::number(silentBlocks * MemoryPage::BlockEntries));
    sim.clearEvents();
    QElapsedTimer silent;
    silent.start();
    read->click();
    while (page->read().running() && silent.elapsed() < 10 * 60 * 1000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    const double silentMs = double(silent.elapsed());
    std::printf("silent instrument: %lld of %d blocks sent, ended after %.1f ms, ratio to "
                "%.0f ms %.3f\n  %s\n",
                static_cast<long long>(page->readProgress().blocksSent), silentBlocks, silentMs,
                SilentModelMs, silentMs / SilentModelMs, qPrintable(page->read().sentence()));
    return 0;
}
