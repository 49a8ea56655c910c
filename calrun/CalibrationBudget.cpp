/*
 * Builds a run's results in one pass: computeResults fits the probe (Callendar-Van Dusen here,
 * ITS-90 through ProbeIts90), gives each point its own budget, then derives the fit's leverage,
 * the curve's uncertainty and the tolerance class from them. Leverage is the state shared by the
 * last two steps: it holds h(t), the validity range and, for ITS-90 with an Rtpw from a water
 * point, the extra term that point carries into the curve. The order matters: leverage reads the
 * point budgets, and conformity reads the curve uncertainty already stored in the results. No
 * stage throws; each carries ok and an error in words that later stages pass on.
 */
#include "CalibrationBudget.h"

#include "ProbeIts90Fit.h"
#include "ReferenceCurve.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// NaN marks a value that is not known; callers test it with std::isfinite or std::isnan, never by
// comparing.
const double kNan = std::numeric_limits<double>::quiet_NaN();
// The standard values of R0 a nominal curve is stated for, and how close the
// fitted R0 must be to one.
constexpr double kStandardR0[] = {100.0, 500.0, 1000.0};
// A fitted R0 of 99.5 Ω is within 1 % of 100 (|99.5 − 100| = 0.5 ≤ 1), so it is judged against the
// Pt100 curve; 495 Ω is within 5 of 500, so Pt500.
constexpr double kStandardR0Fraction = 0.01;

// Shorthand for CalResults::fixedText, used for every number put into words below.
QString fixed(double value, int decimals)
{
    return CalResults::fixedText(value, decimals);
}

// One step of the instrument's ohms: as entered, else from the resolution
// the run was made at; NaN when neither says.
double resolutionStep(const RunSetup& setup)
{
    // An entered step takes precedence over the run's resolution. Only the exact texts "low" and
    // "high" are known; any other resolution with no entered step gives NaN, and pointUncertainty
    // then refuses the point.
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
    // Without an ITS-90 reference, the slope of the reference's own CVD curve is inverted: K/ohm =
    // 1 / (dR/dt).
    if (!setup.its90)
        return 1.0 / Cvd::slope(setup.reference, celsius);
    // One-sided, so that the step never crosses the triple point of water
    // (where the reference function changes).
    const double h = celsius >= Its90::kWaterTriplePoint ? 1e-3 : -1e-3;
    // A difference over 1 mK taken on one side. At 0 °C, which is below the triple point, h =
    // −0.001, so r1 is taken at −0.001 °C and dt/dR = −0.001 / (r1 − r0), which is positive
    // because the resistance falls.
    const double r0 = Its90::resistanceAt(*setup.its90, celsius);
    const double r1 = Its90::resistanceAt(*setup.its90, celsius + h);
    return h / (r1 - r0);
}

// dt/dR of the probe at the point (K/ohm): the nominal curve's shape scaled
// to the probe's ohms there, so that the budget is the same whatever fit is
// made later.
double probeKPerOhm(const CalPoint& point)
{
    // If the probe reads twice the nominal curve's ohms at t, its K/ohm is half the nominal
    // curve's 1/slope. Only the probe's ohms enter, never its fit.
    const Cvd::Coefficients nominal = Cvd::nominal();
    const double t = point.referenceCelsius;
    return Cvd::resistance(nominal, t) / (point.probeOhms * Cvd::slope(nominal, t));
}

// The components every point shares (certificate, drift, reference
// function), k = 1 in kelvin.
double commonStandardK(const RunSetup& setup)
{
    const BudgetInputs& b = setup.budget;
    // For example, a certificate U of 20 mK at k = 2 gives 10 mK, and a drift of 5.196 mK (a
    // rectangular bound, divided by √3) gives 3 mK; √(100 + 9) ≈ 10.44 mK, returned as 0.01044 K.
    const double certificate = b.certificateUMk / b.certificateK;
    const double drift = b.driftMk / std::sqrt(3.0);
    // The reference-function term counts only with an ITS-90 reference; a CVD reference adds
    // nothing here.
    const double function = setup.its90 ? b.referenceFunctionMk : 0.0;
    return std::sqrt(certificate * certificate + drift * drift + function * function) / 1000.0;
}

QString dofWords(int dof)
{
    // A count of 1 gives "1 degree of freedom"; every other count, 0 included, gives "N degrees of
    // freedom".
    return QStringLiteral("%1 degree%2 of freedom").arg(dof).arg(dof == 1 ? "" : "s");
}

// ---- The fit ----

