#include "CalibrationBudget.h"

#include "ReferenceCurve.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
// A recorded point this close to the triple point of water gives the
// probe's Rtpw when none is entered.
constexpr double kWaterPointK = 0.05;
// The standard values of R0 a nominal curve is stated for, and how close the
// fitted R0 must be to one.
constexpr double kStandardR0[] = {100.0, 500.0, 1000.0};
constexpr double kStandardR0Fraction = 0.01;

QString fixed(double value, int decimals)
{
    return CalResults::fixedText(value, decimals);
}

QString exponent(double value)
{
    return QString::number(value, 'E', 6);
}

// One step of the instrument's ohms: as entered, else from the resolution
// the run was made at; NaN when neither says.
double resolutionStep(const RunSetup& setup)
{
    if (std::isfinite(setup.budget.resolutionStepOhms))
        return setup.budget.resolutionStepOhms;
    if (setup.resolution == QLatin1String("low"))
        return 0.001;
    if (setup.resolution == QLatin1String("high"))
        return 0.0001;
    return kNan;
}

// dt/dR of the reference at Celsius (K/ohm), from its own curve.
double referenceKPerOhm(const RunSetup& setup, double celsius)
{
    if (!setup.its90)
        return 1.0 / Cvd::slope(setup.reference, celsius);
    // One-sided, so that the step never crosses the triple point of water
    // (where the reference function changes).
    const double h = celsius >= Its90::kWaterTriplePoint ? 1e-3 : -1e-3;
    const double r0 = Its90::resistanceAt(*setup.its90, celsius);
    const double r1 = Its90::resistanceAt(*setup.its90, celsius + h);
    return h / (r1 - r0);
}

// dt/dR of the probe at the point (K/ohm): the nominal curve's shape scaled
// to the probe's ohms there, so that the budget is the same whatever fit is
// made later.
double probeKPerOhm(const CalPoint& point)
{
    const Cvd::Coefficients nominal = Cvd::nominal();
    const double t = point.referenceCelsius;
    return Cvd::resistance(nominal, t) / (point.probeOhms * Cvd::slope(nominal, t));
}

// The components every point shares (certificate, drift, reference
// function), k = 1 in kelvin.
double commonStandardK(const RunSetup& setup)
{
    const BudgetInputs& b = setup.budget;
    const double certificate = b.certificateUMk / b.certificateK;
    const double drift = b.driftMk / std::sqrt(3.0);
    const double function = setup.its90 ? b.referenceFunctionMk : 0.0;
    return std::sqrt(certificate * certificate + drift * drift + function * function) / 1000.0;
}

QString dofWords(int dof)
{
    return QStringLiteral("%1 degree%2 of freedom").arg(dof).arg(dof == 1 ? "" : "s");
}

// ---- The fit ----

void fitCvd(RunResults& r)
{
    r.cvdFit = CalResults::fitRun(r.points);
    r.fitted = r.cvdFit.ok;
    r.fitError = QString::fromStdString(r.cvdFit.error);
    r.pointFits = CalResults::pointFits(r.points, r.cvdFit);
    r.fitLines = CalResults::fitLines(r.points, r.cvdFit);
}

// The probe's Rtpw: as entered, else from the recorded point nearest the
// triple point of water (within kWaterPointK of it).
void findRtpw(RunResults& r)
{
    const ProbeFitChoice& choice = r.setup.fitChoice;
    if (std::isfinite(choice.rtpw) && choice.rtpw > 0) {
        r.probeRtpw = choice.rtpw;
        r.probeRtpwSource = QStringLiteral("entered");
        return;
    }
    const CalPoint* nearest = nullptr;
    for (const CalPoint& p : r.points) {
        const double off = std::fabs(p.referenceCelsius - Its90::kWaterTriplePoint);
        if (p.recorded && off <= kWaterPointK &&
            (!nearest || off < std::fabs(nearest->referenceCelsius - Its90::kWaterTriplePoint)))
            nearest = &p;
    }
    if (!nearest)
        return;
    const double wr = Its90::referenceW(nearest->referenceCelsius);
    r.probeRtpw = nearest->probeOhms / wr;
    r.probeRtpwSource = QStringLiteral("from point %1 at %2 °C: its %3 Ω over Wr there (%4)")
                            .arg(nearest->number)
                            .arg(fixed(nearest->referenceCelsius, 4), fixed(nearest->probeOhms, 6),
                                 QString::number(wr, 'f', 8));
}

