// Calibration run: what a run's recorded points become. The points of the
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

// The points the fit is asked to use (recorded, and included: a marked point
// only when the user includes it) as (reference Celsius, probe ohms).
std::vector<Cvd::Point> fitPoints(const QVector<CalPoint>& points);
// The fit of those points.
Cvd::Fit fitRun(const QVector<CalPoint>& points);

// What a fit made of each point: whether it used it, its residual against
// the fitted curve (NaN without a fit or a recording) and, for a recorded
// point the fit did not use, why ("unstable, far from set point; not
// included").
struct PointFit {
    bool fitted = false;
    double residualMk = 0.0;
    QString leftOut;
};
QVector<PointFit> pointFits(const QVector<CalPoint>& points, const Cvd::Fit& fit);
// The residual as the table and the report show it: "(not fitted)" after
// the residual of a point the fit did not use; empty without one.
QString residualText(const PointFit& f);
// What a fit is, in lines: which coefficients were fitted and which are
// nominal, the coefficients, the validity range, the points used and left
// out, the degrees of freedom and the residuals.
QStringList fitLines(const QVector<CalPoint>& points, const Cvd::Fit& fit);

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
    QString when;    // date and time of printing
    QString runFile; // its name, or empty
    RunSetup setup;  // as the run used it
};
// The report's lines, for a fixed-pitch font: title, set-up (empty fields
// left out), points by temperature each with its times and marks, the fit
// (or why there is none).
QStringList reportLines(const ReportHeader& header, const QVector<CalPoint>& points,
                        const Cvd::Fit& fit);

} // namespace CalResults
