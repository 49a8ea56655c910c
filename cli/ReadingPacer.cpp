#include "ReadingPacer.h"

#include "Clock.h"

#include <algorithm>

namespace {
// The longest plain sleep between two rounds of events.
constexpr qint64 kStepMs = 20;
} // namespace

ReadingPacer::ReadingPacer(Clock& clock, qint64 intervalMs, qint64 durationMs)
    : m_clock(clock), m_start(clock.steadyMs()), m_interval(std::max<qint64>(intervalMs, 0)),
      m_duration(durationMs)
{
}

qint64 ReadingPacer::elapsedMs() const
{
    return m_clock.steadyMs() - m_start;
}

bool ReadingPacer::awaitNext(const std::function<bool()>& stop)
{
    const qint64 elapsed = elapsedMs();
    m_overran = m_slot > 0 && elapsed > m_slot * m_interval;
    // The latest slot whose time has come stands for those before it.
    if (m_interval > 0)
        m_slot = std::max(m_slot, elapsed / m_interval);
    const qint64 due = m_slot * m_interval;
    if (m_duration >= 0 && (due > m_duration || elapsed > m_duration))
        return false;
    for (;;) {
        if (stop && stop())
            return false;
        // Late or on time: at once (a negative wait is no wait).
        const qint64 remaining = due - elapsedMs();
        if (remaining <= 0)
            break;
        pumpEvents();
        m_clock.sleep(int(std::min(remaining, kStepMs)));
    }
    ++m_slot;
    return true;
}