std::vector<Its90::Point> its90Points(const RunResults& r)
{
    std::vector<Its90::Point> out;
    for (const CalPoint& p : r.points) {
        if (p.inFit())
            out.push_back({p.referenceCelsius, p.probeOhms / r.probeRtpw});
    }
    return out;
}

void its90FitLines(RunResults& r)
{
    const Its90::SubRangeInfo& info = Its90::info(r.setup.fitChoice.subRange);
    QStringList& lines = r.fitLines;
    if (!r.fitted) {
        lines << QStringLiteral("No fit: %1").arg(r.fitError);
    } else {
        const Its90::Fit& fit = r.its90Fit;
        lines << QStringLiteral("Fitted: the ITS-90 deviation function of the sub-range %1 (%2)")
                     .arg(QLatin1String(info.name), QLatin1String(info.key));
        const double values[] = {fit.deviation.a, fit.deviation.b, fit.deviation.c,
                                 fit.deviation.d};
        for (int i = 0; i < info.coefficientCount; ++i)
            lines << QStringLiteral("  %1 %2")
                         .arg(QLatin1String(info.coefficientNames[i]), -3)
                         .arg(exponent(values[i]));
        lines << QStringLiteral("  Rtpw %1 Ω (%2)").arg(fixed(r.probeRtpw, 6), r.probeRtpwSource);
        double from = Its90::kWaterTriplePoint;
        double to = Its90::kWaterTriplePoint;
        std::vector<double> residuals;
        int input = 0;
        for (const CalPoint& p : r.points) {
            if (!p.inFit())
                continue;
            if (fit.used[std::size_t(input)]) {
                from = std::min(from, p.referenceCelsius);
                to = std::max(to, p.referenceCelsius);
                residuals.push_back(fit.residualsMk[std::size_t(input)]);
            }
            ++input;
        }
        lines << QStringLiteral("Valid from %1 °C to %2 °C: the fitted points' range with the "
                                "triple point of water")
                     .arg(fixed(from, 3), fixed(to, 3));
        lines << QStringLiteral("%1 point(s) fitted").arg(fit.pointsUsed);
        lines << dofWords(fit.degreesOfFreedom) +
                     (fit.degreesOfFreedom == 0
                          ? QStringLiteral(": the residuals cannot show the fit's quality")
                          : QString());
        const Cvd::ResidualSummary s = Cvd::summarise(residuals);
        lines << QStringLiteral("Residuals of the fitted points: RMS %1 mK, max %2 mK")
                     .arg(fixed(s.rmsMk, 2), fixed(s.maxMk, 2));
    }
    for (int i = 0; i < r.points.size(); ++i) {
        if (!r.pointFits[i].leftOut.isEmpty())
            lines << QStringLiteral("Left out: the point at %1 °C (%2)")
                         .arg(fixed(r.points[i].setPoint, 3), r.pointFits[i].leftOut);
    }
}

void fitIts90(RunResults& r)
{
    const Its90::SubRange range = r.setup.fitChoice.subRange;
    const Its90::SubRangeInfo& info = Its90::info(range);
    r.pointFits = QVector<CalResults::PointFit>(r.points.size());
    for (CalResults::PointFit& f : r.pointFits)
        f.residualMk = kNan;
    findRtpw(r);
    if (!std::isfinite(r.probeRtpw)) {
        r.fitError = QStringLiteral("the probe's resistance at the triple point of water (Rtpw) "
                                    "is not known: enter it, or record a point within %1 K of "
                                    "0.01 °C")
                         .arg(kWaterPointK);
    } else {
        r.its90Fit = Its90::fit(range, its90Points(r));
        r.fitted = r.its90Fit.ok;
        r.fitError = QString::fromStdString(r.its90Fit.error);
    }
    std::size_t input = 0;
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        CalResults::PointFit& f = r.pointFits[i];
        if (!p.recorded)
            continue;
        if (r.fitted)
            f.residualMk = (Its90::temperature(r.its90Fit.deviation, p.probeOhms / r.probeRtpw) -
                            p.referenceCelsius) *
                           1000.0;
        if (!p.included) {
            f.leftOut = p.flags.isEmpty()
                            ? QStringLiteral("not included")
                            : p.flags.join(QStringLiteral(", ")) + QStringLiteral("; not included");
            continue;
        }
        f.fitted = r.fitted && r.its90Fit.used[input];
        if (r.fitted && !f.fitted)
            f.leftOut =
                Its90::contains(range, p.referenceCelsius, Its90::kRangeMarginK)
                    ? QStringLiteral("at the triple point of water, where every term of "
                                     "the deviation function is nil")
                    : QStringLiteral("outside the sub-range %1").arg(QLatin1String(info.key));
        ++input;
    }
    its90FitLines(r);
}

