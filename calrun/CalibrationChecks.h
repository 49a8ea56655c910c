// Calibration run: the checks a point and a reference must pass. A
// recording is checked over its readings (the reference near the point's set
// point, both channels steady); a reference's coefficients are checked for a
// platinum thermometer before a run starts.
#pragma once

#include "CvdCurve.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace CalChecks {

// The marks a recording that failed its checks carries (in the run file too).
inline const QString Unstable = QStringLiteral("unstable");
inline const QString FarFromSetPoint = QStringLiteral("far from set point");
inline const QString OutOfRange = QStringLiteral("out of range");

// Where a platinum reference reads: a reference temperature outside is
// marked OutOfRange.
constexpr double ColdestCelsius = -200.0;
constexpr double WarmestCelsius = 850.0;

struct Limits {
    double nearSetPointK = 1.0;
    double sdLimitMk = 10.0;
    double driftLimitMk = 10.0; // a minute
};

// What a recording's check found: its marks (none: it passed) and the same
// in words ("the reference was 12.19 °C, 87.8 K from the set point 100 °C;
// the bath was moving at 41 K/min").
struct Verdict {
    QStringList flags;
    QString words;
};

// The readings of one recording, each pair's reference temperature and the
// probe's temperature on the nominal curve, with its time in seconds.
class Recording {
public:
    void clear() { m_samples.clear(); }
    void add(double seconds, double referenceCelsius, double probeCelsius);
    int count() const { return int(m_samples.size()); }

    // Checks the readings against the point's set point and Limits: each
    // reading and the mean of the reference within the near-set-point limit,
    // the reference within ColdestCelsius..WarmestCelsius, and each channel's
    // standard deviation and drift within their limits. A drift counts as
    // above its limit only when it is above it by more than twice its own
    // standard error: over a recording of a few seconds the noise of the
    // readings alone makes a slope of tens of mK/min.
    Verdict check(double setPoint, const Limits& limits) const;

private:
    struct Sample {
        double time;
        double reference;
        double probe;
    };
    std::vector<Sample> m_samples;
};

// Empty when K is plausible for a platinum reference thermometer: R0 within
// 5 % of 25, 100 or 1000 ohms, A 3.8E-03 to 4.0E-03, B near -5.8E-07, C 0 or
// near -4.2E-12. Otherwise why not, in words.
QString referenceProblem(const Cvd::Coefficients& k);

} // namespace CalChecks
