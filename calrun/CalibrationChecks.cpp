/*
 * Judges a stretch of readings recorded at one set point, and a reference's CVD coefficients.
 * Recording collects samples through add(). check() then fits a straight line in time to each
 * channel with line(), and turns range, distance from the set point, drift and scatter into flags
 * plus words joined by semicolons. Drift counts only when the slope exceeds its limit by more than
 * two standard errors. referenceProblem stands alone: it returns an empty string for acceptable
 * coefficients and otherwise one sentence listing each problem.
 */
#include "CalibrationChecks.h"

#include <algorithm>
#include <cmath>

namespace CalChecks {

namespace {

// A temperature difference in words: kelvin from 1 K up, millikelvin below.
QString kelvin(double k, const QString& per = QString())
{
    // The sign is dropped. For example, 123.4 gives "123 K", 12.34 gives "12.3 K", 1.234 gives
    // "1.23 K" and 0.01234 gives "12.3 mK".
    const double a = std::fabs(k);
    if (a >= 1.0)
        return QStringLiteral("%1 K%2").arg(QString::number(a, 'f',
                                                            a >= 100  ? 0
                                                            : a >= 10 ? 1
                                                                      : 2),
                                            per);
    return QStringLiteral("%1 mK%2").arg(QString::number(a * 1000, 'f', 1), per);
}

// The mean and sd of one channel, and a least-squares slope against time in seconds.
struct Line {
    double mean = 0.0;
    double sd = 0.0;
    double slope = 0.0;    // a second
    double slopeSe = 0.0;  // its standard error; 0 when it cannot be told
    bool hasSlope = false; // two or more times
};

template <typename Value> Line line(const std::vector<double>& times, Value value)
{
    Line f;
    const std::size_t n = times.size();
    if (n == 0)
        return f;
    double tMean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        tMean += times[i];
        f.mean += value(i);
    }
    tMean /= double(n);
    f.mean /= double(n);
    // The second pass uses sums centred on the means, so the slope is sxy/sxx and the residual sum
    // is syy − slope·sxy.
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dt = times[i] - tMean;
        const double dy = value(i) - f.mean;
        sxx += dt * dt;
        sxy += dt * dy;
        syy += dy * dy;
    }
    // The sd uses n − 1; with one sample it stays 0.
    if (n >= 2)
        f.sd = std::sqrt(syy / double(n - 1));
    // When all times are equal, sxx is 0, so there is no slope and hasSlope stays false.
    if (n >= 2 && sxx > 0.0) {
        f.hasSlope = true;
        f.slope = sxy / sxx;
        if (n >= 3)
            f.slopeSe = std::sqrt(std::max(0.0, syy - f.slope * sxy) / double(n - 2) / sxx);
    }
    return f;
}

} // namespace

void Recording::add(double seconds, double referenceCelsius, double probeCelsius)
{
    m_samples.push_back({seconds, referenceCelsius, probeCelsius});
}

