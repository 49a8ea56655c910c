/*
 * Builds uncertainty budgets in kelvin and carries the covariance of fitted curve coefficients
 * through to temperature. pointBudget turns the inputs into Component rows, adds their
 * contributions in quadrature, gets the effective degrees of freedom by Welch–Satterthwaite and a
 * coverage factor of 2 or from Student's t. curve and its90Curve first build a Jacobian in kelvin
 * per unit of each coefficient and pass its (J^T J)^-1 to setCovariance. They then pass the
 * residual or point variance to setVariance. curveStandardK and curveOverRange later read both
 * back through propagate.
 */
#include "Uncertainty.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Uncertainty {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

bool usable(double value)
{
    // Zero passes, so a component set to 0 adds nothing to the sums.
    return std::isfinite(value) && value >= 0.0;
}

Component row(const std::string& name, double value, const std::string& unit,
              Distribution distribution, double divisor, double sensitivity,
              double degreesOfFreedom = kInfinity)
{
    Component c;
    c.name = name;
    c.value = value;
    c.unit = unit;
    c.distribution = distribution;
    c.divisor = divisor;
    c.sensitivity = sensitivity;
    // Contribution in kelvin: a certificate 0.01 K at k = 2 gives 0.005 K; a rectangular
    // half-width 0.02 K over √3 gives 0.0115 K.
    c.contributionK = std::fabs(sensitivity) * value / divisor;
    c.degreesOfFreedom = degreesOfFreedom;
    return c;
}

// The regularised incomplete beta function I_x(a, b) by its continued
// fraction (modified Lentz), accurate to about 1e-14 for the a and b Student's
// t needs.
double continuedFraction(double x, double a, double b)
{
    // tiny stands in for a zero denominator so the Lentz recurrence never divides by zero.
    const double tiny = 1e-300;
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    // Each pass applies the even and the odd step of the fraction; the loop stops once a step
    // changes h by less than 1e-15, or after 500 passes.
    for (int m = 1; m <= 500; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-15)
            break;
    }
    return h;
}

double incompleteBeta(double x, double a, double b)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // front is x^a (1 - x)^b / B(a, b), formed from log-gammas so large a and b do not overflow.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    // Below (a + 1) / (a + b + 2) the fraction converges quickly as it stands; above, the symmetry
    // I_x(a, b) = 1 - I_(1-x)(b, a) is used instead.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * continuedFraction(x, a, b) / a;
    return 1.0 - front * continuedFraction(1.0 - x, b, a) / b;
}

// P(|T| <= t) for Student's t with nu degrees of freedom (normal when nu is
// infinite).
double coverage(double nu, double t)
{
    if (std::isinf(nu))
        return std::erf(t / std::sqrt(2.0));
    // For nu = 1 and t = 1: x = 0.5, I = 0.5, so the coverage is 0.5.
    return 1.0 - incompleteBeta(nu / (nu + t * t), 0.5 * nu, 0.5);
}

// The derivatives of the curve's resistance at Celsius with respect to R0,
// A, B and C (the first `parameters` of them), in ohms per unit of each.
Eigen::VectorXd resistanceGradient(const Cvd::Coefficients& k, int parameters, double celsius)
{
    const double t = celsius;
    // Order R0, A, B, C; only the first `parameters` entries are copied, so n = 2 gives the R0 and
    // A derivatives.
    const double all[4] = {Cvd::resistance(k, t) / k.r0, k.r0 * t, k.r0 * t * t,
                           k.r0 * Cvd::cTerm(t)};
    Eigen::VectorXd g(parameters);
    for (int j = 0; j < parameters; ++j)
        g(j) = all[j];
    return g;
}

