/*
 * Judges whether a reading has settled from a window of timed values kept oldest first. add and
 * setWindow both call trim, which drops from the front every sample older than the newest minus
 * the window. figures gives the sample standard deviation and the least-squares drift; full says
 * whether the samples cover about one window.
 */
#include "Stability.h"

#include <cmath>

namespace Cvd {

void StabilityWindow::setWindow(double seconds)
{
    m_window = seconds;
    trim();
}

void StabilityWindow::add(double seconds, double value)
{
    m_samples.push_back({seconds, value});
    trim();
}

void StabilityWindow::trim()
{
    if (m_samples.empty())
        return;
    const double newest = m_samples.back().time;
    // With a 300 s window and the newest sample at 1000 s, samples before 700 s go and one at
    // exactly 700 s stays.
    while (!m_samples.empty() && m_samples.front().time < newest - m_window)
        m_samples.pop_front();
}

double StabilityWindow::span() const
{
    return m_samples.empty() ? 0.0 : m_samples.back().time - m_samples.front().time;
}

bool StabilityWindow::full() const
{
    // Readings come a few seconds apart: one gap short of the window is whole.
    if (m_samples.size() < 2)
        return false;
    // With samples at 0, 5, … 295 s, span 295 plus gap 5 reaches 0.999 × 300, so a 300 s window
    // counts as full.
    const double gap = span() / static_cast<double>(m_samples.size() - 1);
    return span() + gap >= m_window * 0.999;
}

StabilityFigures StabilityWindow::figures() const
{
    StabilityFigures f;
    f.count = static_cast<int>(m_samples.size());
    if (f.count < 2)
        return f;
    // Centred sums keep the precision of values such as 138.5055 ohms.
    double meanT = 0.0;
    double meanV = 0.0;
    for (const Sample& s : m_samples) {
        meanT += s.time;
        meanV += s.value;
    }
    meanT /= f.count;
    meanV /= f.count;
    double stt = 0.0;
    double stv = 0.0;
    double svv = 0.0;
    for (const Sample& s : m_samples) {
        const double dt = s.time - meanT;
        const double dv = s.value - meanV;
        stt += dt * dt;
        stv += dt * dv;
        svv += dv * dv;
    }
    f.stdDev = std::sqrt(svv / (f.count - 1));
    // All samples at one time leave no slope, so only count and stdDev are set and valid stays
    // false.
    if (stt <= 0.0)
        return f;
    f.driftPerMinute = stv / stt * 60.0;
    f.valid = true;
    return f;
}

} // namespace Cvd
