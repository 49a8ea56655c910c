/*
 * Turns a run's points into what the pages and the printed report show: the points handed to the
 * fit, each point's residual and reason for being left out, the coefficient texts, two capped
 * tables and the report's lines. pointFits is the hub. It walks the points in the same order as
 * fitPoints, so the fit's used flags, indexed by a point's place among the fit's points, line up
 * with each included point. fitLines and reportLines both build on it. Numbers go through
 * fixedText, so a value that rounds to zero never prints with a minus sign.
 */
#include "CalibrationResults.h"

#include "ReferenceCurve.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace CalResults {

namespace {

// The recorded points only, by reference temperature; stable_sort keeps points of equal
// temperature in their given order.
QVector<CalPoint> recordedByTemperature(const QVector<CalPoint>& points)
{
    QVector<CalPoint> recorded;
    for (const CalPoint& point : points) {
        if (point.recorded)
            recorded.append(point);
    }
    std::stable_sort(recorded.begin(), recorded.end(), [](const CalPoint& x, const CalPoint& y) {
        return x.referenceCelsius < y.referenceCelsius;
    });
    return recorded;
}

QString fixed(double value, int decimals)
{
    return fixedText(value, decimals);
}

// Exponent form with six decimals after the point, seven significant digits: 0.0039100123 gives
// "3.910012E-03".
QString exponent(double value)
{
    return QString::number(value, 'E', 6);
}

} // namespace

// Formats with fixed decimals, then drops a leading minus when every character is '-', '.' or '0'.
// With 3 decimals, -0.0004 gives "-0.000", which comes out as "0.000"; -0.0006 gives "-0.001" and
// keeps its sign.
QString fixedText(double value, int decimals)
{
    const QString text = QString::number(value, 'f', decimals);
    for (QChar c : text) {
        if (c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('0'))
            return text;
    }
    return text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
}

// Keeps the points' order; pointFits depends on it, since the fit reports which points it used by
// their place in this list.
std::vector<Cvd::Point> fitPoints(const QVector<CalPoint>& points)
{
    std::vector<Cvd::Point> out;
    for (const CalPoint& point : points) {
        if (point.inFit())
            out.push_back({point.referenceCelsius, point.probeOhms});
    }
    return out;
}

Cvd::Fit fitRun(const QVector<CalPoint>& points)
{
    return Cvd::fit(fitPoints(points));
}

QVector<PointFit> pointFits(const QVector<CalPoint>& points, const Cvd::Fit& fit)
{
    // Every entry starts with a NaN residual, which stays for unrecorded points, and for recorded
    // ones when the fit failed.
    QVector<PointFit> out(points.size());
    std::size_t input = 0; // the point's place among the fit's points
    for (int i = 0; i < points.size(); ++i) {
        const CalPoint& p = points[i];
        PointFit& f = out[i];
        f.residualMk = std::nan("");
        if (!p.recorded)
            continue;
        // Residual in millikelvin is the fitted curve's temperature at the probe's ohms minus the
        // reference's: a curve giving 25.0021 °C against a reference at 25.0000 °C is 2.1 mK.
        // Points the user left out get one too.
        if (fit.ok)
            f.residualMk =
                (Cvd::temperature(fit.coefficients, p.probeOhms) - p.referenceCelsius) * 1000.0;
        // Input advances only for included points, as fitPoints counts them; a used list shorter
        // than that leaves the rest unfitted rather than reading past its end.
        if (p.included) {
            f.fitted = fit.ok && input < fit.used.size() && fit.used[input];
            // When the fit worked but skipped an included point, the one reason given is the rule
            // on cold points; a failed fit leaves leftOut empty.
            if (fit.ok && !f.fitted)
                f.leftOut = QStringLiteral("below 0 °C: C is fitted from four points or more");
            ++input;
        } else {
            // A point the user left out shows its flags before the reason, such as "unstable, far
            // from set point; not included".
            f.leftOut = p.flags.isEmpty()
                            ? QStringLiteral("not included")
                            : p.flags.join(QStringLiteral(", ")) + QStringLiteral("; not included");
        }
    }
    return out;
}

