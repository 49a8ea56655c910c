// The results for a laboratory's own records, and the budget as a table.
//
// CSV: one file, full stops, every line's first field naming its section:
//   setup,<name>,<value>                     the run's set-up (started, instrument,
//                                            reference and its curve, probe) and the
//                                            budget's inputs
//   fit,<name>,<value>[,...]                 kind, sub-range, coefficient <name> <value>,
//                                            range C <from> <to>, degrees of freedom,
//                                            points used, residual sd mK, probe Rtpw ohm
//                                            <value> <source>, error
//   point,<number>,<set point C>,<reference C>,<probe ohm>,<residual mK>,<u mK>,<U mK>,<k>,
//         <effective dof>                    (a first such line names the columns)
//   budget,<number>,<component>,<value>,<unit>,<distribution>,<divisor>,<sensitivity>,
//          <contribution mK>,<dof>           as the run file has them, then
//   budget,<number>,combined,<u mK>,<effective dof>,<k>,<U mK>
//   curve,<name>,<value>                     U max mK, common mK, random mK, residual sd mK,
//                                            degrees of freedom, points used, from C, to C, k
//   curve U,<t C>,<U mK>                     U(t) over the validity range
//   conformity,<name>,<value>                class, from C, to C, words
// An empty field is no value; "inf" is infinite degrees of freedom.
//
// JSON: one object, numbers as numbers and null for none (infinite degrees of
// freedom too):
//   {"fit": {"kind": "cvd" | "its90", "sub_range": key | null,
//            "coefficients": {name: value, ...} (R0, A, B, C or as the sub-range names them),
//            "range": {"from": C, "to": C}, "degrees_of_freedom", "points_used",
//            "residual_sd_mk", "probe_rtpw", "probe_rtpw_source", "fitted", "error"},
//    "inputs": {"certificate_U_mk", "certificate_k", "drift_mk", "bath_uniformity_mk",
//               "self_heating_mk", "reference_function_mk", "resolution_step_ohm"},
//    "points": [{"number", "set_point", "reference_c", "probe_ohms", "residual_mk",
//                "fitted", "u_mk", "U_mk", "k", "effective_dof", "budget_error",
//                "budget": [{"component", "value", "unit", "distribution", "divisor",
//                            "sensitivity", "contribution_mk", "dof"}]}],
//    "curve": {"U_max_mk", "common_mk", "random_mk", "residual_sd_mk", "degrees_of_freedom",
//              "points_used", "from", "to", "k", "error", "words": [...],
//              "over_range": [{"t", "U_mk"}]},
//    "conformity": {"class", "from", "to", "nominal_r0", "words"}}
#include "CalibrationBudget.h"

#include "ReferenceCurve.h"
#include "RunFileBudget.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Gives empty text for NaN or an infinity, so the CSV field reads as no value; otherwise gives the
// fewest digits that read back as the same double, so 0.0039083 prints as 0.0039083 and not with
// padded zeros.
QString shortest(double value)
{
    return std::isfinite(value) ? QString::number(value, 'g', QLocale::FloatingPointShortest)
                                : QString();
}

// A non-finite value gives an empty field; a finite one gets runNumber's text with the given
// number of decimals.
QString fixedOrEmpty(double value, int decimals)
{
    return std::isfinite(value) ? runNumber(value, decimals) : QString();
}

// JSON has no NaN or infinity, so both become null; this is how infinite degrees of freedom and
// missing figures reach the JSON as null.
QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// An empty string means no text and becomes null rather than "".
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The kind comes from the set-up's fit choice, not from which fit succeeded, so a run whose ITS-90
// fit failed still reports "its90".
bool isIts90(const RunResults& r)
{
    return r.setup.fitChoice.kind == ProbeFitChoice::Kind::Its90;
}

