/*
 * Supplies the program's clock and timers, an event pump that holds actions back until the
 * outermost pump returns, and the locale's time separator. appClock gives the system clock until
 * setAppClock installs another clock. ClockTimer asks the clock at start whether it drives timers:
 * if so, the timer joins that clock's list and fireDueTimers emits its timeouts from steady-clock
 * time; otherwise a QTimer runs it. pumpEvents counts its nesting so that afterPumps actions wait
 * for the outermost pump.
 */
#include "Clock.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <QThread>
#include <chrono>
#include <functional>
#include <vector>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

qint64 SystemClock::steadyMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
SystemClock g_systemClock;
Clock* g_clock = &g_systemClock;
} // namespace

Clock& appClock()
{
    return *g_clock;
}

void setAppClock(Clock* clock)
{
    // A null clock restores the system clock, so appClock never returns null.
    g_clock = clock ? clock : &g_systemClock;
}

void Clock::fireDueTimers(qint64 steadyNow)
{
    for (;;) {
        ClockTimer* next = nullptr;
        for (ClockTimer* timer : std::as_const(m_timers)) {
            // Each pass picks the earliest due timer, so timers fire in due order, and a repeating
            // timer still due fires again. Example: interval 100, due 0, steadyNow 250 fires at 0,
            // 100 and 200, leaving due at 300.
            if (timer->m_due <= steadyNow && (!next || timer->m_due < next->m_due))
                next = timer;
        }
        if (!next)
            return;
        // A timer that ends leaves the list before it emits, so a handler that restarts it
        // registers afresh.
        if (next->m_singleShot || next->m_interval <= 0) {
            m_timers.removeOne(next);
            next->m_driver = nullptr;
        } else {
            next->m_due += next->m_interval;
        }
        emit next->timeout();
    }
}

ClockTimer::ClockTimer(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_singleShot)
            m_timer.stop();
        emit timeout();
    });
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start(int ms)
{
    m_interval = ms;
    start();
}

void ClockTimer::start()
{
    // Stopping first keeps a restarted timer from being listed twice.
    stop();
    Clock& clock = appClock();
    if (clock.drivesTimers()) {
        m_driver = &clock;
        m_due = clock.steadyMs() + m_interval;
        clock.m_timers.append(this);
        return;
    }
    m_timer.start(m_interval);
}

void ClockTimer::stop()
{
    m_timer.stop();
    if (m_driver)
        m_driver->m_timers.removeOne(this);
    m_driver = nullptr;
}

bool ClockTimer::isActive() const
{
    return m_driver || m_timer.isActive();
}

namespace {
int g_pumpDepth = 0;
std::vector<std::function<void()>> g_afterPumps;
} // namespace

void pumpEvents()
{
    ++g_pumpDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (--g_pumpDepth == 0 && !g_afterPumps.empty()) {
        // The queue is taken before running, so an action that pumps again starts from an empty
        // queue.
        const std::vector<std::function<void()>> actions = std::move(g_afterPumps);
        g_afterPumps.clear();
        for (const auto& action : actions)
            action();
    }
}

int pumpDepth()
{
    return g_pumpDepth;
}

void afterPumps(std::function<void()> action)
{
    if (g_pumpDepth == 0)
        action();
    else
        g_afterPumps.push_back(std::move(action));
}

QString TimeSeparator(const QLocale& locale)
{
    // What follows the hours in the long time format, up to the minutes.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    const qsizetype hours = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    const qsizetype minutes = format.indexOf(QLatin1Char('m'), hours);
    if (hours < 0 || minutes < 0)
        return QStringLiteral(":");
    qsizetype start = hours;
    while (start < minutes && (format.at(start) == u'h' || format.at(start) == u'H'))
        ++start;
    const QString separator = format.mid(start, minutes - start);
    // "HH.mm.ss" gives "."; a quoted literal gives ":".
    return separator.isEmpty() || separator.contains(QLatin1Char('\'')) ? QStringLiteral(":")
                                                                        : separator;
}
