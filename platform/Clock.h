// Platform: the wall clock and plain sleeps, replaceable so tests can pin time
// and skip real waits.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <functional>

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
