// Command-line front end: when "measure" and "log" take their readings.
// Readings stand at whole intervals from one start, on the program's clock. A
// reading whose time has come is taken at once, however late; slots that
// passed whole while an earlier reading was taken are not made up, so a late
// reading never brings a burst of readings after it. A duration is wall time
// from the start.
#pragma once

#include <QtGlobal>
#include <functional>

class Clock;

class ReadingPacer {
public:
    // IntervalMs (0 or more) apart; DurationMs below 0: no end. The start is
    // now.
    ReadingPacer(Clock& clock, qint64 intervalMs, qint64 durationMs = -1);

    // Waits, handling events, until the next reading is due; true then.
    // False when the duration is over (also when the next reading would
    // come after its end), or when Stop returned true meanwhile.
    bool awaitNext(const std::function<bool()>& stop);
    // The slot of the reading awaitNext let go last (0 the first).
    qint64 slot() const { return m_slot - 1; }
    // The reading awaitNext let go last starts at once because the one
    // before it took longer than the interval (it ended after this one's
    // time).
    bool overran() const { return m_overran; }

private:
    qint64 elapsedMs() const;

    Clock& m_clock;
    qint64 m_start;
    qint64 m_interval;
    qint64 m_duration;
    qint64 m_slot = 0; // the next slot
    bool m_overran = false;
};
