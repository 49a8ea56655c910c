// Helpers of the serial port tests: a recorder of delivered blocks and write
// completions, event pumping as a waiting handler does, and CPU time.
#pragma once

#include "SerialPortNG.h"
#include "TestPty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <termios.h>

// Milliseconds since the first call.
inline qint64 nowMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

struct Block {
    QByteArray data;
    int flags;
    qint64 atMs;
};

// Takes every block when it is delivered and records the order of events and
// how deeply the handlers were nested.
struct Recorder {
    QList<Block> blocks;
    QList<int> writes;
    QStringList sequence;
    int depth = 0;
    int maxDepth = 0;
    std::function<void(const QByteArray&)> duringBlock;
    std::function<void()> duringWriteDone;

    void attach(TSerialPortNG& port)
    {
        QObject::connect(&port, &SerialLink::OnRxClusterEvent, &port, [this, &port] {
            maxDepth = std::max(maxDepth, ++depth);
            if (port.PendingClusterLength() >= 0) {
                const int flags = port.PendingClusterHasError();
                const QByteArray data = port.TakeCluster();
                blocks.append({data, flags, nowMs()});
                sequence.append(QStringLiteral("rx:") + QString::fromLatin1(data));
                if (duringBlock)
                    duringBlock(data);
            }
            --depth;
        });
        QObject::connect(&port, &SerialLink::OnWriteDone, &port, [this, &port] {
            maxDepth = std::max(maxDepth, ++depth);
            writes.append(port.WrittenBytes());
            sequence.append(QStringLiteral("done:%1").arg(port.WrittenBytes()));
            if (duringWriteDone)
                duringWriteDone();
            --depth;
        });
    }
    QByteArray joined() const
    {
        QByteArray all;
        for (const Block& b : blocks)
            all += b.data;
        return all;
    }
};

// Handles events for ms as a handler waiting for a reply would.
inline void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(10);
    }
}

inline double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Opens Port on the pseudo-terminal.
inline void openOn(TSerialPortNG& port, const Pty& pty)
{
    port.setCommPort(pty.path());
    port.setActive(true);
}

using PortAction = std::function<void(TSerialPortNG&)>;
using TermiosCheck = std::function<bool(const termios&)>;
Q_DECLARE_METATYPE(PortAction)
Q_DECLARE_METATYPE(TermiosCheck)