QString residualText(const PointFit& f)
{
    if (std::isnan(f.residualMk))
        return QString();
    const QString r = fixed(f.residualMk, 2);
    return f.fitted ? r : r + QStringLiteral(" (not fitted)");
}

QStringList fitLines(const QVector<CalPoint>& points, const Cvd::Fit& fit)
{
    QStringList lines;
    // Computed before the branch because the "Left out" lines at the end are written whether or
    // not the fit worked.
    const QVector<PointFit> fits = pointFits(points, fit);
    if (!fit.ok) {
        lines << QStringLiteral("No fit: %1").arg(QString::fromStdString(fit.error));
    } else {
        const Cvd::Coefficients& k = fit.coefficients;
        // R0 is always listed as fitted; A, B and C each go to the fitted or the nominal list by
        // the fit's flags, and the nominal part is left off when all three were fitted.
        QStringList fitted{QStringLiteral("R0")};
        QStringList nominal;
        (fit.fittedA ? fitted : nominal) << QStringLiteral("A");
        (fit.fittedB ? fitted : nominal) << QStringLiteral("B");
        (fit.fittedC ? fitted : nominal) << QStringLiteral("C");
        lines << QStringLiteral("Fitted: %1%2")
                     .arg(fitted.join(QStringLiteral(", ")),
                          nominal.isEmpty()
                              ? QString()
                              : QStringLiteral("; nominal: ") + nominal.join(QStringLiteral(", ")));
        auto mark = [](bool f) { return f ? QString() : QStringLiteral(" (nominal)"); };
        lines << QStringLiteral("  R0 %1").arg(fixed(k.r0, 6));
        lines << QStringLiteral("  A  %1%2").arg(exponent(k.a), mark(fit.fittedA));
        lines << QStringLiteral("  B  %1%2").arg(exponent(k.b), mark(fit.fittedB));
        lines << QStringLiteral("  C  %1%2").arg(exponent(k.c), mark(fit.fittedC));
        lines << QStringLiteral("Valid from %1 °C to %2 °C: the fitted points' range")
                     .arg(fixed(fit.coldest, 3), fixed(fit.warmest, 3));
        // Count and residuals come from pointFits' fitted flags, so they cover only the points the
        // fit used, not every included point.
        int used = 0;
        std::vector<double> residuals;
        for (const PointFit& f : fits) {
            if (f.fitted) {
                ++used;
                residuals.push_back(f.residualMk);
            }
        }
        const int dof = fit.degreesOfFreedom;
        lines << QStringLiteral("%1 point(s) fitted").arg(used);
        // Gives "1 degree of freedom" or "3 degrees of freedom"; at zero a note adds that the
        // residuals cannot show the fit's quality.
        lines << QStringLiteral("%1 degree%2 of freedom%3")
                     .arg(dof)
                     .arg(dof == 1 ? QString() : QStringLiteral("s"))
                     .arg(dof == 0 ? QStringLiteral(": the residuals cannot show the fit's quality")
                                   : QString());
        const Cvd::ResidualSummary s = Cvd::summarise(residuals);
        lines << QStringLiteral("Residuals of the fitted points: RMS %1 mK, max %2 mK")
                     .arg(fixed(s.rmsMk, 2), fixed(s.maxMk, 2));
    }
    // Runs even without a fit, listing every point that carries a reason, by its set point.
    for (int i = 0; i < points.size(); ++i) {
        if (!fits[i].leftOut.isEmpty())
            lines << QStringLiteral("Left out: the point at %1 °C (%2)")
                         .arg(fixed(points[i].setPoint, 3), fits[i].leftOut);
    }
    return lines;
}

QStringList coefficientTexts(const Cvd::Coefficients& k)
{
    // In the order A, B, C, R0.
    return {exponent(k.a), exponent(k.b), exponent(k.c), fixed(k.r0, 6)};
}

