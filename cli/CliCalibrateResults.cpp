// The output of "calibrate": the run file, the fit, each point with its U and
// the curve's, all from the engine's computeResults as the window has them.
#include "CalibrationBudget.h"
#include "CalibrationResults.h"
#include "CliCalibrate.h"
#include "CliOutput.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

// A JSON number, or null for one that is not finite.
QJsonValue number(double value)
{
    // JSON has no NaN or infinity, so a reading or residual that is not finite is written as null
    // instead.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

// "r0" always comes first; a, b and c follow only where the CVD fit flags them as fitted. For
// example, fittedA and fittedB true with fittedC false gives ["r0","a","b"].
QJsonArray fittedNames(const Cvd::Fit& fit)
{
    QJsonArray names{QStringLiteral("r0")};
    if (fit.fittedA)
        names.append(QStringLiteral("a"));
    if (fit.fittedB)
        names.append(QStringLiteral("b"));
    if (fit.fittedC)
        names.append(QStringLiteral("c"));
    return names;
}

// The budget's figures of a point from the engine's JSON of it.
const QStringList kPointBudgetKeys{QStringLiteral("u_mk"), QStringLiteral("U_mk"),
                                   QStringLiteral("k"), QStringLiteral("effective_dof"),
                                   QStringLiteral("budget")};

// The number, set point, recorded and fitted keys are always present, and the five budget keys are
// copied from the engine's object for that point. After that, the point gets either the
// not-recorded form or its measured figures.
QJsonObject pointObject(const CalPoint& point, const CalResults::PointFit& f,
                        const QString& notRecorded, const QJsonObject& budget)
{
    QJsonObject o{{QStringLiteral("number"), point.number},
                  {QStringLiteral("set_point"), point.setPoint},
                  {QStringLiteral("recorded"), point.recorded},
                  {QStringLiteral("fitted"), f.fitted}};
    // null and no rows for a point not recorded.
    for (const QString& key : kPointBudgetKeys)
        o.insert(key, budget.value(key));
    // An unrecorded point gets nulls for its readings, the single flag "not recorded" and its
    // reason from notRecorded (empty when none is mapped). It returns before the recorded-only
    // keys (pairs, the standard deviations) are added.
    if (!point.recorded) {
        o.insert(QStringLiteral("reference"), QJsonValue());
        o.insert(QStringLiteral("probe_ohms"), QJsonValue());
        o.insert(QStringLiteral("residual_mk"), QJsonValue());
        o.insert(QStringLiteral("flags"), QJsonArray{QStringLiteral("not recorded")});
        o.insert(QStringLiteral("reason"), notRecorded);
        return o;
    }
    o.insert(QStringLiteral("reference"), number(point.referenceCelsius));
    // The factor 1000 gives the mK the key names; for example, 0.0012 is written as 1.2.
    o.insert(QStringLiteral("reference_sd_mk"), number(point.referenceSd * 1000));
    o.insert(QStringLiteral("probe_ohms"), number(point.probeOhms));
    o.insert(QStringLiteral("probe_sd_ohms"), number(point.probeSd));
    o.insert(QStringLiteral("pairs"), point.pairs);
    o.insert(QStringLiteral("residual_mk"), number(f.residualMk));
    o.insert(QStringLiteral("flags"), QJsonArray::fromStringList(point.flags));
    // A recorded point that the fit left out gets its leftOut text under "reason", the same key an
    // unrecorded point uses.
    if (!f.leftOut.isEmpty())
        o.insert(QStringLiteral("reason"), f.leftOut);
    // budget_error is copied only when the engine's point object holds it as something other than
    // null.
    if (!budget.value(QStringLiteral("budget_error")).isNull())
        o.insert(QStringLiteral("budget_error"), budget.value(QStringLiteral("budget_error")));
    return o;
}

// The fitted coefficients as the output has always named them: r0, a, b, c
// for CVD (those fitted in "fitted"); for an ITS-90 sub-range its own names
// (a8, b8) and the probe's Rtpw.
void insertFit(QJsonObject& o, const RunResults& r, const QJsonObject& fit)
{
    // Without a fit, every fit key is still written (nulls and an empty "fitted" array), so the
    // object's shape does not depend on success; fit_error says why there is no fit.
    if (!r.fitted) {
        o.insert(QStringLiteral("coefficients"), QJsonValue());
        o.insert(QStringLiteral("fitted"), QJsonArray());
        o.insert(QStringLiteral("dof"), QJsonValue());
        o.insert(QStringLiteral("range"), QJsonValue());
        o.insert(QStringLiteral("fit_error"), r.fitError);
        return;
    }
    const QJsonObject range = fit.value(QStringLiteral("range")).toObject();
    // For CVD, all four coefficients are written whether or not they were fitted; "fitted" says
    // which ones were. The range is the fit's coldest and warmest point.
    if (r.setup.fitChoice.kind == ProbeFitChoice::Kind::Cvd) {
        const Cvd::Coefficients& k = r.cvdFit.coefficients;
        o.insert(QStringLiteral("coefficients"), QJsonObject{{QStringLiteral("r0"), k.r0},
                                                             {QStringLiteral("a"), k.a},
                                                             {QStringLiteral("b"), k.b},
                                                             {QStringLiteral("c"), k.c}});
        o.insert(QStringLiteral("fitted"), fittedNames(r.cvdFit));
        o.insert(QStringLiteral("dof"), r.cvdFit.degreesOfFreedom);
        o.insert(QStringLiteral("range"), QJsonArray{r.cvdFit.coldest, r.cvdFit.warmest});
        return;
    }
    // For ITS-90, the coefficient names and values come from the engine's "fit" object, copied in
    // QJsonObject's sorted key order. The same keys make up "fitted"; "rtpw" is added to the
    // coefficients only, not to "fitted".
    const QJsonObject k = fit.value(QStringLiteral("coefficients")).toObject();
    QJsonObject coefficients{{QStringLiteral("rtpw"), number(r.probeRtpw)}};
    QJsonArray names;
    for (auto it = k.begin(); it != k.end(); ++it) {
        coefficients.insert(it.key(), it.value());
        names.append(it.key());
    }
    o.insert(QStringLiteral("coefficients"), coefficients);
    o.insert(QStringLiteral("fitted"), names);
    o.insert(QStringLiteral("dof"), r.its90Fit.degreesOfFreedom);
    o.insert(QStringLiteral("range"),
             QJsonArray{range.value(QStringLiteral("from")), range.value(QStringLiteral("to"))});
}

} // namespace