// The fitted coefficients by name, in the order a certificate prints them.
QVector<QPair<QString, double>> coefficients(const RunResults& r)
{
    // An unfitted run gives an empty list: the CSV then has no coefficient lines and the JSON an
    // empty coefficients object.
    QVector<QPair<QString, double>> out;
    if (!r.fitted)
        return out;
    // A CVD fit always gives four entries, C included even when it is zero.
    if (!isIts90(r)) {
        const Cvd::Coefficients& k = r.cvdFit.coefficients;
        out = {{QStringLiteral("R0"), k.r0},
               {QStringLiteral("A"), k.a},
               {QStringLiteral("B"), k.b},
               {QStringLiteral("C"), k.c}};
        return out;
    }
    const Its90::Deviation& d = r.its90Fit.deviation;
    // The sub-range says how many of a to d it uses and what it calls them; a sub-range with a
    // coefficientCount of 2 yields only d.a and d.b, under that sub-range's own names.
    const Its90::SubRangeInfo& info = Its90::info(d.subRange);
    const double values[] = {d.a, d.b, d.c, d.d};
    for (int i = 0; i < info.coefficientCount; ++i)
        out.append({QLatin1String(info.coefficientNames[i]), values[i]});
    return out;
}

// NaN stands for no value here and becomes an empty CSV field or a JSON null; dof and used stay 0
// for an unfitted run.
struct FitFigures {
    double from = NAN;
    double to = NAN;
    int dof = 0;
    int used = 0;
    double residualSdMk = NAN;
};

FitFigures fitFigures(const RunResults& r)
{
    FitFigures f;
    if (!r.fitted)
        return f;
    double squares = 0.0;
    // Walks r.points but reads r.pointFits by the same index, so pointFits needs an entry for
    // every point; only points the fit used add to the count and to the sum of squared residuals.
    for (int i = 0; i < r.points.size(); ++i) {
        if (!r.pointFits[i].fitted)
            continue;
        ++f.used;
        squares += r.pointFits[i].residualMk * r.pointFits[i].residualMk;
    }
    f.dof = isIts90(r) ? r.its90Fit.degreesOfFreedom : r.cvdFit.degreesOfFreedom;
    // The range and residual sd come from the curve uncertainty when it was computed; failing
    // that, a CVD fit gives its coldest and warmest points as the range, and an ITS-90 fit leaves
    // the range NaN.
    if (r.curve.ok) {
        f.from = r.curve.fromCelsius;
        f.to = r.curve.toCelsius;
        f.residualSdMk = r.curve.residualSdK * 1000.0;
    } else if (!isIts90(r)) {
        f.from = r.cvdFit.coldest;
        f.to = r.cvdFit.warmest;
    }
    // Residual sd as the root of squared residuals over the fit's degrees of freedom: residuals of
    // 3 and 4 mK with dof 1 give sqrt(25 / 1) = 5 mK; with dof 0 it stays NaN, so there is no
    // division by zero.
    if (!r.curve.ok && f.dof > 0)
        f.residualSdMk = std::sqrt(squares / f.dof);
    return f;
}

// One list feeds both outputs, so the CSV setup lines and the JSON inputs keys, made by jsonKey,
// keep the same order and names.
QVector<QPair<QString, double>> inputs(const BudgetInputs& b)
{
    return {{QStringLiteral("certificate U mK"), b.certificateUMk},
            {QStringLiteral("certificate k"), b.certificateK},
            {QStringLiteral("drift mK"), b.driftMk},
            {QStringLiteral("bath uniformity mK"), b.bathUniformityMk},
            {QStringLiteral("self-heating mK"), b.selfHeatingMk},
            {QStringLiteral("reference function mK"), b.referenceFunctionMk},
            {QStringLiteral("resolution step ohm"), b.resolutionStepOhms}};
}

// Turns a display name into its JSON key: "self-heating mK" becomes "self_heating_mk" and
// "certificate U mK" becomes "certificate_U_mk", keeping the capital U that the JSON layout lists.
QString jsonKey(QString name)
{
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    name.replace(QStringLiteral("mK"), QStringLiteral("mk"));
    return name;
}

QString valueText(const Uncertainty::Component& c)
{
    // A component in K is shown in mK, its value times 1000; any other unit is taken as ohms and
    // shown to 6 significant digits.
    if (c.unit == "K")
        return runNumber(c.value * 1000.0, 4) + QStringLiteral(" mK");
    return QString::number(c.value, 'g', 6) + QStringLiteral(" Ω");
}

QString sensitivityText(const Uncertainty::Component& c)
{
    // A component in K has a sensitivity with no unit; an ohms component's sensitivity converts
    // ohms to kelvin and is shown in K/Ω to 4 decimals.
    if (c.unit == "K")
        return QString::number(c.sensitivity, 'g', 6);
    return QString::number(c.sensitivity, 'f', 4) + QStringLiteral(" K/Ω");
}

} // namespace