void fitCvd(RunResults& r)
{
    // Copies the fit's outcome into the run. The per-point fits and the lines are built even when
    // the fit failed, from the same points.
    r.cvdFit = CalResults::fitRun(r.points);
    r.fitted = r.cvdFit.ok;
    r.fitError = QString::fromStdString(r.cvdFit.error);
    r.pointFits = CalResults::pointFits(r.points, r.cvdFit);
    r.fitLines = CalResults::fitLines(r.points, r.cvdFit);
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
    // from and to hold the validity range, from the coldest to the warmest fitted point; for
    // ITS-90 the range is widened to include the triple point.
    double from = 0.0;
    double to = 0.0;
    // Holds h(t): the squared curve uncertainty at a unit variance. It stays empty unless
    // leverage() succeeds, and curveStandardK calls it unchecked, so only a Leverage with ok may
    // reach that function.
    std::function<double(double)> at;
    // ITS-90 with Rtpw from a water point: the standard uncertainty (K) its
    // own independent components give the curve at t (through the W of every
    // fitted point), and what it is in words.
    std::function<double(double)> rtpwK;
    QString rtpwWords;
};

// How the probe's Rtpw, taken from the water point, carries that point's own
// independent uncertainty into the curve: Rtpw moves by its relative
// standard uncertainty, every fitted point's W with it, and the fit made
// again gives another temperature at the W the probe has at t (its user
// measuring its own Rtpw). Nil at the triple point of water.
void rtpwUncertainty(const RunResults& r, const std::vector<Its90::Point>& points, Leverage* l)
{
    // A negative index means no recorded water point supplies Rtpw, so rtpwK stays empty and no
    // term is added to the curve.
    const int water = ProbeIts90::waterPoint(r);
    if (water < 0) {
        l->rtpwWords = QStringLiteral("The entered Rtpw is taken as exact: its own uncertainty "
                                      "is not included.");
        return;
    }
    const PointUncertainty& u = r.pointUncertainties[water];
    if (!u.ok) {
        l->error =
            QStringLiteral("The point giving the probe's Rtpw has no budget: %1").arg(u.error);
        return;
    }
    const double common = commonStandardK(r.setup);
    // This is the point's own part: its combined uncertainty with the common part removed in
    // quadrature, clamped at zero. For example, a combined 12 mK and a common 10 mK give √(144 −
    // 100) ≈ 6.6 mK.
    const double ownK =
        std::sqrt(std::max(0.0, u.budget.combinedK * u.budget.combinedK - common * common));
    const double t = r.points[water].referenceCelsius;
    // Turns that temperature uncertainty into a relative one of Rtpw, using the reference
    // function's slope over its value at the water point's temperature.
    const double relative = ownK * Its90::referenceSlope(t) / Its90::referenceW(t);
    constexpr double kStep = 1e-6; // a relative change of Rtpw, for the derivative
    std::vector<Its90::Point> moved = points;
    for (Its90::Point& p : moved)
        p.w /= 1.0 + kStep;
    const Its90::Fit again = Its90::fit(r.setup.fitChoice.subRange, moved);
    if (!again.ok) {
        l->error = QString::fromStdString(again.error);
        return;
    }
    const Its90::Deviation before = r.its90Fit.deviation;
    const Its90::Deviation after = again.deviation;
    // The lambda keeps both deviations by value. It finds the W the original fit gives at t, reads
    // the temperature the moved fit gives at that W, and scales the shift from the 1e-6 step up to
    // the actual relative uncertainty.
    l->rtpwK = [before, after, relative](double celsius) {
        const double w = Its90::ratio(before, celsius);
        return std::fabs(Its90::temperature(after, w) - celsius) / kStep * relative;
    };
    // The %3 and %4 placeholders stay open here; leverage() fills them once the range, and so its
    // far end, is known.
    l->rtpwWords = QStringLiteral("The probe's Rtpw from point %1 carries its own independent "
                                  "uncertainty, %2 mK (k = 1), through the fit: %3 mK (k = 1) "
                                  "at %4 °C, nil at the triple point of water")
                       .arg(r.points[water].number)
                       .arg(fixed(ownK * 1000, 3));
}