// ---- The curve's uncertainty ----

// h(t): the fit's leverage at t (its coefficients' covariance propagated to
// t, for a unit variance of a point's temperature).
struct Leverage {
    bool ok = false;
    QString error;
    double residualSdK = kNan;
    int degreesOfFreedom = 0;
    int pointsUsed = 0;
    double from = 0.0;
    double to = 0.0;
    std::function<double(double)> at;
};

Leverage leverage(const RunResults& r)
{
    Leverage l;
    if (r.setup.fitChoice.kind == ProbeFitChoice::Kind::Cvd) {
        Uncertainty::Curve c = Uncertainty::curve(r.cvdFit, CalResults::fitPoints(r.points));
        if (!c.ok) {
            l.error = QString::fromStdString(c.error);
            return l;
        }
        l.residualSdK = c.residualSdK;
        l.degreesOfFreedom = c.degreesOfFreedom;
        l.pointsUsed = int(std::count(r.cvdFit.used.begin(), r.cvdFit.used.end(), true));
        l.from = r.cvdFit.coldest;
        l.to = r.cvdFit.warmest;
        c.varianceK2 = 1.0;
        l.at = [c](double t) { return std::pow(Uncertainty::curveStandardK(c, t), 2); };
    } else {
        Uncertainty::Its90Curve c = Uncertainty::its90Curve(r.its90Fit, its90Points(r));
        if (!c.ok) {
            l.error = QString::fromStdString(c.error);
            return l;
        }
        l.residualSdK = c.residualSdK;
        l.degreesOfFreedom = c.degreesOfFreedom;
        l.pointsUsed = r.its90Fit.pointsUsed;
        l.from = l.to = Its90::kWaterTriplePoint;
        for (int i = 0; i < r.points.size(); ++i) {
            if (r.pointFits[i].fitted) {
                l.from = std::min(l.from, r.points[i].referenceCelsius);
                l.to = std::max(l.to, r.points[i].referenceCelsius);
            }
        }
        c.varianceK2 = 1.0;
        l.at = [c](double t) { return std::pow(Uncertainty::curveStandardK(c, t), 2); };
    }
    l.ok = true;
    return l;
}

// u(t), k = 1 in kelvin, as CurveUncertainty says.
double curveStandardK(const CurveUncertainty& c, const Leverage& l, double t)
{
    const double scatter =
        std::isfinite(c.residualSdK) ? std::max(c.randomK, c.residualSdK) : c.randomK;
    return std::sqrt(c.commonK * c.commonK + l.at(t) * scatter * scatter);
}

