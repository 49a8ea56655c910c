/*
 * Turns a run's points into the texts the window shows and prints. Only points whose recorded flag
 * is set feed the fit points, the two tables and the report's residual column. Both tables sort by
 * temperature with a stable sort, keep at most MaxTableRows rows and count the rest in leftOut.
 * Numbers go through fixedText, so a value that rounds to zero never shows a minus sign.
 * reportLines takes residuals by position, with a counter that advances only on recorded points,
 * which is the order fitPoints lists them in.
 */
#include "CalibrationResults.h"

#include <algorithm>
#include <cmath>

namespace CalResults {

namespace {

// Keeps only recorded points, then sorts them by reference temperature, lowest first.
QVector<CalPoint> recordedByTemperature(const QVector<CalPoint>& points)
{
    QVector<CalPoint> recorded;
    for (const CalPoint& point : points) {
        if (point.recorded)
            recorded.append(point);
    }
    // A stable sort keeps two points of equal temperature in the order they had in Points, so the
    // table's rows come out the same each time.
    std::stable_sort(recorded.begin(), recorded.end(), [](const CalPoint& x, const CalPoint& y) {
        return x.referenceCelsius < y.referenceCelsius;
    });
    return recorded;
}

QString fixed(double value, int decimals)
{
    // Works although fixedText is defined further down, because the header declares it.
    return fixedText(value, decimals);
}

QString exponent(double value)
{
    // Precision 6 with 'E' gives six digits after the point, seven significant in all:
    // 0.0039100123 becomes "3.910012E-03".
    return QString::number(value, 'E', 6);
}

} // namespace

// Looks for any character that is not '-', '.' or '0'; finding one means the value is not zero at
// this precision, and the text is kept. Otherwise the minus is dropped: -0.0004 with 3 decimals
// gives "-0.000", returned as "0.000".
QString fixedText(double value, int decimals)
{
    const QString text = QString::number(value, 'f', decimals);
    for (QChar c : text) {
        if (c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('0'))
            return text;
    }
    return text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
}

std::vector<Cvd::Point> fitPoints(const QVector<CalPoint>& points)
{
    // In the order of Points, not sorted; reportLines relies on this order for its residual
    // column.
    std::vector<Cvd::Point> out;
    for (const CalPoint& point : points) {
        if (point.recorded)
            out.push_back({point.referenceCelsius, point.probeOhms});
    }
    return out;
}

QStringList coefficientTexts(const Cvd::Coefficients& k)
{
    // Order A, B, C, R0, with R0 in fixed form with 6 decimals.
    return {exponent(k.a), exponent(k.b), exponent(k.c), fixed(k.r0, 6)};
}

TableRows probeTable(const QVector<CalPoint>& points)
{
    const QVector<CalPoint> recorded = recordedByTemperature(points);
    TableRows table;
    for (const CalPoint& point : recorded) {
        // Once the table is full the loop only counts what it leaves out.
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
        // The temperature the instrument would show for this probe's ohms on Curve; the correction
        // is what must be added to it to reach the reference.
        const double shown = Cvd::temperature(curve, point.probeOhms);
        rows.append({shown, point.referenceCelsius - shown});
    }
    // QPair compares first then second, so rows sort by the computed temperature, and equal
    // temperatures by their correction.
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
    QStringList lines;
    lines << QStringLiteral("Probe calibration report") << QString();
    lines << QStringLiteral("Printed: %1").arg(header.when);
    lines << QStringLiteral("Instrument: %1")
                 .arg(header.instrument.isEmpty() ? QStringLiteral("(not identified)")
                                                  : header.instrument);
    const Cvd::Coefficients& r = header.reference;
    lines << QStringLiteral("Reference: %1, serial %2, channel %3")
                 .arg(header.referenceName, header.referenceSerial,
                      QString(header.referenceChannel));
    lines << QStringLiteral("  R0 %1  A %2  B %3  C %4")
                 .arg(fixed(r.r0, 6), exponent(r.a), exponent(r.b), exponent(r.c));
    lines << QStringLiteral("Probe under test: serial %1").arg(header.probeSerial);
    lines << QStringLiteral("Stability: window %1 s, standard deviation %2 mK, drift %3 mK/min")
                 .arg(header.windowSeconds)
                 .arg(header.sdLimitMk)
                 .arg(header.driftLimitMk);
    lines << QString();
    lines << QStringLiteral(
        "Set C     Reference C   sd mK   Probe ohms   sd mohm  Pairs  Residual mK");
    const std::vector<double> residuals =
        fit.ok ? Cvd::residualsMk(fit.coefficients, fitPoints(points)) : std::vector<double>();
    std::size_t r_i = 0;
    for (const CalPoint& point : points) {
        if (!point.recorded) {
            // Set point padded to width 8, the same as the first column of a recorded row.
            lines << QStringLiteral("%1  (not recorded)").arg(fixed(point.setPoint, 3), 8);
            continue;
        }
        const QString residual =
            r_i < residuals.size() ? fixed(residuals[r_i], 2) : QStringLiteral("-");
        ++r_i;
        // A positive width pads on the left, so each value is right-aligned under its heading; the
        // sds are multiplied by 1000 to show mK and milliohm.
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                     .arg(fixed(point.setPoint, 3), 8)
                     .arg(fixed(point.referenceCelsius, 4), 12)
                     .arg(fixed(point.referenceSd * 1000, 2), 6)
                     .arg(fixed(point.probeOhms, 5), 11)
                     .arg(fixed(point.probeSd * 1000, 3), 8)
                     .arg(point.pairs, 5)
                     .arg(residual, 11);
    }
    lines << QString();
    // Without a fit the report ends with the reason, so no coefficients or residual summary are
    // printed.
    if (!fit.ok) {
        lines << QStringLiteral("No fit: %1").arg(QString::fromStdString(fit.error));
        return lines;
    }
    const Cvd::Coefficients& k = fit.coefficients;
    // Marks a coefficient the fit did not set itself.
    auto mark = [](bool fitted) { return fitted ? QString() : QStringLiteral(" (nominal)"); };
    lines << QStringLiteral("Fitted coefficients:");
    lines << QStringLiteral("  R0 %1").arg(fixed(k.r0, 6));
    lines << QStringLiteral("  A  %1%2").arg(exponent(k.a), mark(fit.fittedA));
    lines << QStringLiteral("  B  %1%2").arg(exponent(k.b), mark(fit.fittedB));
    lines << QStringLiteral("  C  %1%2").arg(exponent(k.c), mark(fit.fittedC));
    // Summarised from the same residuals shown in the table above.
    const Cvd::ResidualSummary s = Cvd::summarise(residuals);
    lines << QStringLiteral("Residuals: RMS %1 mK, max %2 mK")
                 .arg(fixed(s.rmsMk, 2), fixed(s.maxMk, 2));
    return lines;
}

} // namespace CalResults