Leverage leverage(const RunResults& r)
{
    Leverage l;
    // Both branches fill the same fields; they differ only in where the covariance and the
    // validity range come from.
    if (r.setup.fitChoice.kind == ProbeFitChoice::Kind::Cvd) {
        Uncertainty::Curve c = Uncertainty::curve(r.cvdFit, CalResults::fitPoints(r.points));
        if (!c.ok) {
            l.error = QString::fromStdString(c.error);
            return l;
        }
        l.residualSdK = c.residualSdK;
        l.degreesOfFreedom = c.degreesOfFreedom;
        // Counts the points the CVD fit marked as used.
        l.pointsUsed = int(std::count(r.cvdFit.used.begin(), r.cvdFit.used.end(), true));
        l.from = r.cvdFit.coldest;
        l.to = r.cvdFit.warmest;
        // With the variance forced to 1, the squared curve uncertainty is the leverage alone;
        // curveStandardK later multiplies it by the scatter it chooses.
        c.varianceK2 = 1.0;
        l.at = [c](double t) { return std::pow(Uncertainty::curveStandardK(c, t), 2); };
    } else {
        Uncertainty::Its90Curve c = Uncertainty::its90Curve(r.its90Fit, ProbeIts90::points(r));
        if (!c.ok) {
            l.error = QString::fromStdString(c.error);
            return l;
        }
        l.residualSdK = c.residualSdK;
        l.degreesOfFreedom = c.degreesOfFreedom;
        l.pointsUsed = r.its90Fit.pointsUsed;
        // The ITS-90 range starts at the triple point and widens to each fitted point, so it
        // includes the triple point even when no point was recorded there.
        l.from = l.to = Its90::kWaterTriplePoint;
        for (int i = 0; i < r.points.size(); ++i) {
            if (r.pointFits[i].fitted) {
                l.from = std::min(l.from, r.points[i].referenceCelsius);
                l.to = std::max(l.to, r.points[i].referenceCelsius);
            }
        }
        c.varianceK2 = 1.0;
        l.at = [c](double t) { return std::pow(Uncertainty::curveStandardK(c, t), 2); };
        rtpwUncertainty(r, ProbeIts90::points(r), &l);
        // Any error from the Rtpw term fails the whole leverage, leaving ok false.
        if (!l.error.isEmpty())
            return l;
        // Picks the end of the range farther from the triple point, where the words state the Rtpw
        // term; for example, a range of −40 to 150 °C gives 150.
        const double far = std::fabs(l.from - Its90::kWaterTriplePoint) >
                                   std::fabs(l.to - Its90::kWaterTriplePoint)
                               ? l.from
                               : l.to;
        if (l.rtpwK)
            l.rtpwWords = l.rtpwWords.arg(fixed(l.rtpwK(far) * 1000, 3), fixed(far, 3));
    }
    l.ok = true;
    return l;
}

// u(t), k = 1 in kelvin, as CurveUncertainty says.
double curveStandardK(const CurveUncertainty& c, const Leverage& l, double t)
{
    // Scatter is the larger of the points' own root mean square and the residual sd. With no
    // degrees of freedom the residual sd is NaN, and only the budgets count.
    const double scatter =
        std::isfinite(c.residualSdK) ? std::max(c.randomK, c.residualSdK) : c.randomK;
    const double rtpw = l.rtpwK ? l.rtpwK(t) : 0.0;
    // For example, common 10 mK, h(t) 0.3, scatter 6 mK and no Rtpw term give √(100 + 0.3 × 36) ≈
    // 10.53 mK.
    return std::sqrt(c.commonK * c.commonK + l.at(t) * scatter * scatter + rtpw * rtpw);
}

CurveUncertainty curveUncertainty(const RunResults& r, const Leverage& l)
{
    CurveUncertainty c;
    // Three checks stop the function before any number is set: no fit, no leverage, or budget
    // inputs the set-up reports as unusable.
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
        // Sums the squares of each fitted point's own part (its combined uncertainty less the
        // common part, in quadrature), skipping points that have no budget.
        squares += std::max(0.0, u.budget.combinedK * u.budget.combinedK - c.commonK * c.commonK);
        ++budgets;
    }
    // Every point the fit used must have a budget, or the root mean square would rest on fewer
    // points than the fit did. The error names the first fitted point lacking one, by its set
    // point.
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
    // Samples 21 evenly spaced temperatures with both ends included (−50 to 150 °C gives steps of
    // 10 K), then adds each fitted point's own temperature. Sorting and merging values within 1e-9
    // drops the duplicates this creates.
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
        // U here is always 2u; it is never derived from effective degrees of freedom.
        p.coverageFactor = 2.0;
        p.expandedK = 2.0 * p.standardK;
        // largestUK starts at 0, so it is the largest U over these sampled temperatures only.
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
    if (!l.rtpwWords.isEmpty())
        c.words << l.rtpwWords;
    c.ok = true;
    return c;
}

// ---- Conformity ----

struct ToleranceClass {
    const char* name;
    double constantK;
    double perKelvin;
};
// The classes are ordered tightest first, and the index into this array is the class; 4, one past
// C, means none. For example, class A's tolerance at 100 °C is 0.15 + 0.002 × 100 = 0.35 K.
constexpr ToleranceClass kClasses[] = {
    {"AA", 0.1, 0.0017}, {"A", 0.15, 0.002}, {"B", 0.3, 0.005}, {"C", 0.6, 0.01}};