// The budget as fixed-width text lines: a header, one row per component, then the combined and
// expanded lines; a budget that failed gives a single line with its error.
QStringList budgetTableLines(const Uncertainty::Budget& budget)
{
    QStringList lines;
    if (!budget.ok) {
        lines << QStringLiteral("No budget: %1").arg(QString::fromStdString(budget.error));
        return lines;
    }
    // The starting width of 9 is the length of the header "Component", so the header always fits
    // its column.
    int width = 9; // the component's column: its longest name
    for (const Uncertainty::Component& c : budget.components)
        width = std::max(width, int(QString::fromStdString(c.name).size()));
    // In QString::arg a negative field width pads on the right and a positive one on the left, so
    // the name and distribution columns are left-aligned and the figures right-aligned; each
    // chained arg fills the lowest remaining placeholder, %1 first.
    auto row = [width](const QString& a, const QString& b, const QString& c, const QString& d,
                       const QString& e, const QString& f, const QString& g) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
            .arg(a, -width)
            .arg(b, 14)
            .arg(c, -12)
            .arg(d, 8)
            .arg(e, 14)
            .arg(f, 9)
            .arg(g, 6);
    };
    lines << row(QStringLiteral("Component"), QStringLiteral("Value"),
                 QStringLiteral("Distribution"), QStringLiteral("Divisor"),
                 QStringLiteral("Sensitivity"), QStringLiteral("u mK"), QStringLiteral("dof"));
    for (const Uncertainty::Component& c : budget.components)
        lines << row(QString::fromStdString(c.name), valueText(c), distributionText(c.distribution),
                     QString::number(c.divisor, 'f', 4), sensitivityText(c),
                     runNumber(c.contributionK * 1000.0, 4), dofText(c.degreesOfFreedom));
    // The budget's K figures are scaled to mK, and the degrees of freedom go through dofText,
    // which is also used for the component rows.
    lines << QStringLiteral("Combined standard uncertainty u = %1 mK (k = 1), effective degrees "
                            "of freedom %2")
                 .arg(runNumber(budget.combinedK * 1000.0, 4),
                      dofText(budget.effectiveDegreesOfFreedom));
    // The coverage factor uses shortest, so a k of 2 prints as "2" with no padded decimals.
    lines << QStringLiteral("Expanded uncertainty U = %1 mK (k = %2)")
                 .arg(runNumber(budget.expandedK * 1000.0, 4), shortest(budget.coverageFactor));
    return lines;
}

