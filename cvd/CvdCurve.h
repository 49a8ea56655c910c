// Calibration maths: the Callendar-Van Dusen curve of a platinum resistance
// thermometer, its inverse, the least-squares fit of a probe's coefficients to
// measured points and the residuals of a fit. Pure functions, no widgets.
#pragma once

#include <string>
#include <vector>

namespace Cvd {

// R(t) = R0 (1 + A t + B t^2 + C (t - 100) t^3), the C term only below 0 C.
struct Coefficients {
    double r0 = 100.0;
    double a = 3.9083E-03;
    double b = -5.775E-07;
    double c = -4.183E-12;
};

// The nominal Pt100 curve (IEC 60751).
inline Coefficients nominal()
{
    return Coefficients();
}

// Ohms at Celsius.
double resistance(const Coefficients& k, double celsius);
// dR/dt in ohms per kelvin at Celsius.
double slope(const Coefficients& k, double celsius);
// The term C multiplies, per R0: (t - 100) t^3 below 0 C, 0 from 0 C up.
double cTerm(double celsius);
// Celsius at Ohms: exact to far better than 0.1 mK from -200 C to 850 C (and
// somewhat beyond) for any curve that rises with temperature. NaN when Ohms
// is not a finite positive number or the curve has no such resistance there.
double temperature(const Coefficients& k, double ohms);

// One calibration point: the reference temperature and the probe's ohms.
struct Point {
    double celsius = 0.0;
    double ohms = 0.0;
};

struct Fit {
    bool ok = false;
    std::string error; // why there are no coefficients, when not ok
    Coefficients coefficients;
    // Which coefficients the points determined; the others are nominal.
    bool fittedA = false;
    bool fittedB = false;
    bool fittedC = false;
    // Which of the points given the fit used (in their order): a point below
    // 0 C is left out when C is not fitted.
    std::vector<bool> used;
    // Points used minus coefficients fitted: with none left, the residuals
    // are nil by construction and cannot show the fit's quality.
    int degreesOfFreedom = 0;
    // The coldest and warmest points used: the curve is an extrapolation
    // outside them.
    double coldest = 0.0;
    double warmest = 0.0;
};

// Fits a probe's coefficients to Points:
// - points at four or more temperatures, one or more of them below 0 C
//   (colder than -1 C, so that an ice point read a little low counts as
//   0 C): R0, A, B and C;
// - otherwise from the points at or above 0 C only: three or more
//   temperatures give R0, A and B; two give R0 and A (B nominal); one gives
//   R0 (A and B nominal).
// C is nominal whenever it is not fitted (and the points below 0 C are then
// left out). Points less than 1 K apart are one temperature: a set point run
// twice adds a degree of freedom, not a coefficient. Too few points, points
// that cannot tell the coefficients apart or resistances that are no finite
// positive numbers give an error and no coefficients. The points are weighted so that the fit
// is least squares in temperature.
Fit fit(const std::vector<Point>& points);

// Each point's residual in millikelvin: the curve's temperature at the point's
// ohms minus its reference temperature.
std::vector<double> residualsMk(const Coefficients& k, const std::vector<Point>& points);

struct ResidualSummary {
    double rmsMk = 0.0;
    double maxMk = 0.0; // the largest magnitude
};
ResidualSummary summarise(const std::vector<double>& residualsMk);

} // namespace Cvd
