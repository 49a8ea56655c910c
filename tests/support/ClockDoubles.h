// Test doubles for the clock, a scope that installs a double, and a
// temporary current folder (no widgets).
#pragma once

#include "Clock.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

// A clock pinned to a given time; sleeps advance it without waiting.
class PinnedClock : public Clock {
public:
    explicit PinnedClock(const QDateTime& start) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void sleep(int ms) override
    {
        m_now = m_now.addMSecs(ms);
        sleptMs += ms;
    }
    void set(const QDateTime& t) { m_now = t; }
    qint64 sleptMs = 0;

private:
    QDateTime m_now;
};

// A clock that stands still until the test moves it on: sleeps and advance()
// move it, and advance() fires the timers (ClockTimer) that fall due, so that
// a test of a timer of seconds waits for none.
class SteppedClock : public Clock {
public:
    explicit SteppedClock(const QDateTime& start = QDateTime(QDate(2013, 11, 6), QTime(14, 0)))
        : m_start(start)
    {
    }
    QDateTime now() const override { return m_start.addMSecs(m_steady); }
    qint64 steadyMs() const override { return m_steady; }
    void sleep(int ms) override { m_steady += ms > 0 ? ms : 0; }
    bool drivesTimers() const override { return true; }
    // Moves the clock on by Ms, firing each timer as its time comes.
    void advance(int ms)
    {
        const qint64 end = m_steady + ms;
        fireDueTimers(m_steady);
        while (m_steady < end) {
            m_steady = std::min(end, m_steady + 10);
            fireDueTimers(m_steady);
        }
    }

private:
    QDateTime m_start;
    qint64 m_steady = 0;
};

// Real time for sends and pauses; the timers of the program clock (ClockTimer)
// fall due only when the test skips ahead, so that a wait of seconds for one
// takes none.
class SkippingClock : public Clock {
public:
    QDateTime now() const override { return m_system.now().addMSecs(m_skipped); }
    void sleep(int ms) override { m_system.sleep(ms); }
    qint64 steadyMs() const override { return m_system.steadyMs() + m_skipped; }
    bool drivesTimers() const override { return true; }
    void skip(int ms)
    {
        m_skipped += ms;
        fireDueTimers(steadyMs());
    }

private:
    SystemClock m_system;
    qint64 m_skipped = 0;
};

// Real time, every pause a third as long: each paced send of the upload
// (about 3 s) takes about 1 s, still longer than the instrument takes to
// finish a reply sent in two parts.
class QuickClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleep(int ms) override { QThread::msleep(ulong(ms / 3)); }
};

// Installs a double for the lifetime of a scope.
template <typename T, void (*Set)(T*)> class ScopedInstall {
public:
    explicit ScopedInstall(T* value) { Set(value); }
    ~ScopedInstall() { Set(nullptr); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;
};
using ScopedClock = ScopedInstall<Clock, setAppClock>;

// Makes a temporary folder the current one for its lifetime (files named by
// bare name go there); the folder before is current again afterwards.
struct InFolder {
    InFolder();
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    QTemporaryDir dir;
    QString old;
};
