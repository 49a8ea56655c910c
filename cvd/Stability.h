// Calibration maths: whether a reading has settled. A window of timed values,
// their standard deviation and their drift (slope of a straight-line fit).
#pragma once

#include <deque>

namespace Cvd {

struct StabilityFigures {
    int count = 0;
    double stdDev = 0.0;         // sample standard deviation, in the values' units
    double driftPerMinute = 0.0; // slope of the straight-line fit, units a minute
    bool valid = false;          // two or more values at two or more times
};

// The values of the last Window seconds. Times are seconds on any steady scale
// and must not go back.
class StabilityWindow {
public:
    explicit StabilityWindow(double windowSeconds = 300.0) : m_window(windowSeconds) {}

    void setWindow(double seconds);
    double window() const { return m_window; }
    void clear() { m_samples.clear(); }
    void add(double seconds, double value);

    // Figures of the values in the window now.
    StabilityFigures figures() const;
    // Seconds between the oldest and the newest value held.
    double span() const;
    // The values reach back (nearly) a whole window: figures are meaningful.
    bool full() const;

private:
    struct Sample {
        double time;
        double value;
    };
    void trim();

    double m_window;
    std::deque<Sample> m_samples;
};

} // namespace Cvd