Conformity conformity(const RunResults& r, const Leverage& l)
{
    Conformity c;
    // nominalR0 starts as NaN so the test below can tell whether any standard value matched.
    c.nominalR0 = kNan; // none until a standard value is found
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
    for (double standard : kStandardR0) {
        // The 1 % windows around 100, 500 and 1000 Ω do not overlap, so at most one standard can
        // match.
        if (std::fabs(r0 - standard) <= kStandardR0Fraction * standard)
            c.nominalR0 = standard;
    }
    if (std::isnan(c.nominalR0)) {
        c.words = QStringLiteral("Conformity to a tolerance class: not stated: R0 %1 Ω is no "
                                 "standard value (100, 500 or 1000 Ω within 1 %).")
                      .arg(fixed(r0, 4));
        return c;
    }
    // Reads the curve already stored in r, so r.curve must be set before this function is called.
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
    // Checks at whole-kelvin steps from the start of the range, plus its end; −20.5 to 2 °C checks
    // −20.5, −19.5, …, 1.5 and 2.
    for (double t = c.fromCelsius; t < c.toCelsius; t += 1.0)
        at.push_back(t);
    at.push_back(c.toCelsius);
    // The class each temperature needs, and where the tightest one fails.
    // |d(t)| + U(t) at each temperature; the class each needs.
    auto tolerance = [](int k, double t) {
        return kClasses[k].constantK + kClasses[k].perKelvin * std::fabs(t);
    };
    std::vector<double> sums;
    int worst = 0; // index into kClasses; 4: none
    double worstAt = c.fromCelsius;
    double worstSum = 0.0;
    for (double t : at) {
        // The deviation in kelvin: the fitted curve's resistance at t, read back as a temperature
        // on the nominal curve scaled to the standard R0.
        const double deviation =
            Cvd::temperature(nominal, Cvd::resistance(r.cvdFit.coefficients, t)) - t;
        const double sum = std::fabs(deviation) + 2.0 * curveStandardK(r.curve, l, t);
        sums.push_back(sum);
        int need = 0;
        // need climbs from AA until the sum fits a class; a NaN sum fails every test and ends at
        // 4, meaning none.
        while (need < 4 && !(sum <= tolerance(need, t)))
            ++need;
        // Tracks the temperature that needs the loosest class; among equal needs, the one with the
        // largest sum.
        if (need > worst || (need == worst && sum > worstSum)) {
            worstAt = t;
            worstSum = sum;
        }
        worst = std::max(worst, need);
    }
    // For a class: where the sum comes nearest its tolerance.
    double share = 0.0;
    // When some class is met, the reported point is replaced by where sum over that class's
    // tolerance is largest; when none is met, the earlier choice stands.
    for (std::size_t i = 0; i < at.size() && worst < 4; ++i) {
        if (sums[i] / tolerance(worst, at[i]) > share) {
            share = sums[i] / tolerance(worst, at[i]);
            worstAt = at[i];
            worstSum = sums[i];
        }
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
                             "nominal Pt%5 curve plus U (k = 2), checked at 1 K steps, lies "
                             "within the tolerance; nearest it at %6 °C: %7 K of %8 K.")
                  .arg(c.toleranceClass)
                  .arg(k.constantK)
                  .arg(k.perKelvin)
                  .arg(range)
                  .arg(c.nominalR0)
                  .arg(fixed(worstAt, 1), fixed(worstSum, 4), fixed(tolerance(worst, worstAt), 4));
    return c;
}

} // namespace

PointUncertainty pointUncertainty(const RunSetup& setup, const CalPoint& point)
{
    PointUncertainty u;
    // The checks stop at the first failure, in this order: not recorded, unusable budget inputs,
    // unknown resolution step. Each returns ok false with its reason.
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
    // Relabels the component by its exact name, so the table shows that the span was estimated
    // rather than recorded.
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
    // Only the fit choice selects the fitter; ProbeIts90::fit works on r in place.
    if (setup.fitChoice.kind == ProbeFitChoice::Kind::Cvd)
        fitCvd(r);
    else
        ProbeIts90::fit(r);
    for (const CalPoint& p : points)
        r.pointUncertainties.append(pointUncertainty(setup, p));
    // Without a fit, the default Leverage (ok false) is passed on, and curveUncertainty reports
    // the fit error first.
    const Leverage l = r.fitted ? leverage(r) : Leverage();
    r.curve = curveUncertainty(r, l);
    // conformity reads r.curve, so this call must come after the assignment above.
    r.conformity = conformity(r, l);
    return r;
}