TableRows probeTable(const QVector<CalPoint>& points)
{
    const QVector<CalPoint> recorded = recordedByTemperature(points);
    TableRows table;
    for (const CalPoint& point : recorded) {
        // Once ten rows are taken the rest are only counted: 12 recorded points give the 10
        // coldest as rows and leftOut 2.
        if (table.rows.size() == MaxTableRows) {
            ++table.leftOut;
            continue;
        }
        table.rows.append({fixed(point.probeOhms, 4), fixed(point.referenceCelsius, 3)});
    }
    return table;
}

TableRows correctionTable(const QVector<CalPoint>& points, const Cvd::Coefficients& curve)
{
    QVector<QPair<double, double>> rows;
    for (const CalPoint& point : points) {
        if (!point.recorded)
            continue;
        // The temperature the instrument computes with Curve for these ohms; the correction is the
        // reference minus it, so 50.000 °C against 49.980 °C shown gives 0.020.
        const double shown = Cvd::temperature(curve, point.probeOhms);
        rows.append({shown, point.referenceCelsius - shown});
    }
    // Pairs sort by shown temperature first, then by correction.
    std::stable_sort(rows.begin(), rows.end());
    TableRows table;
    for (const auto& row : rows) {
        if (table.rows.size() == MaxTableRows) {
            ++table.leftOut;
            continue;
        }
        table.rows.append({fixed(row.first, 3), fixed(row.second, 3)});
    }
    return table;
}

