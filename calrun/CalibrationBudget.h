// Calibration run: what a laboratory signs. The uncertainty inputs entered
// for a run, the probe's fit (Callendar-Van Dusen, or an ITS-90 sub-range for
// a standard thermometer under test), each recorded point's uncertainty
// budget, the fitted curve's expanded uncertainty U(t) over its validity
// range, conformity to a tolerance class, and the results as CSV and JSON.
// The window, its certificate and morvane-cli calibrate all take them from
// computeResults(); nothing here knows a widget.
//
// Every standard uncertainty is k = 1 in kelvin; U is k = 2. The inputs
// (BudgetInputs, ProbeFitChoice) are the run set-up's.
#pragma once

#include "CalibrationResults.h"
#include "CalibrationRun.h"
#include "CvdCurve.h"
#include "Its90.h"
#include "Uncertainty.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <limits>

// One point's budget (the measurement's components, without the fit).
struct PointUncertainty {
    bool ok = false;
    QString error; // why there is none (not recorded, an input not usable)
    Uncertainty::Budget budget;
};

// The fitted curve's uncertainty: at t,
//   u(t)^2 = commonK^2 + h(t) * max(randomK^2, residualSdK^2)
// where commonK holds the components every point shares (certificate, drift,
// reference function), randomK the root mean square of the points'
// independent components (Type A of both channels, bath stability and
// uniformity, resolution, self-heating), h(t) the fit's leverage at t (from
// the fitted coefficients' covariance) and residualSdK the residual standard
// error (0 with no degrees of freedom). U(t) = 2 u(t). An ITS-90 fit whose
// Rtpw comes from a recorded water point adds, in quadrature, that point's
// own independent uncertainty carried through the fit (nil at 0.01 C; the
// words say how much); an entered Rtpw is taken as exact.
struct CurveUncertainty {
    bool ok = false;
    QString error;
    double commonK = 0.0;
    double randomK = 0.0;
    double residualSdK = 0.0; // NaN with no degrees of freedom
    int degreesOfFreedom = 0;
    int pointsUsed = 0;
    double fromCelsius = 0.0; // the validity range: coldest to warmest point used
    double toCelsius = 0.0;
    std::vector<Uncertainty::CurvePoint> overRange; // U(t) (k = 2), coldest first
    double largestUK = 0.0;                         // the largest U over the range
    QStringList words;                              // what the numbers are, in lines
};

// Conformity of a CVD-fitted probe to a tolerance class for industrial
// platinum thermometers (AA 0.1 + 0.0017|t|, A 0.15 + 0.002|t|, B 0.3 +
// 0.005|t|, C 0.6 + 0.01|t|, in K): the tightest class for which the fitted
// curve's deviation from the nominal curve plus U(t) lies within the class's
// tolerance over the whole validity range.
struct Conformity {
    QString toleranceClass; // "AA", "A", "B", "C"; empty: none (words say why)
    double fromCelsius = 0.0;
    double toCelsius = 0.0;
    double nominalR0 = 100.0;
    QString words;
};

// Everything a run's recorded points give.
struct RunResults {
    RunSetup setup;
    QVector<CalPoint> points;
    // Callendar-Van Dusen: the fit and its lines; ITS-90: the sub-range fit,
    // the probe's Rtpw and where it came from.
    Cvd::Fit cvdFit;
    Its90::Fit its90Fit;
    double probeRtpw = std::numeric_limits<double>::quiet_NaN();
    QString probeRtpwSource;
    bool fitted = false;
    QString fitError;
    QStringList fitLines;
    QVector<CalResults::PointFit> pointFits;      // one per point
    QVector<PointUncertainty> pointUncertainties; // one per point
    CurveUncertainty curve;
    Conformity conformity;
};

// The results of Points with Setup's budget inputs and fit choice.
RunResults computeResults(const RunSetup& setup, const QVector<CalPoint>& points);

// The budget of one recorded point with Setup's inputs (as the run file
// keeps it after the point): not ok, with the error in words, for a point
// not recorded or inputs that cannot make one.
PointUncertainty pointUncertainty(const RunSetup& setup, const CalPoint& point);

// The budget as lines of a table (component, value, distribution, divisor,
// sensitivity, contribution in mK, degrees of freedom; then combined,
// effective degrees of freedom, k and U).
QStringList budgetTableLines(const Uncertainty::Budget& budget);

// The results for a laboratory's own records: CSV (one file: the set-up, the
// points with U, the coefficients with their range, U(t), the budgets) and
// JSON (one object, numbers as numbers).
//
// CSV: full stops, each line's first field its section: "setup,<name>,
// <value>"; "fit,<name>,<value>..." (kind, sub-range, coefficient <name>
// <value>, range C <from> <to>, degrees of freedom, points used, residual sd
// mK, probe Rtpw ohm <value> <source>, error); "point,<number>,<set point
// C>,<reference C>,<probe ohm>,<residual mK>,<u mK>,<U mK>,<k>,<effective
// dof>"; the budget lines as the run file has them; "curve,<name>,<value>";
// "curve U,<t C>,<U mK>"; "conformity,<name>,<value>". Each table's first
// line names its columns; an empty field is no value, "inf" infinite dof.
//
// JSON (null for none, infinite degrees of freedom too):
//   {"fit": {"kind": "cvd"|"its90", "sub_range", "fitted", "error",
//            "coefficients": {"R0", "A", "B", "C"} or {"a8", "b8", ...},
//            "range": {"from", "to"}, "degrees_of_freedom", "points_used",
//            "residual_sd_mk", "probe_rtpw", "probe_rtpw_source"},
//    "inputs": {"certificate_U_mk", "certificate_k", "drift_mk",
//               "bath_uniformity_mk", "self_heating_mk",
//               "reference_function_mk", "resolution_step_ohm"},
//    "points": [{"number", "set_point", "recorded", "reference_c",
//                "probe_ohms", "residual_mk", "fitted", "u_mk", "U_mk", "k",
//                "effective_dof", "budget_error",
//                "budget": [{"component", "value", "unit", "distribution",
//                            "divisor", "sensitivity", "contribution_mk",
//                            "dof"}]}],
//    "curve": {"U_max_mk", "common_mk", "random_mk", "residual_sd_mk",
//              "degrees_of_freedom", "points_used", "from", "to", "k",
//              "error", "words": [...], "over_range": [{"t", "U_mk"}]},
//    "conformity": {"class", "from", "to", "nominal_r0", "words"}}
// Temperatures in degrees Celsius, uncertainties in mK (U at k = 2), a
// component's value in its unit ("K" or "ohm").
QString resultsCsv(const RunResults& results);
QJsonObject resultsJson(const RunResults& results);