// (J^T J)^-1 from the SVD of J with its columns scaled to unit length (the
// coefficients differ by many orders of magnitude); false when the columns
// are not independent.
bool normalInverse(const Eigen::MatrixXd& j, Eigen::MatrixXd* inverse)
{
    const Eigen::VectorXd scale = j.colwise().norm().transpose();
    // Fewer points than coefficients, or a column that is zero or not finite, leaves nothing to
    // invert.
    if (j.rows() < j.cols() || !(scale.array() > 0.0).all() || !scale.allFinite())
        return false;
    const Eigen::MatrixXd scaled = j * scale.cwiseInverse().asDiagonal();
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
    const Eigen::VectorXd s = svd.singularValues();
    // A smallest singular value under 1e-10 of the largest counts as dependent columns; the
    // negated test also rejects NaN.
    if (!(s(s.size() - 1) > 1e-10 * s(0)))
        return false;
    // With J D^-1 = U S V^T for the column scales D, (J^T J)^-1 = D^-1 V S^-2 V^T D^-1.
    const Eigen::MatrixXd v = svd.matrixV();
    *inverse = scale.cwiseInverse().asDiagonal() * v *
               s.array().square().inverse().matrix().asDiagonal() * v.transpose() *
               scale.cwiseInverse().asDiagonal();
    return inverse->allFinite();
}

void setCovariance(FitCovariance* r, const Eigen::MatrixXd& cov)
{
    r->parameters = static_cast<int>(cov.rows());
    // Stored in Eigen's column-major data order; propagate maps it back with the same layout.
    r->unscaledCovariance.assign(cov.data(), cov.data() + cov.size());
}

// varianceK2 from the residuals' sum of squares (K^2) or the points' own
// standard uncertainty, as FitCovariance says.
// `divisor` is the expected sum of squares per unit variance: the degrees of
// freedom for a least squares in one go.
void setVariance(FitCovariance* r, double squaresK2, double pointUncertaintyK, double divisor)
{
    if (r->degreesOfFreedom > 0) {
        // Example: squares 8e-6 K² over divisor 2 gives variance 4e-6 K² and residual SD 2 mK.
        r->varianceK2 = squaresK2 / divisor;
        r->residualSdK = std::sqrt(r->varianceK2);
        r->scaledByResiduals = true;
        r->note = "Scaled by the residual variance (" + std::to_string(r->degreesOfFreedom) +
                  " degrees of freedom).";
        return;
    }
    r->residualSdK = kNan;
    r->scaledByResiduals = false;
    const bool given = std::isfinite(pointUncertaintyK) && pointUncertaintyK >= 0.0;
    // Without a point uncertainty the variance is NaN, and propagate then returns NaN.
    r->varianceK2 = given ? pointUncertaintyK * pointUncertaintyK : kNan;
    r->note = given ? "No degrees of freedom: the residuals are nil by construction; "
                      "scaled by the points' own standard uncertainty."
                    : "No degrees of freedom: the residuals are nil by construction and "
                      "no uncertainty of the points was given.";
}

// sqrt(variance g^T C g): g in kelvin per unit of each coefficient.
double propagate(const FitCovariance& c, const Eigen::VectorXd& g)
{
    const int n = c.parameters;
    if (!c.ok || !std::isfinite(c.varianceK2) || g.size() != n || !g.allFinite())
        return kNan;
    const Eigen::Map<const Eigen::MatrixXd> cov(c.unscaledCovariance.data(), n, n);
    // max(0, …) keeps a quadratic form that rounds slightly negative from giving NaN.
    return std::sqrt(std::max(0.0, c.varianceK2 * g.dot(cov * g)));
}

template <class C>
std::vector<CurvePoint> overRange(const C& c, const std::vector<double>& celsius,
                                  Coverage coverageChoice)
{
    double k = 2.0;
    // Student's t only when the variance came from residuals; with 2 degrees of freedom k is about
    // 4.53 instead of 2.
    if (coverageChoice == Coverage::StudentT && c.scaledByResiduals)
        k = studentT(c.degreesOfFreedom, normalTwoSigmaProbability());
    std::vector<CurvePoint> out;
    out.reserve(celsius.size());
    for (double t : celsius) {
        CurvePoint p;
        p.celsius = t;
        p.standardK = curveStandardK(c, t);
        p.coverageFactor = k;
        p.expandedK = k * p.standardK;
        out.push_back(p);
    }
    return out;
}