QString resultsCsv(const RunResults& r)
{
    QStringList lines;
    // Every field goes through csvField before the fields are joined with commas.
    auto add = [&lines](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        lines << quoted.join(QLatin1Char(','));
    };
    const RunSetup& s = r.setup;
    const QString section = QStringLiteral("setup");
    // A start time that is not valid leaves the field empty.
    add({section, QStringLiteral("started"),
         s.started.isValid() ? s.started.toString(Qt::ISODateWithMs) : QString()});
    add({section, QStringLiteral("model"), s.model});
    add({section, QStringLiteral("firmware"), s.firmware});
    add({section, QStringLiteral("instrument serial"), s.instrumentSerial});
    add({section, QStringLiteral("resolution"), s.resolution});
    add({section, QStringLiteral("reference name"), s.referenceName});
    add({section, QStringLiteral("reference serial"), s.referenceSerial});
    add({section, QStringLiteral("reference channel"), QString(s.referenceChannel)});
    // An ITS-90 reference is written as one text line; a CVD reference is written as its four
    // coefficients.
    if (s.its90) {
        add({section, QStringLiteral("reference ITS-90"), its90ReferenceText(*s.its90)});
    } else {
        add({section, QStringLiteral("reference R0"), shortest(s.reference.r0)});
        add({section, QStringLiteral("reference A"), shortest(s.reference.a)});
        add({section, QStringLiteral("reference B"), shortest(s.reference.b)});
        add({section, QStringLiteral("reference C"), shortest(s.reference.c)});
    }
    add({section, QStringLiteral("probe serial"), s.probeSerial});
    add({section, QStringLiteral("pairs"), QString::number(s.pairs)});
    add({section, QStringLiteral("probe fit"), s.fitChoice.text()});
    for (const auto& input : inputs(s.budget))
        add({section, input.first, shortest(input.second)});

    const FitFigures figures = fitFigures(r);
    // The kind line is always written; the sub-range line is written for ITS-90 only, and the
    // error line only when the fit failed.
    add({QStringLiteral("fit"), QStringLiteral("kind"),
         isIts90(r) ? QStringLiteral("its90") : QStringLiteral("cvd")});
    if (isIts90(r))
        add({QStringLiteral("fit"), QStringLiteral("sub-range"),
             QLatin1String(Its90::info(s.fitChoice.subRange).key)});
    if (!r.fitted)
        add({QStringLiteral("fit"), QStringLiteral("error"), r.fitError});
    for (const auto& k : coefficients(r))
        add({QStringLiteral("fit"), QStringLiteral("coefficient"), k.first, shortest(k.second)});
    // Range, degrees of freedom, points used and residual sd are written even when unfitted, as
    // empty fields, 0 and 0.
    add({QStringLiteral("fit"), QStringLiteral("range C"), fixedOrEmpty(figures.from, 3),
         fixedOrEmpty(figures.to, 3)});
    add({QStringLiteral("fit"), QStringLiteral("degrees of freedom"),
         QString::number(figures.dof)});
    add({QStringLiteral("fit"), QStringLiteral("points used"), QString::number(figures.used)});
    add({QStringLiteral("fit"), QStringLiteral("residual sd mK"),
         fixedOrEmpty(figures.residualSdMk, 4)});
    if (isIts90(r))
        add({QStringLiteral("fit"), QStringLiteral("probe Rtpw ohm"), shortest(r.probeRtpw),
             r.probeRtpwSource});

    // This header names the point columns and is written even when no point follows.
    add({QStringLiteral("point"), QStringLiteral("number"), QStringLiteral("set point C"),
         QStringLiteral("reference C"), QStringLiteral("probe ohm"), QStringLiteral("residual mK"),
         QStringLiteral("u mK"), QStringLiteral("U mK"), QStringLiteral("k"),
         QStringLiteral("effective dof")});
    // Points not recorded are left out of the CSV; the JSON keeps them, with "recorded" false.
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        if (!p.recorded)
            continue;
        // value(i) gives a default PointUncertainty when the list is shorter than points, and a
        // budget that is not ok leaves its four uncertainty fields empty.
        const PointUncertainty& u = r.pointUncertainties.value(i);
        const bool ok = u.ok;
        add({QStringLiteral("point"), QString::number(p.number), runNumber(p.setPoint, 3),
             runNumber(p.referenceCelsius, 6), runNumber(p.probeOhms, 6),
             fixedOrEmpty(r.pointFits.value(i).residualMk, 4),
             ok ? runNumber(u.budget.combinedK * 1000.0, 4) : QString(),
             ok ? runNumber(u.budget.expandedK * 1000.0, 4) : QString(),
             ok ? shortest(u.budget.coverageFactor) : QString(),
             ok ? dofText(u.budget.effectiveDegreesOfFreedom) : QString()});
    }
    add({QStringLiteral("budget"), QStringLiteral("point"), QStringLiteral("component"),
         QStringLiteral("value"), QStringLiteral("unit"), QStringLiteral("distribution"),
         QStringLiteral("divisor"), QStringLiteral("sensitivity"),
         QStringLiteral("contribution mK"), QStringLiteral("dof")});
    // budgetFileLines gives each budget's lines in the run file's format, so they are appended as
    // they stand and do not pass through add and csvField.
    for (int i = 0; i < r.points.size(); ++i) {
        const PointUncertainty& u = r.pointUncertainties.value(i);
        if (u.ok)
            lines << budgetFileLines(r.points[i].number, u.budget);
    }

    const CurveUncertainty& c = r.curve;
    const QString curve = QStringLiteral("curve");
    // A failed curve writes its error first and then every curve line with an empty value, so the
    // section's names stay the same either way.
    if (!c.ok)
        add({curve, QStringLiteral("error"), c.error});
    add({curve, QStringLiteral("U max mK"), c.ok ? runNumber(c.largestUK * 1000, 4) : QString()});
    add({curve, QStringLiteral("common mK"), c.ok ? runNumber(c.commonK * 1000, 4) : QString()});
    add({curve, QStringLiteral("random mK"), c.ok ? runNumber(c.randomK * 1000, 4) : QString()});
    add({curve, QStringLiteral("residual sd mK"),
         c.ok ? fixedOrEmpty(c.residualSdK * 1000, 4) : QString()});
    add({curve, QStringLiteral("degrees of freedom"),
         c.ok ? QString::number(c.degreesOfFreedom) : QString()});
    add({curve, QStringLiteral("points used"), c.ok ? QString::number(c.pointsUsed) : QString()});
    add({curve, QStringLiteral("from C"), c.ok ? runNumber(c.fromCelsius, 3) : QString()});
    add({curve, QStringLiteral("to C"), c.ok ? runNumber(c.toCelsius, 3) : QString()});
    // The coverage factor for the curve is written as 2 whether or not the curve was computed; the
    // JSON does the same.
    add({curve, QStringLiteral("k"), QStringLiteral("2")});
    for (const QString& w : c.words)
        add({curve, QStringLiteral("words"), w});
    // Column names for the U(t) lines, then one line per temperature in overRange.
    add({QStringLiteral("curve U"), QStringLiteral("t C"), QStringLiteral("U mK")});
    for (const Uncertainty::CurvePoint& p : c.overRange)
        add({QStringLiteral("curve U"), runNumber(p.celsius, 3), runNumber(p.expandedK * 1000, 4)});

    const Conformity& k = r.conformity;
    // An empty tolerance class means no conformity was stated, and the from and to fields are left
    // empty.
    const bool stated = !k.toleranceClass.isEmpty();
    add({QStringLiteral("conformity"), QStringLiteral("class"), k.toleranceClass});
    add({QStringLiteral("conformity"), QStringLiteral("from C"),
         stated ? runNumber(k.fromCelsius, 3) : QString()});
    add({QStringLiteral("conformity"), QStringLiteral("to C"),
         stated ? runNumber(k.toCelsius, 3) : QString()});
    add({QStringLiteral("conformity"), QStringLiteral("words"), k.words});
    // Lines are joined with CR LF, and one more CR LF ends the last line.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QJsonObject resultsJson(const RunResults& r)
{
    // Uses the same fit figures and coefficient list as the CSV, so both outputs agree on range,
    // dof and residual sd.
    const FitFigures figures = fitFigures(r);
    QJsonObject coefficientsObject;
    for (const auto& k : coefficients(r))
        coefficientsObject.insert(k.first, k.second);
    QJsonObject fit{
        {QStringLiteral("kind"), isIts90(r) ? QStringLiteral("its90") : QStringLiteral("cvd")},
        {QStringLiteral("sub_range"),
         isIts90(r) ? QJsonValue(QLatin1String(Its90::info(r.setup.fitChoice.subRange).key))
                    : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("fitted"), r.fitted},
        {QStringLiteral("error"), r.fitted ? QJsonValue(QJsonValue::Null) : QJsonValue(r.fitError)},
        {QStringLiteral("coefficients"), coefficientsObject},
        {QStringLiteral("range"), QJsonObject{{QStringLiteral("from"), number(figures.from)},
                                              {QStringLiteral("to"), number(figures.to)}}},
        {QStringLiteral("degrees_of_freedom"), r.fitted ? QJsonValue(figures.dof) : QJsonValue()},
        {QStringLiteral("points_used"), figures.used},
        {QStringLiteral("residual_sd_mk"), number(figures.residualSdMk)},
        {QStringLiteral("probe_rtpw"), number(r.probeRtpw)},
        {QStringLiteral("probe_rtpw_source"), textOrNull(r.probeRtpwSource)}};

    // The keys come from the CSV names through jsonKey, and non-finite inputs become null.
    QJsonObject inputsObject;
    for (const auto& input : inputs(r.setup.budget))
        inputsObject.insert(jsonKey(input.first), number(input.second));

    // Every point is included, recorded or not; an unrecorded point gets null for reference_c and
    // probe_ohms.
    QJsonArray points;
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        const PointUncertainty u = r.pointUncertainties.value(i);
        const bool ok = u.ok;
        QJsonArray budget;
        for (const Uncertainty::Component& c : u.budget.components) {
            // A budget that is not ok leaves the array empty, and its error goes into
            // budget_error.
            if (!ok)
                break;
            budget.append(
                QJsonObject{{QStringLiteral("component"), QString::fromStdString(c.name)},
                            {QStringLiteral("value"), c.value},
                            {QStringLiteral("unit"), QString::fromStdString(c.unit)},
                            {QStringLiteral("distribution"), distributionText(c.distribution)},
                            {QStringLiteral("divisor"), c.divisor},
                            {QStringLiteral("sensitivity"), c.sensitivity},
                            {QStringLiteral("contribution_mk"), c.contributionK * 1000.0},
                            {QStringLiteral("dof"), number(c.degreesOfFreedom)}});
        }
        // NaN is passed to number(), which turns it into null, so a point without a budget gets
        // null for u_mk, U_mk, k and effective_dof.
        const double nan = std::nan("");
        points.append(QJsonObject{
            {QStringLiteral("number"), p.number},
            {QStringLiteral("set_point"), p.setPoint},
            {QStringLiteral("recorded"), p.recorded},
            {QStringLiteral("reference_c"), p.recorded ? number(p.referenceCelsius) : QJsonValue()},
            {QStringLiteral("probe_ohms"), p.recorded ? number(p.probeOhms) : QJsonValue()},
            {QStringLiteral("residual_mk"), number(r.pointFits.value(i).residualMk)},
            {QStringLiteral("fitted"), r.pointFits.value(i).fitted},
            {QStringLiteral("u_mk"), number(ok ? u.budget.combinedK * 1000.0 : nan)},
            {QStringLiteral("U_mk"), number(ok ? u.budget.expandedK * 1000.0 : nan)},
            {QStringLiteral("k"), number(ok ? u.budget.coverageFactor : nan)},
            {QStringLiteral("effective_dof"),
             number(ok ? u.budget.effectiveDegreesOfFreedom : nan)},
            {QStringLiteral("budget_error"), ok ? QJsonValue() : QJsonValue(u.error)},
            {QStringLiteral("budget"), budget}});
    }

    const CurveUncertainty& c = r.curve;
    QJsonArray overRange;
    for (const Uncertainty::CurvePoint& p : c.overRange)
        overRange.append(QJsonObject{{QStringLiteral("t"), p.celsius},
                                     {QStringLiteral("U_mk"), number(p.expandedK * 1000.0)}});
    // A default QJsonValue is null, so every number in a failed curve becomes null, whether or not
    // it is finite.
    auto curveNumber = [&c](double v) { return c.ok ? number(v) : QJsonValue(); };
    const QJsonObject curve{
        {QStringLiteral("U_max_mk"), curveNumber(c.largestUK * 1000.0)},
        {QStringLiteral("common_mk"), curveNumber(c.commonK * 1000.0)},
        {QStringLiteral("random_mk"), curveNumber(c.randomK * 1000.0)},
        {QStringLiteral("residual_sd_mk"), curveNumber(c.residualSdK * 1000.0)},
        {QStringLiteral("degrees_of_freedom"),
         c.ok ? QJsonValue(c.degreesOfFreedom) : QJsonValue()},
        {QStringLiteral("points_used"), c.ok ? QJsonValue(c.pointsUsed) : QJsonValue()},
        {QStringLiteral("from"), curveNumber(c.fromCelsius)},
        {QStringLiteral("to"), curveNumber(c.toCelsius)},
        {QStringLiteral("k"), 2},
        {QStringLiteral("error"), c.ok ? QJsonValue() : QJsonValue(c.error)},
        {QStringLiteral("words"), QJsonArray::fromStringList(c.words)},
        {QStringLiteral("over_range"), overRange}};

    const Conformity& k = r.conformity;
    // As in the CSV, an empty class leaves from and to null; nominal_r0 is written either way, as
    // null when it is not finite.
    const bool stated = !k.toleranceClass.isEmpty();
    const QJsonObject conformity{
        {QStringLiteral("class"), textOrNull(k.toleranceClass)},
        {QStringLiteral("from"), stated ? QJsonValue(k.fromCelsius) : QJsonValue()},
        {QStringLiteral("to"), stated ? QJsonValue(k.toCelsius) : QJsonValue()},
        {QStringLiteral("nominal_r0"), number(k.nominalR0)},
        {QStringLiteral("words"), k.words}};

    // The top-level keys match the JSON layout at the head of the file.
    return QJsonObject{{QStringLiteral("fit"), fit},
                       {QStringLiteral("inputs"), inputsObject},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("curve"), curve},
                       {QStringLiteral("conformity"), conformity}};
}