Verdict Recording::check(double setPoint, const Limits& limits) const
{
    Verdict verdict;
    // With no samples, the verdict is the default one, with no flags and no words.
    if (m_samples.empty())
        return verdict;
    std::vector<double> times;
    double farthest = 0.0; // of a single reading of the reference
    double coldest = m_samples.front().reference;
    double warmest = coldest;
    for (const Sample& s : m_samples) {
        // Times are taken relative to the first sample added.
        times.push_back(s.time - m_samples.front().time);
        // farthest keeps its sign: it is the single reading farthest from the set point in either
        // direction.
        if (std::fabs(s.reference - setPoint) > std::fabs(farthest))
            farthest = s.reference - setPoint;
        coldest = std::min(coldest, s.reference);
        warmest = std::max(warmest, s.reference);
    }
    const Line ref = line(times, [this](std::size_t i) { return m_samples[i].reference; });
    const Line probe = line(times, [this](std::size_t i) { return m_samples[i].probe; });
    QStringList words;
    // Each flag is added at most once, although both channels may raise Unstable.
    auto flag = [&verdict](const QString& f) {
        if (!verdict.flags.contains(f))
            verdict.flags << f;
    };

    if (coldest < ColdestCelsius || warmest > WarmestCelsius) {
        flag(OutOfRange);
        // When the readings are out of range at both ends, only the cold one is named.
        const double outside = coldest < ColdestCelsius ? coldest : warmest;
        words << QStringLiteral("the reference read %1 °C, outside %2 to %3 °C")
                     .arg(QString::number(outside, 'f', 2))
                     .arg(ColdestCelsius)
                     .arg(WarmestCelsius);
    }
    const double meanOff = ref.mean - setPoint;
    // The mean is checked first; the farthest single reading is reported only when the mean is
    // near enough, so only one cause is named.
    if (std::fabs(meanOff) > limits.nearSetPointK) {
        flag(FarFromSetPoint);
        words << QStringLiteral("the reference was %1 °C, %2 from the set point %3 °C")
                     .arg(QString::number(ref.mean, 'f', 2), kelvin(meanOff),
                          QString::number(setPoint));
    } else if (std::fabs(farthest) > limits.nearSetPointK) {
        flag(FarFromSetPoint);
        words << QStringLiteral("a reading of the reference was %1 from the set point %2 °C")
                     .arg(kelvin(farthest), QString::number(setPoint));
    }

    // The limit is given in mK per minute; 6 mK/min, for example, is 0.0001 K/s, the unit of the
    // slope.
    const double driftLimit = limits.driftLimitMk / 1000.0 / 60.0; // K a second
    auto moving = [driftLimit](const Line& f) {
        // A channel counts as moving only when |slope| − 2·SE exceeds the limit, so a slope lost
        // in its own noise does not count.
        return f.hasSlope && std::fabs(f.slope) - 2.0 * f.slopeSe > driftLimit;
    };
    const double sdLimit = limits.sdLimitMk / 1000.0;
    const struct {
        const Line& figures;
        QString moved;
        QString name;
    } channels[] = {
        {ref, QStringLiteral("the bath was moving at %1"), QStringLiteral("the reference's")},
        {probe, QStringLiteral("the probe was moving at %1"), QStringLiteral("the probe's")}};
    // For each channel, drift is reported in preference to scatter; a moving channel's sd is not
    // checked.
    for (const auto& c : channels) {
        if (moving(c.figures)) {
            flag(Unstable);
            words << c.moved.arg(kelvin(c.figures.slope * 60.0, QStringLiteral("/min")));
        } else if (c.figures.sd > sdLimit) {
            flag(Unstable);
            words << QStringLiteral("%1 standard deviation was %2 (limit %3 mK)")
                         .arg(c.name, kelvin(c.figures.sd))
                         .arg(limits.sdLimitMk);
        }
    }
    verdict.words = words.join(QStringLiteral("; "));
    return verdict;
}

QString referenceProblem(const Cvd::Coefficients& k)
{
    const double classes[] = {25.0, 100.0, 1000.0};
    bool r0 = false;
    for (double nominal : classes)
        r0 = r0 || std::fabs(k.r0 / nominal - 1.0) <= 0.05;
    QStringList problems;
    if (!r0)
        problems << QStringLiteral("R0 %1 ohms is more than 5 % off 25, 100 or 1000 ohms")
                        .arg(QString::number(k.r0, 'g', 8));
    // The ranges are written negated, so a NaN coefficient fails each test too.
    if (!(k.a >= 3.8e-3 && k.a <= 4.0e-3))
        problems << QStringLiteral("A %1 is outside 3.8E-03 to 4.0E-03")
                        .arg(QString::number(k.a, 'E', 4));
    if (!(k.b >= -7.0e-7 && k.b <= -4.5e-7))
        problems << QStringLiteral("B %1 is outside -7.0E-07 to -4.5E-07")
                        .arg(QString::number(k.b, 'E', 4));
    // C passes when it is exactly 0 or lies in its range.
    if (!(k.c == 0.0 || (k.c >= -6.0e-12 && k.c <= -2.5e-12)))
        problems << QStringLiteral("C %1 is neither 0 nor within -6.0E-12 to -2.5E-12")
                        .arg(QString::number(k.c, 'E', 4));
    // An empty string means no problem was found.
    if (problems.isEmpty())
        return QString();
    return QStringLiteral("The reference's coefficients are not those of a platinum "
                          "thermometer: %1. Check R0, A, B and C.")
        .arg(problems.join(QStringLiteral("; ")));
}

} // namespace CalChecks
