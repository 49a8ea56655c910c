// Platform: the wall clock and plain sleeps, replaceable so tests can pin time
// and skip real waits.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QTimer>
#include <functional>

class ClockTimer;

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual QDateTime now() const = 0;
    // A plain sleep: no events are handled meanwhile.
    virtual void sleep(int ms) = 0;
    // Milliseconds on a clock that only goes forward, for pauses and
    // durations (the wall clock may be set back or on). By default the
    // milliseconds of now().
    virtual qint64 steadyMs() const { return now().toMSecsSinceEpoch(); }
    // A clock that drives its timers: a ClockTimer started under it waits
    // for fireDueTimers instead of the event loop's time (a test's clock).
    virtual bool drivesTimers() const { return false; }

protected:
    // Fires, in the order they fall due, the timers started under this clock
    // that are due at SteadyNow (a repeating one as often as it fell due).
    void fireDueTimers(qint64 steadyNow);

private:
    friend class ClockTimer;
    QList<ClockTimer*> m_timers; // running timers this clock drives
};

// A timer on the program's clock: under the system clock a QTimer, under a
// clock that drives timers it falls due on that clock's steady milliseconds.
// The clock in force when it starts drives it until it stops.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;
    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void setSingleShot(bool single) { m_singleShot = single; }
    bool isSingleShot() const { return m_singleShot; }
    // Starts (or starts again) from now.
    void start();
    void start(int ms);
    void stop();
    bool isActive() const;

signals:
    void timeout();

private:
    friend class Clock;
    QTimer m_timer;
    Clock* m_driver = nullptr; // the clock that drives it while it runs
    qint64 m_due = 0;          // its steady milliseconds, when driven
    int m_interval = 0;
    bool m_singleShot = false;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
    void sleep(int ms) override;
    qint64 steadyMs() const override;
};

// The clock the program uses. Starts as a SystemClock.
Clock& appClock();
// Replaces the program's clock; nullptr restores the system clock. Not owned.
void setAppClock(Clock* clock);

// The separator between hours, minutes and seconds in the locale's time
// ("." in Finnish, ":" in most); ":" when its time format shows none.
QString TimeSeparator(const QLocale& locale = QLocale());

// Processes all pending events once (timers, input, received serial data).
void pumpEvents();
// How many pumpEvents calls are running, one inside the other (0 when none).
int pumpDepth();
// Runs Action once no pumpEvents call is running any more: at once when none
// is, else when the outermost one returns (so that a handler further up the
// stack never finds its objects gone).
void afterPumps(std::function<void()> action);
