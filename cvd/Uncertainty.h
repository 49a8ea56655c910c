// Calibration maths: the uncertainty budget of one calibration point and the
// fitted curve's own uncertainty, as the Guide to the Expression of
// Uncertainty in Measurement puts them. Pure functions, no widgets.
//
// Every standard uncertainty here is in kelvin at k = 1 (one standard
// deviation); an expanded uncertainty U is k times the combined standard
// uncertainty, in kelvin. Degrees of freedom are infinite
// (std::numeric_limits<double>::infinity()) for a Type B component unless
// given.
#pragma once

#include "CvdCurve.h"
#include "Its90.h"

#include <string>
#include <vector>

namespace Uncertainty {

enum class Distribution {
    Normal,      // the value divided by its divisor is a standard deviation
    Rectangular, // the value is a half-width a (divisor sqrt 3) or a full step (divisor sqrt 12)
};

// One row of a budget.
struct Component {
    std::string name;
    // As entered or measured, in `unit` ("K" or "ohm"): a standard deviation
    // of single readings, an expanded uncertainty, a half-width or a step.
    double value = 0.0;
    std::string unit;
    Distribution distribution = Distribution::Normal;
    // value / divisor is the standard uncertainty in `unit`: sqrt(pairs) for
    // the mean of pairs readings, the certificate's k, sqrt 3 for a
    // half-width, sqrt 12 for one step, 1 for a standard uncertainty.
    double divisor = 1.0;
    // Kelvin per unit of the value: 1 for kelvin, dt/dR in K/ohm for ohms.
    double sensitivity = 1.0;
    // |sensitivity| * value / divisor: the standard uncertainty in kelvin
    // (k = 1) this component adds to the point.
    double contributionK = 0.0;
    // pairs - 1 for a Type A of a mean; the fit's degrees of freedom for the
    // curve; infinite for every other (Type B) component.
    double degreesOfFreedom = 0.0;
};

// How the expanded uncertainty's coverage factor k is chosen.
enum class Coverage {
    KEqualsTwo, // k = 2 (about 95 %), whatever the degrees of freedom
    // k from Student's t at the effective degrees of freedom (rounded down to
    // a whole number), for the coverage probability 95.45 % that k = 2 gives
    // a normal distribution: k = 2 at infinite degrees of freedom, 2.65 at 5.
    StudentT,
};

// What the budget of one point is made from. Every value is a non-negative
// number; kelvin and ohms are as the names say.
struct PointInputs {
    // Readings of the point: pairs of a reference reading and a probe
    // reading taken together (two or more).
    int pairs = 0;
    // Sample standard deviation (n - 1) of the single reference temperatures
    // over the pairs, in kelvin.
    double referenceSdK = 0.0;
    // Sample standard deviation (n - 1) of the probe's single ohms readings.
    double probeSdOhms = 0.0;
    // dt/dR of the probe at the point in K/ohm (1 / slope of its curve):
    // turns its ohms into kelvin. Must be positive.
    double probeKPerOhm = 0.0;
    // dt/dR of the reference in K/ohm when the instrument reads it in ohms,
    // so that its resolution counts as well; 0 when it does not.
    double referenceKPerOhm = 0.0;
    // The reference's certificate: expanded uncertainty in kelvin and the
    // coverage factor it was stated with.
    double certificateUK = 0.0;
    double certificateK = 2.0;
    // Half-widths in kelvin (rectangular): the reference's drift since its
    // calibration, the bath's stability over the recording (half its range of
    // temperature then) and the bath's uniformity between the thermometers.
    double driftK = 0.0;
    double bathStabilityK = 0.0;
    double bathUniformityK = 0.0;
    // One step of the instrument's reading in ohms at the resolution used
    // (rectangular, divisor sqrt 12); each channel read in ohms has it.
    double resolutionStepOhms = 0.0;
    // Half-width in kelvin (rectangular) of the self-heating not corrected.
    double selfHeatingK = 0.0;
    // Standard uncertainties in kelvin (normal) of the reference function
    // (when the reference's temperature comes from one that has its own)
    // and of the fitted curve at the point (see Curve); negative: none, and
    // no row for it.
    double referenceFunctionK = -1.0;
    double curveK = -1.0;
    // The curve's degrees of freedom: FitCovariance::degreesOfFreedom when
    // it was scaled by the residuals, infinite when by the points' own
    // uncertainty (a curve with none left).
    double curveDegreesOfFreedom = 0.0;
};

struct Budget {
    bool ok = false;
    std::string error; // which input is not usable, when not ok
    std::vector<Component> components;
    // Root sum of squares of the contributions: kelvin, k = 1.
    double combinedK = 0.0;
    // Welch-Satterthwaite: combined^4 / sum(contribution^4 / dof); infinite
    // when every component with a contribution has infinite dof.
    double effectiveDegreesOfFreedom = 0.0;
    double coverageFactor = 2.0; // k
    double expandedK = 0.0;      // U = k * combinedK, kelvin
};

// The budget of one point, its rows in the order of PointInputs: Type A of
// the reference, Type A of the probe, certificate, drift, bath stability,
// bath uniformity, resolution (probe, then reference when read in ohms),
// self-heating, then the reference function and the curve when given.
Budget pointBudget(const PointInputs& inputs, Coverage coverage = Coverage::KEqualsTwo);

// Welch-Satterthwaite effective degrees of freedom of Components (their
// contributionK and degreesOfFreedom); infinite when none is finite.
double effectiveDegreesOfFreedom(const std::vector<Component>& components);

// Student's t for `degreesOfFreedom` (a whole number of at least 1, or
// infinite) such that |T| <= t with probability `probability` (0 < p < 1).
// NaN for other arguments.
double studentT(double degreesOfFreedom, double probability);
// The probability 95.45 % with which k = 2 covers a normal distribution.
double normalTwoSigmaProbability();

// A fitted curve's own uncertainty: the covariance of its fitted
// coefficients and, from it, the standard uncertainty of the curve's
// temperature at any t.
struct FitCovariance {
    bool ok = false;
    std::string error;
    int parameters = 0; // how many coefficients were fitted
    // The fit's degrees of freedom (points used minus coefficients).
    int degreesOfFreedom = 0;
    // parameters x parameters, row by row: times varianceK2 it is the fitted
    // coefficients' covariance (each coefficient in its own unit). For a
    // least squares in one go it is (J^T J)^-1, J having one row per point
    // used: the change of the curve's temperature at the point per unit of
    // each coefficient.
    std::vector<double> unscaledCovariance;
    // The variance in K^2 of one point's temperature that scales it: with
    // degrees of freedom, the residuals' sum of squares (in kelvin) divided by
    // them (residualSdK squared); with none, the square of the points' own
    // standard uncertainty given to curve(), as the residuals are nil by
    // construction and say nothing; NaN when with none it was not given.
    // (For the two-stage fit of water to silver, divided by what the sum of
    // squares is expected to be per unit variance rather than by the degrees
    // of freedom, as its two stages are no single least squares.)
    double varianceK2 = 0.0;
    // The residual standard error in kelvin (NaN with no degrees of freedom).
    double residualSdK = 0.0;
    bool scaledByResiduals = false;
    // Says how varianceK2 was found, for a report (e.g. "No degrees of
    // freedom: ...").
    std::string note;
};

// A Callendar-Van Dusen fit's: its coefficients R0, then A, B, C as far as
// fitted (R0 in ohms, A per K, B per K^2, C per K^4).
struct Curve : FitCovariance {
    Cvd::Coefficients coefficients;
};

// The curve's uncertainty for a fit of Points (the same points given to
// Cvd::fit, of which those it used count). `pointUncertaintyK` (standard, k
// = 1) is the points' own uncertainty, used only when the fit has no degrees
// of freedom left; pass a negative number when there is none.
Curve curve(const Cvd::Fit& fit, const std::vector<Cvd::Point>& points,
            double pointUncertaintyK = -1.0);

// The curve's standard uncertainty (K, k = 1) at Celsius: the coefficients'
// covariance propagated through the curve's resistance there and turned into
// kelvin by its slope. NaN when the curve is not ok or its variance unknown.
double curveStandardK(const Curve& c, double celsius);

struct CurvePoint {
    double celsius = 0.0;
    double standardK = 0.0; // k = 1
    double coverageFactor = 2.0;
    double expandedK = 0.0; // U(t) = k * standardK
};
// U(t) at each of Celsius: k = 2, or Student's t at the curve's degrees of
// freedom when StudentT is asked and they are finite and scaled by residuals.
std::vector<CurvePoint> curveOverRange(const Curve& c, const std::vector<double>& celsius,
                                       Coverage coverage = Coverage::KEqualsTwo);

// An ITS-90 sub-range fit's: its coefficients a, b, c, d as the sub-range
// has them (dimensionless, per unit of the deviation function's terms). For
// water to silver, d comes from the points above aluminium after a, b and c,
// and its covariance with them follows from that.
struct Its90Curve : FitCovariance {
    Its90::Deviation deviation;
};
// As curve() for the points given to Its90::fit.
Its90Curve its90Curve(const Its90::Fit& fit, const std::vector<Its90::Point>& points,
                      double pointUncertaintyK = -1.0);
// As curveStandardK(), the thermometer's W at Celsius held.
double curveStandardK(const Its90Curve& c, double celsius);
std::vector<CurvePoint> curveOverRange(const Its90Curve& c, const std::vector<double>& celsius,
                                       Coverage coverage = Coverage::KEqualsTwo);

// `count` (two or more) evenly spaced temperatures over the fit's validity
// range, coldest to warmest point used.
std::vector<double> validityRange(const Cvd::Fit& fit, int count);

} // namespace Uncertainty
