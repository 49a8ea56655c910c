/*
 * Models the bath as a first-order lag behind a schedule of set-point steps, with a
 * piecewise-linear ramp added on top. The steps are re-sorted by time after every change; setPoint
 * and lagged rely on this to stop at the first step later than the asked time. Both compute from
 * scratch, so times may be asked in any order.
 */
#include "SimBath.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Stable, so steps sharing a time keep insertion order and the last added wins in both setPoint
// and lagged.
void sortSteps(SimBath::Plan& steps)
{
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
}

} // namespace

SimBath::SimBath(double tauSeconds, const Plan& plan) : m_tau(tauSeconds)
{
    if (!plan.isEmpty()) {
        m_steps = plan;
        sortSteps(m_steps);
        // The bath starts at the first set point.
        m_steps.first().first = std::min(m_steps.first().first, 0.0);
    }
}

bool SimBath::parsePlan(const QString& text, Plan* plan)
{
    Plan parsed;
    // Empty items are skipped; each item must be one finite Celsius@seconds pair with non-negative
    // seconds. "100@120" becomes the step (120, 100).
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char('@'));
        if (parts.size() != 2)
            return false;
        bool okT = false;
        bool okS = false;
        const double celsius = parts[0].trimmed().toDouble(&okT);
        const double seconds = parts[1].trimmed().toDouble(&okS);
        if (!okT || !okS || !std::isfinite(celsius) || !std::isfinite(seconds) || seconds < 0)
            return false;
        parsed.append({seconds, celsius});
    }
    // Plan is written only on success.
    if (parsed.isEmpty())
        return false;
    *plan = parsed;
    return true;
}

void SimBath::setSetPoint(double seconds, double celsius, LaterSteps later)
{
    // Keeps steps at exactly Seconds; the new step is added after them and so still wins at that
    // time.
    if (later == LaterSteps::Drop) {
        m_steps.erase(std::remove_if(m_steps.begin(), m_steps.end(),
                                     [seconds](const auto& step) { return step.first > seconds; }),
                      m_steps.end());
    }
    m_steps.append({seconds, celsius});
    sortSteps(m_steps);
}

double SimBath::setPoint(double seconds) const
{
    double value = m_steps.first().second;
    for (const auto& step : m_steps) {
        if (step.first > seconds)
            break;
        value = step.second;
    }
    return value;
}

void SimBath::setRamp(double seconds, double celsiusPerMinute)
{
    // Banks what the old rate added up to Seconds: 2 C/min from 0 s, then setRamp(60, 0), keeps 2
    // C added from then on.
    m_rampBefore += m_rampRate * std::max(0.0, seconds - m_rampFrom);
    m_rampFrom = seconds;
    m_rampRate = celsiusPerMinute / 60.0;
}

double SimBath::temperature(double seconds) const
{
    const double ramp = m_rampBefore + m_rampRate * std::max(0.0, seconds - m_rampFrom);
    return ramp + lagged(seconds);
}

double SimBath::lagged(double seconds) const
{
    double temperature = m_steps.first().second;
    double target = temperature;
    double since = m_steps.first().first;
    for (const auto& step : m_steps) {
        if (step.first > seconds)
            break;
        // The temperature relaxes toward the old target until this step, then the target switches.
        // With tau 60, going from 20 toward 100 for 60 s gives about 70.6.
        temperature = target + (temperature - target) * std::exp(-(step.first - since) / m_tau);
        since = step.first;
        target = step.second;
    }
    // Clamped, so a time before the first step yields that step's temperature.
    const double dt = std::max(0.0, seconds - since);
    return target + (temperature - target) * std::exp(-dt / m_tau);
}