// The terms of an ITS-90 deviation function that a, b, c (j = 0, 1, 2) and d
// (j = 3, water to silver above aluminium) multiply, at W.
double its90Term(const Its90::Deviation& k, int j, double w)
{
    if (j == 3) {
        const double wAluminium =
            Its90::ratio(k, Its90::info(Its90::SubRange::WaterToAluminium).highCelsius);
        // The d term is zero at or below the thermometer's own W at the freezing point of
        // aluminium.
        return w > wAluminium ? (w - wAluminium) * (w - wAluminium) : 0.0;
    }
    Its90::Deviation unit;
    unit.subRange = k.subRange;
    (j == 0 ? unit.a : j == 1 ? unit.b : unit.c) = 1.0;
    return Its90::deviation(unit, w);
}

} // namespace

double normalTwoSigmaProbability()
{
    // P(|Z| ≤ 2) for a normal variable, about 0.9545.
    return std::erf(std::sqrt(2.0));
}

double studentT(double degreesOfFreedom, double probability)
{
    const double nu = degreesOfFreedom;
    // Probabilities outside (0, 1), NaN or a finite nu below 1 or not a whole number give NaN.
    if (!(probability > 0.0 && probability < 1.0) || std::isnan(nu) ||
        (!std::isinf(nu) && (nu < 1.0 || nu != std::floor(nu))) || nu < 0.0)
        return kNan;
    double lo = 0.0;
    double hi = 1.0;
    // coverage rises with t, so doubling hi brackets the quantile (up to 1e12) and bisection
    // narrows it to a relative width of 1e-13.
    while (coverage(nu, hi) < probability && hi < 1e12)
        hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (coverage(nu, mid) < probability ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double effectiveDegreesOfFreedom(const std::vector<Component>& components)
{
    double combined = 0.0;
    double denominator = 0.0;
    for (const Component& c : components) {
        const double u2 = c.contributionK * c.contributionK;
        combined += u2;
        // Components with infinite degrees of freedom or no contribution add only to the
        // numerator. Two 0.01 K rows, one with nu = 4: 4e-8 / 2.5e-9 = 16.
        if (std::isfinite(c.degreesOfFreedom) && c.contributionK > 0.0)
            denominator += u2 * u2 / c.degreesOfFreedom;
    }
    // No finite degrees of freedom at all gives infinity, hence a normal coverage factor.
    if (denominator <= 0.0)
        return kInfinity;
    return combined * combined / denominator;
}

Budget pointBudget(const PointInputs& in, Coverage coverageChoice)
{
    Budget budget;
    // Returns a copy of the budget with the error set and no rows.
    const auto refuse = [&budget](const std::string& what) {
        budget.error = what;
        return budget;
    };
    if (in.pairs < 2)
        return refuse("A Type A needs two or more pairs of readings.");
    if (!(std::isfinite(in.probeKPerOhm) && in.probeKPerOhm > 0.0))
        return refuse("The probe's sensitivity dt/dR is not a positive number.");
    if (!(std::isfinite(in.certificateK) && in.certificateK > 0.0))
        return refuse("The certificate's coverage factor is not a positive number.");
    // Each must be finite and 0 or more; 0 keeps its row but makes its contribution nil.
    const std::pair<double, const char*> entries[] = {
        {in.referenceSdK, "reference's standard deviation"},
        {in.probeSdOhms, "probe's standard deviation"},
        {in.referenceKPerOhm, "reference's sensitivity dt/dR"},
        {in.certificateUK, "certificate's uncertainty"},
        {in.driftK, "reference's drift"},
        {in.bathStabilityK, "bath's stability"},
        {in.bathUniformityK, "bath's uniformity"},
        {in.resolutionStepOhms, "instrument's resolution"},
        {in.selfHeatingK, "self-heating"},
    };
    for (const auto& entry : entries) {
        if (!usable(entry.first))
            return refuse(std::string("The ") + entry.second + " is not a number of 0 or more.");
    }
    // A negative reference-function or curve uncertainty leaves its row out (rows are added only
    // at 0 or more); NaN or infinity is refused.
    if (std::isnan(in.referenceFunctionK) || std::isinf(in.referenceFunctionK) ||
        std::isnan(in.curveK) || std::isinf(in.curveK))
        return refuse("The reference function's or the curve's uncertainty is not a number.");
    // The curve's degrees of freedom are checked only when its row will be present.
    if (in.curveK >= 0.0 && !(in.curveDegreesOfFreedom >= 1.0))
        return refuse("The curve's degrees of freedom are fewer than one.");

    const double sqrt3 = std::sqrt(3.0);
    const double sqrt12 = std::sqrt(12.0);
    const double typeADof = in.pairs - 1.0;
    // The Type A rows are standard deviations of the mean with pairs - 1 degrees of freedom: 10
    // pairs at 0.003 K give 0.00095 K and 9.
    const double rootPairs = std::sqrt(static_cast<double>(in.pairs));
    auto& rows = budget.components;
    rows.push_back(row("Type A, reference (mean)", in.referenceSdK, "K", Distribution::Normal,
                       rootPairs, 1.0, typeADof));
    rows.push_back(row("Type A, probe (mean)", in.probeSdOhms, "ohm", Distribution::Normal,
                       rootPairs, in.probeKPerOhm, typeADof));
    rows.push_back(row("Reference certificate", in.certificateUK, "K", Distribution::Normal,
                       in.certificateK, 1.0));
    rows.push_back(row("Reference drift", in.driftK, "K", Distribution::Rectangular, sqrt3, 1.0));
    rows.push_back(
        row("Bath stability", in.bathStabilityK, "K", Distribution::Rectangular, sqrt3, 1.0));
    rows.push_back(
        row("Bath uniformity", in.bathUniformityK, "K", Distribution::Rectangular, sqrt3, 1.0));
    // The resolution step is a full rectangular width, hence √12; 0.00025 ohm at 1 K/ohm gives 72
    // µK.
    rows.push_back(row("Resolution, probe", in.resolutionStepOhms, "ohm", Distribution::Rectangular,
                       sqrt12, in.probeKPerOhm));
    // The reference's resolution row uses the same step and appears only with a positive reference
    // sensitivity.
    if (in.referenceKPerOhm > 0.0)
        rows.push_back(row("Resolution, reference", in.resolutionStepOhms, "ohm",
                           Distribution::Rectangular, sqrt12, in.referenceKPerOhm));
    rows.push_back(
        row("Self-heating", in.selfHeatingK, "K", Distribution::Rectangular, sqrt3, 1.0));
    if (in.referenceFunctionK >= 0.0)
        rows.push_back(
            row("Reference function", in.referenceFunctionK, "K", Distribution::Normal, 1.0, 1.0));
    if (in.curveK >= 0.0)
        rows.push_back(row("Fitted curve", in.curveK, "K", Distribution::Normal, 1.0, 1.0,
                           in.curveDegreesOfFreedom));

    double squares = 0.0;
    for (const Component& c : rows)
        squares += c.contributionK * c.contributionK;
    budget.combinedK = std::sqrt(squares);
    budget.effectiveDegreesOfFreedom = effectiveDegreesOfFreedom(rows);
    budget.coverageFactor = 2.0;
    if (coverageChoice == Coverage::StudentT) {
        const double nu = budget.effectiveDegreesOfFreedom;
        // studentT accepts only whole degrees of freedom, so 16.7 is floored to 16.
        budget.coverageFactor =
            studentT(std::isinf(nu) ? nu : std::floor(nu), normalTwoSigmaProbability());
    }
    budget.expandedK = budget.coverageFactor * budget.combinedK;
    budget.ok = true;
    return budget;
}

Curve curve(const Cvd::Fit& fit, const std::vector<Cvd::Point>& points, double pointUncertaintyK)
{
    Curve result;
    // used must hold one flag per point, since it selects the rows of J.
    if (!fit.ok || fit.used.size() != points.size()) {
        result.error = "There is no fit of these points.";
        return result;
    }
    const Cvd::Coefficients& k = fit.coefficients;
    // One parameter for R0 plus one per fitted coefficient; resistanceGradient takes that many
    // entries from the front.
    const int n = 1 + int(fit.fittedA) + int(fit.fittedB) + int(fit.fittedC);
    result.coefficients = k;
    result.parameters = n;
    result.degreesOfFreedom = fit.degreesOfFreedom;

    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (fit.used[i])
            used.push_back(i);
    }
    // J: kelvin per unit of each coefficient at each point used.
    Eigen::MatrixXd j(static_cast<Eigen::Index>(used.size()), n);
    double squares = 0.0;
    for (Eigen::Index r = 0; r < j.rows(); ++r) {
        const Cvd::Point& point = points[used[static_cast<std::size_t>(r)]];
        j.row(r) =
            resistanceGradient(k, n, point.celsius).transpose() / Cvd::slope(k, point.celsius);
        const double residual = Cvd::temperature(k, point.ohms) - point.celsius;
        squares += residual * residual;
    }
    Eigen::MatrixXd cov;
    if (!normalInverse(j, &cov)) {
        result.error = "The points do not determine the coefficients.";
        return result;
    }
    setCovariance(&result, cov);
    // A single least squares: the divisor is the fit's degrees of freedom.
    setVariance(&result, squares, pointUncertaintyK, fit.degreesOfFreedom);
    result.ok = true;
    return result;
}

double curveStandardK(const Curve& c, double celsius)
{
    if (!c.ok || !std::isfinite(celsius))
        return kNan;
    // The gradient comes from the same resistanceGradient and Cvd::slope that curve used for J, so
    // it lines up with the covariance's parameter order.
    return propagate(c, resistanceGradient(c.coefficients, c.parameters, celsius) /
                            Cvd::slope(c.coefficients, celsius));
}

std::vector<CurvePoint> curveOverRange(const Curve& c, const std::vector<double>& celsius,
                                       Coverage coverageChoice)
{
    return overRange(c, celsius, coverageChoice);
}

std::vector<double> validityRange(const Cvd::Fit& fit, int count)
{
    std::vector<double> out;
    // Evenly spaced, both ends included: count 3 from -50 to 150 C gives -50, 50 and 150.
    if (!fit.ok || count < 2)
        return out;
    for (int i = 0; i < count; ++i)
        out.push_back(fit.coldest + (fit.warmest - fit.coldest) * i / (count - 1));
    return out;
}

Its90Curve its90Curve(const Its90::Fit& fit, const std::vector<Its90::Point>& points,
                      double pointUncertaintyK)
{
    Its90Curve result;
    // residualsMk is read by point index too, so it must align with points as well.
    if (!fit.ok || fit.used.size() != points.size() || fit.residualsMk.size() != points.size()) {
        result.error = "There is no fit of these points.";
        return result;
    }
    const Its90::Deviation& k = fit.deviation;
    const Its90::SubRangeInfo& range = Its90::info(k.subRange);
    result.deviation = k;
    result.degreesOfFreedom = fit.degreesOfFreedom;
    // As the fit: water to silver takes a, b, c from the points up to
    // aluminium and d from those above it.
    const bool twoStages = k.subRange == Its90::SubRange::WaterToSilver;
    const double aluminium = Its90::info(Its90::SubRange::WaterToAluminium).highCelsius;
    const int firstCount = twoStages ? 3 : range.coefficientCount;
    std::vector<std::size_t> first;
    std::vector<std::size_t> second;
    double squares = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!fit.used[i])
            continue;
        const double residualK = fit.residualsMk[i] * 1e-3;
        squares += residualK * residualK;
        // The same split as the fit, so the rows here match its two stages.
        if (twoStages && points[i].celsius > aluminium + Its90::kRangeMarginK)
            second.push_back(i);
        else
            first.push_back(i);
    }
    // Each row: kelvin per unit of each coefficient at a point (the fit's own
    // weighted rows).
    const auto rows = [&](const std::vector<std::size_t>& which, int from, int count) {
        // Column j holds term from + j over dWr/dt, as the fit's rows weight it; from = 3 gives
        // the d column.
        Eigen::MatrixXd m(static_cast<Eigen::Index>(which.size()), count);
        for (Eigen::Index r = 0; r < m.rows(); ++r) {
            const Its90::Point& point = points[which[static_cast<std::size_t>(r)]];
            for (int j = 0; j < count; ++j)
                m(r, j) = its90Term(k, from + j, point.w) / Its90::referenceSlope(point.celsius);
        }
        return m;
    };
    const Eigen::MatrixXd j1 = rows(first, 0, firstCount);
    Eigen::MatrixXd inverse1;
    if (!normalInverse(j1, &inverse1)) {
        result.error = "The points do not determine the coefficients.";
        return result;
    }
    // Without two stages the divisor stays the degrees of freedom.
    double divisor = fit.degreesOfFreedom;
    if (!twoStages) {
        setCovariance(&result, inverse1);
    } else {
        // a, b, c = L1 y1; d = L2 (y2 - M12 (a, b, c)): the estimate is L y
        // with L = [L1 0; -L2 M12 L1  L2], so its covariance is L L^T.
        const Eigen::MatrixXd j2 = rows(second, 3, 1);
        Eigen::MatrixXd inverse2;
        if (!normalInverse(j2, &inverse2)) {
            result.error = "The points do not determine the coefficients.";
            return result;
        }
        // L1 = (J1^T J1)^-1 J1^T maps the lower points' weighted deviations to a, b and c.
        const Eigen::MatrixXd l1 = inverse1 * j1.transpose();
        const Eigen::MatrixXd l2 = inverse2 * j2.transpose();
        // m12 holds the a, b and c terms at the upper points, through which a, b and c shift the
        // data that d is fitted to.
        const Eigen::MatrixXd m12 = rows(second, 0, 3);
        // L has four rows (a, b, c, d) and one column per used point, lower points first as in all
        // below.
        Eigen::MatrixXd l = Eigen::MatrixXd::Zero(4, j1.rows() + j2.rows());
        l.topLeftCorner(3, j1.rows()) = l1;
        l.bottomLeftCorner(1, j1.rows()) = -l2 * m12 * l1;
        l.bottomRightCorner(1, j2.rows()) = l2;
        // L L^T is the covariance for unit variance per weighted row; setVariance supplies the
        // scale.
        setCovariance(&result, l * l.transpose());
        // The two stages are no single least squares: the residuals, (I - J L)
        // y, have an expected sum of squares of trace((I - J L)^T (I - J L))
        // times the variance, more than the degrees of freedom.
        std::vector<std::size_t> all = first;
        all.insert(all.end(), second.begin(), second.end());
        const Eigen::MatrixXd j = rows(all, 0, 4);
        // The squared Frobenius norm equals that trace.
        divisor = (Eigen::MatrixXd::Identity(j.rows(), j.rows()) - j * l).squaredNorm();
    }
    setVariance(&result, squares, pointUncertaintyK, divisor);
    result.ok = true;
    return result;
}

double curveStandardK(const Its90Curve& c, double celsius)
{
    if (!c.ok || !std::isfinite(celsius))
        return kNan;
    // With W held, a change of the deviation moves Wr, and t by it over dWr/dt.
    const double w = Its90::ratio(c.deviation, celsius);
    Eigen::VectorXd g(c.parameters);
    // For water to silver c.parameters is 4, and the d entry is zero at or below W at aluminium.
    for (int j = 0; j < c.parameters; ++j)
        g(j) = its90Term(c.deviation, j, w) / Its90::referenceSlope(celsius);
    return propagate(c, g);
}

std::vector<CurvePoint> curveOverRange(const Its90Curve& c, const std::vector<double>& celsius,
                                       Coverage coverageChoice)
{
    return overRange(c, celsius, coverageChoice);
}

} // namespace Uncertainty