CurveUncertainty curveUncertainty(const RunResults& r, const Leverage& l)
{
    CurveUncertainty c;
    if (!r.fitted) {
        c.error = QStringLiteral("No fit: %1").arg(r.fitError);
        return c;
    }
    if (!l.ok) {
        c.error = l.error;
        return c;
    }
    const QString problem = r.setup.budget.problem();
    if (!problem.isEmpty()) {
        c.error = problem;
        return c;
    }
    c.commonK = commonStandardK(r.setup);
    double squares = 0.0;
    int budgets = 0;
    for (int i = 0; i < r.points.size(); ++i) {
        const PointUncertainty& u = r.pointUncertainties[i];
        if (!r.pointFits[i].fitted || !u.ok)
            continue;
        squares += std::max(0.0, u.budget.combinedK * u.budget.combinedK - c.commonK * c.commonK);
        ++budgets;
    }
    if (budgets < l.pointsUsed) {
        c.error = QStringLiteral("A fitted point has no budget.");
        for (int i = 0; i < r.points.size(); ++i) {
            if (r.pointFits[i].fitted && !r.pointUncertainties[i].ok) {
                c.error = QStringLiteral("The point at %1 °C has no budget: %2")
                              .arg(fixed(r.points[i].setPoint, 3), r.pointUncertainties[i].error);
                break;
            }
        }
        return c;
    }
    c.randomK = std::sqrt(squares / budgets);
    c.residualSdK = l.residualSdK;
    c.degreesOfFreedom = l.degreesOfFreedom;
    c.pointsUsed = l.pointsUsed;
    c.fromCelsius = l.from;
    c.toCelsius = l.to;

    std::vector<double> at;
    for (int i = 0; i <= 20; ++i)
        at.push_back(l.from + (l.to - l.from) * i / 20.0);
    for (int i = 0; i < r.points.size(); ++i) {
        if (r.pointFits[i].fitted)
            at.push_back(r.points[i].referenceCelsius);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end(),
                         [](double x, double y) { return std::fabs(x - y) < 1e-9; }),
             at.end());
    for (double t : at) {
        Uncertainty::CurvePoint p;
        p.celsius = t;
        p.standardK = curveStandardK(c, l, t);
        p.coverageFactor = 2.0;
        p.expandedK = 2.0 * p.standardK;
        c.largestUK = std::max(c.largestUK, p.expandedK);
        c.overRange.push_back(p);
    }
    const bool residuals = std::isfinite(c.residualSdK);
    c.words << QStringLiteral("U(t) of the fitted curve, k = 2, from %1 °C to %2 °C (the "
                              "validity range): at most %3 mK")
                   .arg(fixed(c.fromCelsius, 3), fixed(c.toCelsius, 3),
                        fixed(c.largestUK * 1000, 2));
    c.words << QStringLiteral("%1 point(s) fitted, %2")
                   .arg(c.pointsUsed)
                   .arg(dofWords(c.degreesOfFreedom));
    c.words << QStringLiteral("u(t)² = common² + h(t) × scatter²; h(t) is the fit's leverage "
                              "at t from its coefficients' covariance (1 at a point that alone "
                              "fixes a coefficient)");
    c.words << QStringLiteral("Common to every point (certificate, drift%1): %2 mK (k = 1)")
                   .arg(r.setup.its90 ? QStringLiteral(", reference function") : QString(),
                        fixed(c.commonK * 1000, 3));
    c.words << QStringLiteral("Scatter: the larger of the points' own independent components "
                              "(root mean square %1 mK, k = 1) and the residual standard "
                              "error (%2)")
                   .arg(fixed(c.randomK * 1000, 3),
                        residuals ? fixed(c.residualSdK * 1000, 3) + QStringLiteral(" mK")
                                  : QStringLiteral("none: no degrees of freedom"));
    c.ok = true;
    return c;
}

// ---- Conformity ----

struct ToleranceClass {
    const char* name;
    double constantK;
    double perKelvin;
};
constexpr ToleranceClass kClasses[] = {
    {"AA", 0.1, 0.0017}, {"A", 0.15, 0.002}, {"B", 0.3, 0.005}, {"C", 0.6, 0.01}};