QStringList reportLines(const ReportHeader& header, const QVector<CalPoint>& points,
                        const Cvd::Fit& fit)
{
    const RunSetup& setup = header.setup;
    // Joins with ", " the parts that have text and do not end in a space: a label whose value is
    // empty, such as "Printed: " with no time, ends in its space and is dropped.
    auto joined = [](const QStringList& parts) {
        QStringList kept;
        for (const QString& p : parts) {
            if (!p.trimmed().isEmpty() && !p.endsWith(QLatin1Char(' ')))
                kept << p;
        }
        return kept.join(QStringLiteral(", "));
    };
    // The name, a space and the trimmed value, or empty when the value is blank, so joined drops
    // it.
    auto named = [](const QString& name, const QString& value) {
        return value.trimmed().isEmpty() ? QString() : name + QLatin1Char(' ') + value.trimmed();
    };
    // Used with QLocale::c(), so the printed times do not depend on the user's locale.
    const QString time = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QStringList lines;
    lines << QStringLiteral("Probe calibration report") << QString();
    if (!header.runFile.isEmpty())
        lines << QStringLiteral("Run file: %1").arg(header.runFile);
    lines << joined({setup.started.isValid() ? QStringLiteral("Run started: ") +
                                                   QLocale::c().toString(setup.started, time)
                                             : QString(),
                     QStringLiteral("Printed: ") + header.when});
    const QString instrument =
        joined({setup.model, named(QStringLiteral("firmware"), setup.firmware),
                named(QStringLiteral("serial"), setup.instrumentSerial),
                named(QStringLiteral("resolution"), setup.resolution)});
    lines << QStringLiteral("Instrument: %1")
                 .arg(instrument.isEmpty() ? QStringLiteral("(not identified)") : instrument);
    const Cvd::Coefficients& r = setup.reference;
    lines << QStringLiteral("Reference: %1")
                 .arg(joined({setup.referenceName.trimmed(),
                              named(QStringLiteral("serial"), setup.referenceSerial),
                              QStringLiteral("channel ") + QString(setup.referenceChannel)}));
    // A reference with an ITS-90 certificate prints the certificate's text instead of the R0, A,
    // B, C line.
    if (setup.its90)
        lines << QStringLiteral("  ITS-90 certificate: Rtpw, sub-range, coefficients %1")
                     .arg(its90ReferenceText(*setup.its90));
    else
        lines << QStringLiteral("  R0 %1  A %2  B %3  C %4")
                     .arg(fixed(r.r0, 6), exponent(r.a), exponent(r.b), exponent(r.c));
    lines << QStringLiteral("Probe under test: %1")
                 .arg(joined({named(QStringLiteral("serial"), setup.probeSerial),
                              QStringLiteral("channel ") + QString(setup.probeChannel())}));
    lines << QStringLiteral("Stability: window %1 s, standard deviation %2 mK, drift %3 mK/min")
                 .arg(setup.windowSeconds)
                 .arg(setup.sdLimitMk)
                 .arg(setup.driftLimitMk);
    lines << QStringLiteral("A point: %1 pairs, the reference within %2 K of its set point")
                 .arg(setup.pairs)
                 .arg(setup.nearSetPointK);
    // Without a recorded set-up the lines above came from the window's fields; the note tells
    // which case applies.
    if (!setup.recorded)
        lines << (header.runFile.isEmpty()
                      ? QStringLiteral("(No run: the set-up is the window's fields at printing.)")
                      : QStringLiteral("(The run file holds no set-up: the window's fields at "
                                       "printing.)"));
    lines << QString();
    // Each title right-aligned over its column.
    const std::pair<const char*, int> columns[] = {
        {"Set °C", 9}, {"Reference °C", 12}, {"sd mK", 8},       {"Probe Ω", 10},
        {"sd mΩ", 8},  {"Pairs", 5},         {"Residual mK", 11}};
    // These widths must match the field widths given to arg() for each row below, or the titles no
    // longer sit over their columns.
    QStringList titles;
    for (const auto& c : columns)
        titles << QString::fromUtf8(c.first).rightJustified(c.second);
    lines << titles.join(QStringLiteral("  "));

    // The recorded points by their reference temperature, then the others by
    // their set point.
    QVector<int> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    // The key's first member is !recorded, so recorded points (false) sort ahead; within each
    // group by reference temperature or by set point.
    auto key = [&points](int i) {
        const CalPoint& p = points[i];
        return std::make_pair(!p.recorded, p.recorded ? p.referenceCelsius : p.setPoint);
    };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return key(x) < key(y); });
    const QVector<PointFit> fits = pointFits(points, fit);
    for (int i : order) {
        const CalPoint& point = points[i];
        if (!point.recorded) {
            // An unrecorded point shows only its set point, in the first column's width.
            lines << QStringLiteral("%1  (not recorded)").arg(fixed(point.setPoint, 3), 9);
            continue;
        }
        const PointFit& f = fits[i];
        // The residual is built here rather than with residualText so that "(not fitted)" can
        // follow the padded column.
        const QString residual = std::isnan(f.residualMk) ? QString() : fixed(f.residualMk, 2);
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6  %7%8")
                     .arg(fixed(point.setPoint, 3), 9)
                     .arg(fixed(point.referenceCelsius, 4), 12)
                     .arg(fixed(point.referenceSd * 1000, 2), 8)
                     .arg(fixed(point.probeOhms, 5), 10)
                     .arg(fixed(point.probeSd * 1000, 3), 8)
                     .arg(point.pairs, 5)
                     .arg(residual, 11)
                     .arg(f.fitted || residual.isEmpty() ? QString()
                                                         : QStringLiteral("  (not fitted)"));
        // The detail line sits indented under the row; the end is shown as a time of day only,
        // without its date.
        QString detail = QStringLiteral("           recorded %1 to %2")
                             .arg(QLocale::c().toString(point.started, time),
                                  QLocale::c().toString(point.ended, QStringLiteral("HH:mm:ss")));
        if (!point.flags.isEmpty())
            detail += QStringLiteral("; marked: ") + point.flags.join(QStringLiteral(", "));
        // A point with a reason is marked not fitted; a flagged point without one was included by
        // the user, so its flags alone do not mean it was left out.
        if (!fits[i].leftOut.isEmpty())
            detail += QStringLiteral("; not fitted");
        else if (!point.flags.isEmpty())
            detail += QStringLiteral("; included in the fit by the user");
        lines << detail;
    }
    lines << QString();
    lines << fitLines(points, fit);
    return lines;
}

} // namespace CalResults
