// Calibration window: what a run's recorded points become. The points of the
// fit, the coefficients in the instrument's text form, the Probe page's table,
// the correction table and the lines of the printed report.
#pragma once

#include "CalibrationRun.h"
#include "CvdCurve.h"

#include <QPair>
#include <QStringList>
#include <QVector>

#include <vector>

namespace CalResults {

// Value with Decimals decimals; one that rounds to nothing shows no minus sign.
QString fixedText(double value, int decimals);

// The recorded points as (reference Celsius, probe ohms).
std::vector<Cvd::Point> fitPoints(const QVector<CalPoint>& points);

// A, B, C and Rt0 as the Coefficients page holds them: A, B and C in exponent
// form with seven significant digits ("3.910012E-03"), Rt0 with 6 decimals.
QStringList coefficientTexts(const Cvd::Coefficients& k);

// Rows for a ten-row table and how many recorded points were left out.
struct TableRows {
    QVector<QPair<QString, QString>> rows;
    int leftOut = 0;
};
constexpr int MaxTableRows = 10;
// The Probe page's table: probe ohms and reference Celsius, by temperature.
TableRows probeTable(const QVector<CalPoint>& points);
// The correction table: the probe's temperature as the instrument computes it
// with Curve, and the correction (reference minus that), by temperature.
TableRows correctionTable(const QVector<CalPoint>& points, const Cvd::Coefficients& curve);

// What the printed report shows besides the points.
struct ReportHeader {
    QString when;       // date and time of printing
    QString instrument; // the instrument's identity ("ID")
    QString referenceName;
    QString referenceSerial;
    QChar referenceChannel;
    Cvd::Coefficients reference;
    QString probeSerial;
    double windowSeconds = 300;
    double sdLimitMk = 10;
    double driftLimitMk = 10;
};
// The report's lines: title, header, points table, fit (or why there is none).
QStringList reportLines(const ReportHeader& header, const QVector<CalPoint>& points,
                        const Cvd::Fit& fit);

} // namespace CalResults