Conformity conformity(const RunResults& r, const Leverage& l)
{
    Conformity c;
    if (r.setup.fitChoice.kind == ProbeFitChoice::Kind::Its90) {
        c.words = QStringLiteral("Conformity to a tolerance class: not stated for a standard "
                                 "thermometer (ITS-90 fit).");
        return c;
    }
    if (!r.fitted) {
        c.words = QStringLiteral("Conformity to a tolerance class: not stated: no fit.");
        return c;
    }
    const double r0 = r.cvdFit.coefficients.r0;
    c.nominalR0 = kNan;
    for (double standard : kStandardR0) {
        if (std::fabs(r0 - standard) <= kStandardR0Fraction * standard)
            c.nominalR0 = standard;
    }
    if (std::isnan(c.nominalR0)) {
        c.words = QStringLiteral("Conformity to a tolerance class: not stated: R0 %1 Ω is no "
                                 "standard value (100, 500 or 1000 Ω within 1 %).")
                      .arg(fixed(r0, 4));
        return c;
    }
    if (!r.curve.ok) {
        c.words = QStringLiteral("Conformity to a tolerance class: not stated: the curve's "
                                 "uncertainty is not known (%1).")
                      .arg(r.curve.error);
        return c;
    }
    Cvd::Coefficients nominal = Cvd::nominal();
    nominal.r0 = c.nominalR0;
    c.fromCelsius = r.curve.fromCelsius;
    c.toCelsius = r.curve.toCelsius;
    std::vector<double> at;
    for (double t = c.fromCelsius; t < c.toCelsius; t += 1.0)
        at.push_back(t);
    at.push_back(c.toCelsius);
    // The class each temperature needs, and where the tightest one fails.
    int worst = 0; // index into kClasses; 4: none
    double worstAt = c.fromCelsius;
    double worstSum = 0.0;
    for (double t : at) {
        const double deviation =
            Cvd::temperature(nominal, Cvd::resistance(r.cvdFit.coefficients, t)) - t;
        const double sum = std::fabs(deviation) + 2.0 * curveStandardK(r.curve, l, t);
        int need = 0;
        while (need < 4 &&
               !(sum <= kClasses[need].constantK + kClasses[need].perKelvin * std::fabs(t)))
            ++need;
        if (need > worst || (need == worst && sum > worstSum)) {
            worstAt = t;
            worstSum = sum;
        }
        worst = std::max(worst, need);
    }
    const QString range =
        QStringLiteral("from %1 °C to %2 °C").arg(fixed(c.fromCelsius, 1), fixed(c.toCelsius, 1));
    if (worst == 4) {
        c.words = QStringLiteral("Conformity to a tolerance class: none: at %1 °C the deviation "
                                 "from the nominal Pt%2 curve plus U (k = 2) is %3 K, beyond "
                                 "class C's tolerance.")
                      .arg(fixed(worstAt, 1))
                      .arg(c.nominalR0)
                      .arg(fixed(worstSum, 4));
        return c;
    }
    const ToleranceClass& k = kClasses[worst];
    c.toleranceClass = QLatin1String(k.name);
    c.words = QStringLiteral("Conforms to class %1 (±(%2 + %3 |t|) K) %4: the deviation from the "
                             "nominal Pt%5 curve plus U (k = 2), checked at 1 K steps, is at "
                             "most %6 K (at %7 °C).")
                  .arg(c.toleranceClass)
                  .arg(k.constantK)
                  .arg(k.perKelvin)
                  .arg(range)
                  .arg(c.nominalR0)
                  .arg(fixed(worstSum, 4), fixed(worstAt, 1));
    return c;
}

} // namespace

PointUncertainty pointUncertainty(const RunSetup& setup, const CalPoint& point)
{
    PointUncertainty u;
    if (!point.recorded) {
        u.error = QStringLiteral("Not recorded.");
        return u;
    }
    const QString problem = setup.budget.problem();
    if (!problem.isEmpty()) {
        u.error = problem;
        return u;
    }
    const double step = resolutionStep(setup);
    if (!std::isfinite(step)) {
        u.error = QStringLiteral("The instrument's resolution step is not known: enter it.");
        return u;
    }
    const BudgetInputs& b = setup.budget;
    const bool spanKept = std::isfinite(point.referenceSpan);
    Uncertainty::PointInputs in;
    in.pairs = point.pairs;
    in.referenceSdK = point.referenceSd;
    in.probeSdOhms = point.probeSd;
    in.probeKPerOhm = probeKPerOhm(point);
    in.referenceKPerOhm = referenceKPerOhm(setup, point.referenceCelsius);
    in.certificateUK = b.certificateUMk / 1000.0;
    in.certificateK = b.certificateK;
    in.driftK = b.driftMk / 1000.0;
    // Half the reference's span over the recording; a file that did not keep
    // it: a span of twice the standard deviation.
    in.bathStabilityK = spanKept ? point.referenceSpan / 2.0 : point.referenceSd;
    in.bathUniformityK = b.bathUniformityMk / 1000.0;
    in.resolutionStepOhms = step;
    in.selfHeatingK = b.selfHeatingMk / 1000.0;
    in.referenceFunctionK = setup.its90 ? b.referenceFunctionMk / 1000.0 : -1.0;
    u.budget = Uncertainty::pointBudget(in);
    u.ok = u.budget.ok;
    u.error = QString::fromStdString(u.budget.error);
    if (u.ok && !spanKept) {
        for (Uncertainty::Component& c : u.budget.components) {
            if (c.name == "Bath stability")
                c.name = "Bath stability (span estimated as 2 sd: not recorded)";
        }
    }
    return u;
}

RunResults computeResults(const RunSetup& setup, const QVector<CalPoint>& points)
{
    RunResults r;
    r.setup = setup;
    r.points = points;
    if (setup.fitChoice.kind == ProbeFitChoice::Kind::Cvd)
        fitCvd(r);
    else
        fitIts90(r);
    for (const CalPoint& p : points)
        r.pointUncertainties.append(pointUncertainty(setup, p));
    const Leverage l = r.fitted ? leverage(r) : Leverage();
    r.curve = curveUncertainty(r, l);
    r.conformity = conformity(r, l);
    return r;
}