// Points are paired by index i with r.pointFits[i] and the engine's i-th point object.
// result.points must therefore be in the same order as the arrays computeResults produced from it.
QJsonObject calibrationJson(const CalibrateResult& result, const RunResults& r)
{
    const QJsonObject engine = resultsJson(r);
    const QJsonObject fit = engine.value(QStringLiteral("fit")).toObject();
    QJsonObject o;
    insertFit(o, r, fit);
    const QJsonArray budgets = engine.value(QStringLiteral("points")).toArray();
    QJsonArray points;
    for (int i = 0; i < result.points.size(); ++i) {
        const CalPoint& p = result.points[i];
        points.append(pointObject(p, r.pointFits[i], result.notRecorded.value(p.number),
                                  budgets.at(i).toObject()));
    }
    o.insert(QStringLiteral("points"), points);
    // The engine's whole fit object is also kept under "fit", next to the flattened
    // "coefficients", "fitted", "dof" and "range" that insertFit wrote.
    o.insert(QStringLiteral("run_file"), result.runFile);
    o.insert(QStringLiteral("fit"), fit);
    o.insert(QStringLiteral("budget_inputs"), engine.value(QStringLiteral("inputs")));
    o.insert(QStringLiteral("curve"), engine.value(QStringLiteral("curve")));
    o.insert(QStringLiteral("conformity"), engine.value(QStringLiteral("conformity")));
    return o;
}

QStringList calibrationLines(const CalibrateResult& result, const RunResults& r)
{
    // The text form is the run file, then the engine's fit lines as they are, then one line per
    // point in plan order.
    QStringList lines{QStringLiteral("Run file: %1").arg(result.runFile)};
    lines << r.fitLines;
    lines << QStringLiteral("Points (U: expanded uncertainty, k = 2 unless said):");
    for (int i = 0; i < result.points.size(); ++i) {
        const CalPoint& p = result.points[i];
        const QString head =
            QStringLiteral("  %1. %2 °C: ").arg(p.number).arg(CalResults::fixedText(p.setPoint, 3));
        if (!p.recorded) {
            lines << head + QStringLiteral("not recorded (%1)")
                                .arg(result.notRecorded.value(p.number));
            continue;
        }
        QString line = head + QStringLiteral("reference %1 °C, probe %2 Ω")
                                  .arg(CalResults::fixedText(p.referenceCelsius, 4),
                                       CalResults::fixedText(p.probeOhms, 5));
        const CalResults::PointFit& f = r.pointFits[i];
        // A residual that is not finite is left out of the line rather than printed.
        if (std::isfinite(f.residualMk))
            line += QStringLiteral(", residual %1 mK").arg(CalResults::fixedText(f.residualMk, 2));
        // value(i) rather than [i]: an index past the list's end yields a default-constructed
        // entry instead of an out-of-range access.
        const PointUncertainty& u = r.pointUncertainties.value(i);
        if (u.ok) {
            // expandedK times 1000 gives mK; for example, 0.0025 prints as "U 2.50 mK". k is named
            // only when it is not 2, as the heading line promises.
            line += QStringLiteral(", U %1 mK")
                        .arg(CalResults::fixedText(u.budget.expandedK * 1000, 2));
            if (u.budget.coverageFactor != 2.0)
                line += QStringLiteral(" (k = %1)").arg(u.budget.coverageFactor);
        } else {
            line += QStringLiteral(", no U (%1)").arg(u.error);
        }
        if (!f.fitted)
            line += QStringLiteral(", not fitted") +
                    (f.leftOut.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.leftOut));
        if (!p.flags.isEmpty())
            line += QStringLiteral(" [%1]").arg(p.flags.join(QStringLiteral(", ")));
        lines << line;
    }
    // A failed curve U is reported only when there is a fit. Without a fit the curve is not
    // mentioned, and conformity is printed only when it has words.
    if (r.curve.ok)
        lines << r.curve.words;
    else if (r.fitted)
        lines << QStringLiteral("No U(t) of the curve: %1").arg(r.curve.error);
    if (!r.conformity.words.isEmpty())
        lines << r.conformity.words;
    return lines;
}

bool printCalibration(const CalibrateResult& result, bool json)
{
    // computeResults runs once here, and the same RunResults feeds either form. The JSON and the
    // text therefore show the same figures, and the return value is r.fitted in both cases.
    const RunResults r = computeResults(result.setup, result.points);
    if (json) {
        cliOutJson(calibrationJson(result, r));
    } else {
        for (const QString& line : calibrationLines(result, r))
            cliOut(line);
    }
    return r.fitted;
}
