// Benchmarks: figures of a set of times, the process's memory and CPU time,
// a clock whose pauses take 1 ms, and waiting for the window's replies.
#pragma once

#include "Clock.h"
#include "CommandChannel.h"
#include "Form1.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

// "<what> n=.. min=.. median=.. p95=.. max=.. mean=.. ms", What padded to Width.
inline void printStats(const char* what, std::vector<double> ms, int width = 44)
{
    if (ms.empty()) {
        std::printf("%-*s no samples\n", width, what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%-*s n=%zu min=%.1f median=%.1f p95=%.1f max=%.1f mean=%.1f ms\n", width, what,
                ms.size(), ms.front(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(),
                sum / double(ms.size()));
}

inline qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The resident memory of this process in kB, -1 when unknown.
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The CPU time of the whole process so far.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Real time; every pause lasts 1 ms.
class FastClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleep(int) override { QThread::msleep(1); }
};

// Runs the event loop until every command sent has had its reply handled,
// for limitMs at the most.
inline void waitIdle(TForm1& form, int limitMs, int stepMs = 10)
{
    QElapsedTimer timer;
    timer.start();
    while (form.channel().awaitingReply && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(ulong(stepMs));
    }
}

// Runs the event loop for ms with nothing sent and prints the CPU time used.
inline void printIdleCpu(int ms = 10000)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop idle;
    QTimer::singleShot(ms, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpu = cpuSeconds() - cpu0;
    std::printf(
        "idle CPU with the port open: %.3f s over %.1f s = %.2f %% of a core (goal < 0.5 %%)\n",
        cpu, wall.elapsed() / 1000.0, 100.0 * cpu / (wall.elapsed() / 1000.0));
}
