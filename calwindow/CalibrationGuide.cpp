/*
 * Builds the one-line status of a calibration run from a CalGuide::State snapshot. text checks its
 * cases in order: not running, paused, then a point just recorded, which ends the text when every
 * point is done. Otherwise waiting adds the first case that fits: recording progress, no readings
 * yet, the bath away from the set point, stable, or progress toward stability. nearSetPoint and
 * readyToRecord are the tests that the text and the lamp share.
 */
#include "CalibrationGuide.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace CalGuide {

namespace {

QString number(double value, int decimals)
{
    // Fixed decimals in the C locale, so the decimal mark is a full stop whatever the locale.
    return QLocale::c().toString(value, 'f', decimals);
}

// A set point or limit as entered: "200", "0.5", "-38.8344".
QString plain(double value)
{
    // Up to ten significant digits with no trailing zeros, so values show as they were entered.
    return QLocale::c().toString(value, 'g', 10);
}

QString heldFor(int secs)
{
    if (secs < 60)
        return QStringLiteral("%1 s").arg(secs);
    // For example, 125 s gives "2 min 5 s".
    return QStringLiteral("%1 min %2 s").arg(secs / 60).arg(secs % 60);
}

// The worse channel's figures in mK and mK a minute.
QString figures(const State& s)
{
    // Starting at 0 and taking the maximum over the valid channels, in mK. Drift is compared by
    // its size, so -12 mK/min is reported as 12.0.
    double sd = 0;
    double drift = 0;
    bool any = false;
    for (const Cvd::StabilityFigures* f : {&s.reference, &s.probe}) {
        if (!f->valid)
            continue;
        any = true;
        sd = std::max(sd, f->stdDev * 1000);
        drift = std::max(drift, std::fabs(f->driftPerMinute * 1000));
    }
    // When neither channel is valid the result is empty, and waiting then leaves the figures out.
    if (!any)
        return QString();
    return QStringLiteral("sd %1 of %2 mK, drift %3 of %4 mK/min")
        .arg(number(sd, 1), plain(s.sdLimitMk), number(drift, 1), plain(s.driftLimitMk));
}

QString waiting(const State& s)
{
    if (!s.hasPoint)
        return QStringLiteral("Choose the point to record in the table.");
    if (s.recording)
        return QStringLiteral("Recording %1 of %2")
            .arg(std::min(s.recordedPairs + 1, s.pairs))
            .arg(s.pairs);
    if (!std::isfinite(s.referenceCelsius))
        return QStringLiteral("Waiting for the first readings of %1 °C.").arg(plain(s.setPoint));
    if (!nearSetPoint(s))
        return QStringLiteral("Set the bath to %1 °C: the reference reads %2 °C")
            .arg(plain(s.setPoint), number(s.referenceCelsius, 3));
    if (s.stable)
        return QStringLiteral("Stable for %1 at %2 °C: %3")
            .arg(heldFor(s.stableSeconds), plain(s.setPoint),
                 s.recordWhenStable && !s.pointRecorded ? QStringLiteral("recording starts")
                                                        : QStringLiteral("press Record point"));
    const QString f = figures(s);
    if (!s.windowFull)
        return QStringLiteral("Waiting for stability: %1 s of %2 s read%3")
            .arg(qRound(std::max(s.windowSpan, 0.0)))
            .arg(qRound(s.windowSeconds))
            .arg(f.isEmpty() ? QString() : QStringLiteral(", ") + f);
    return QStringLiteral("Waiting for stability: ") + f;
}

} // namespace

bool nearSetPoint(const State& s)
{
    // A NaN reading is never near. With set point 100 and limit 1, a reading of 100.9 is near and
    // one of 101.2 is not.
    return s.hasPoint && std::isfinite(s.referenceCelsius) &&
           std::fabs(s.referenceCelsius - s.setPoint) <= s.nearLimit;
}

bool readyToRecord(const State& s)
{
    return s.running && !s.paused && s.stable && nearSetPoint(s);
}

QString text(const State& s)
{
    if (!s.running)
        return QStringLiteral("Not running");
    if (s.paused)
        return QStringLiteral("Paused");
    QString done;
    // Shown only outside a recording and only when lastRecorded is not NaN, that is, when an
    // earlier point was recorded.
    if (std::isfinite(s.lastRecorded) && !s.recording) {
        done = s.lastMarked
                   ? QStringLiteral("Point %1 °C recorded but marked; ").arg(plain(s.lastRecorded))
                   : QStringLiteral("Point %1 °C recorded; ").arg(plain(s.lastRecorded));
        // When every point is recorded the text ends here, without a waiting part.
        if (s.allRecorded)
            return done + QStringLiteral("every point is recorded: press Fit.");
        if (s.hasPoint)
            done += QStringLiteral("next %1 °C. ").arg(plain(s.setPoint));
    }
    return done + waiting(s);
}

} // namespace CalGuide
