// The output of "calibrate": the run file, the fit and each point.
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
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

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

QJsonObject pointObject(const CalPoint& point, const CalResults::PointFit& f,
                        const QString& notRecorded)
{
    QJsonObject o{{QStringLiteral("number"), point.number},
                  {QStringLiteral("set_point"), point.setPoint},
                  {QStringLiteral("recorded"), point.recorded},
                  {QStringLiteral("fitted"), f.fitted}};
    if (!point.recorded) {
        o.insert(QStringLiteral("reference"), QJsonValue());
        o.insert(QStringLiteral("probe_ohms"), QJsonValue());
        o.insert(QStringLiteral("residual_mk"), QJsonValue());
        o.insert(QStringLiteral("flags"), QJsonArray{QStringLiteral("not recorded")});
        o.insert(QStringLiteral("reason"), notRecorded);
        return o;
    }
    o.insert(QStringLiteral("reference"), number(point.referenceCelsius));
    o.insert(QStringLiteral("reference_sd_mk"), number(point.referenceSd * 1000));
    o.insert(QStringLiteral("probe_ohms"), number(point.probeOhms));
    o.insert(QStringLiteral("probe_sd_ohms"), number(point.probeSd));
    o.insert(QStringLiteral("pairs"), point.pairs);
    o.insert(QStringLiteral("residual_mk"), number(f.residualMk));
    o.insert(QStringLiteral("flags"), QJsonArray::fromStringList(point.flags));
    if (!f.leftOut.isEmpty())
        o.insert(QStringLiteral("reason"), f.leftOut);
    return o;
}

void printJson(const CalibrateResult& result, const Cvd::Fit& fit,
               const QVector<CalResults::PointFit>& fits)
{
    QJsonObject o;
    if (fit.ok) {
        const Cvd::Coefficients& k = fit.coefficients;
        o.insert(QStringLiteral("coefficients"), QJsonObject{{QStringLiteral("r0"), k.r0},
                                                             {QStringLiteral("a"), k.a},
                                                             {QStringLiteral("b"), k.b},
                                                             {QStringLiteral("c"), k.c}});
        o.insert(QStringLiteral("fitted"), fittedNames(fit));
        o.insert(QStringLiteral("dof"), fit.degreesOfFreedom);
        o.insert(QStringLiteral("range"), QJsonArray{fit.coldest, fit.warmest});
    } else {
        o.insert(QStringLiteral("coefficients"), QJsonValue());
        o.insert(QStringLiteral("fitted"), QJsonArray());
        o.insert(QStringLiteral("dof"), QJsonValue());
        o.insert(QStringLiteral("range"), QJsonValue());
        o.insert(QStringLiteral("fit_error"), QString::fromStdString(fit.error));
    }
    QJsonArray points;
    for (int i = 0; i < result.points.size(); ++i) {
        const CalPoint& p = result.points[i];
        points.append(pointObject(p, fits[i], result.notRecorded.value(p.number)));
    }
    o.insert(QStringLiteral("points"), points);
    o.insert(QStringLiteral("run_file"), result.runFile);
    cliOutJson(o);
}

void printText(const CalibrateResult& result, const Cvd::Fit& fit,
               const QVector<CalResults::PointFit>& fits)
{
    cliOut(QStringLiteral("Run file: %1").arg(result.runFile));
    for (const QString& line : CalResults::fitLines(result.points, fit))
        cliOut(line);
    cliOut(QStringLiteral("Points:"));
    for (int i = 0; i < result.points.size(); ++i) {
        const CalPoint& p = result.points[i];
        const QString head =
            QStringLiteral("  %1. %2 °C: ").arg(p.number).arg(CalResults::fixedText(p.setPoint, 3));
        if (!p.recorded) {
            cliOut(head +
                   QStringLiteral("not recorded (%1)").arg(result.notRecorded.value(p.number)));
            continue;
        }
        QString line = head + QStringLiteral("reference %1 °C, probe %2 Ω")
                                  .arg(CalResults::fixedText(p.referenceCelsius, 4),
                                       CalResults::fixedText(p.probeOhms, 5));
        const CalResults::PointFit& f = fits[i];
        if (std::isfinite(f.residualMk))
            line += QStringLiteral(", residual %1 mK").arg(CalResults::fixedText(f.residualMk, 2));
        if (!f.fitted)
            line += QStringLiteral(", not fitted") +
                    (f.leftOut.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.leftOut));
        if (!p.flags.isEmpty())
            line += QStringLiteral(" [%1]").arg(p.flags.join(QStringLiteral(", ")));
        cliOut(line);
    }
}

} // namespace

bool printCalibration(const CalibrateResult& result, bool json)
{
    const Cvd::Fit fit = CalResults::fitRun(result.points);
    const QVector<CalResults::PointFit> fits = CalResults::pointFits(result.points, fit);
    if (json)
        printJson(result, fit, fits);
    else
        printText(result, fit, fits);
    return fit.ok;
}
