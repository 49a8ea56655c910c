// ITS-90 for standard platinum resistance thermometers: the reference
// functions Wr(t90) and their inverse, the deviation functions of the
// sub-ranges a calibration laboratory uses, a thermometer described by its
// certificate (Rtpw, sub-range, coefficients) and the least-squares fit of a
// sub-range's coefficients to measured points. Pure functions, no widgets.
//
// Every temperature here is t90 in degrees Celsius (T90 / K - 273.15), as in
// the rest of the calibration maths; W is a resistance divided by the
// thermometer's resistance at the triple point of water (Rtpw, at 0.01 C).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Its90 {

// The triple point of water, where W = 1.
constexpr double kWaterTriplePoint = 0.01;
// Where the reference functions are defined: from the triple point of
// equilibrium hydrogen (13.8033 K) to the freezing point of silver. They are
// also taken kEndMarginK beyond each end, so that a reading at an end fixed
// point that comes out a little beyond it still has a temperature.
constexpr double kLowestCelsius = -259.3467;
constexpr double kHighestCelsius = 961.78;
constexpr double kEndMarginK = 0.01;

// Wr at Celsius: the low-range function below the triple point of water, the
// high-range function from it up. NaN outside the range above (with its
// margins) or when Celsius is not a number.
double referenceW(double celsius);
// dWr/dt per kelvin at Celsius (NaN where referenceW is).
double referenceSlope(double celsius);
// Celsius at Wr, the inverse of referenceW by a safeguarded Newton iteration
// (exact to far below a microkelvin). NaN when no temperature in the range
// has that Wr.
double referenceCelsius(double wr);

// The sub-ranges whose deviation functions are built here.
enum class SubRange {
    ArgonToWater,     // a4 (W - 1) + b4 (W - 1) ln W
    MercuryToGallium, // a5 (W - 1) + b5 (W - 1)^2
    WaterToSilver,    // a6 (W - 1) + b6 (W - 1)^2 + c6 (W - 1)^3 + d (W - W(Al))^2 above Al
    WaterToAluminium, // a7 (W - 1) + b7 (W - 1)^2 + c7 (W - 1)^3
    WaterToZinc,      // a8 (W - 1) + b8 (W - 1)^2
    WaterToTin,       // a9 (W - 1) + b9 (W - 1)^2
    WaterToIndium,    // a10 (W - 1)
    WaterToGallium,   // a11 (W - 1)
};

struct SubRangeInfo {
    SubRange id;
    const char* key;  // how files and the command line name it: "water-zinc"
    const char* name; // "triple point of water to freezing point of zinc"
    double lowCelsius;
    double highCelsius;
    // How many of a, b, c, d the deviation function has (the first ones).
    int coefficientCount;
    // The coefficients' names as a certificate prints them: "a8", "b8".
    std::array<const char*, 4> coefficientNames;
    // The fixed points, besides the triple point of water, at which the
    // thermometer is calibrated for this sub-range: one per coefficient.
    std::array<double, 4> fixedPointsCelsius;
};

// Every sub-range, coldest first.
const std::vector<SubRange>& subRanges();
const SubRangeInfo& info(SubRange subRange);
std::optional<SubRange> subRangeFromKey(const std::string& key);

// A sub-range and its coefficients; those it does not have stay zero and are
// not used.
struct Deviation {
    SubRange subRange = SubRange::WaterToZinc;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
};

// W - Wr as the sub-range's deviation function of W. For water to silver the
// d term counts above the thermometer's W at the freezing point of aluminium.
// NaN when W is not a finite positive number.
double deviation(const Deviation& k, double w);
// The thermometer's W at Celsius: W - deviation(W) = Wr(t), solved for W by
// Newton's method. NaN where referenceW is.
double ratio(const Deviation& k, double celsius);
// The thermometer's Celsius at W: Wr = W - deviation(W), then the inverse of
// the reference function. NaN when W is not a finite positive number or no
// temperature in the range has that Wr.
//
// Both directions work over the whole range of the reference functions; a
// temperature outside the sub-range is an extrapolation (see contains()).
double temperature(const Deviation& k, double w);
// Whether Celsius lies in the sub-range, its limits widened by `marginK`.
bool contains(SubRange subRange, double celsius, double marginK = 0.0);

// A thermometer as its certificate describes it.
struct Thermometer {
    double rtpw = 25.0; // ohms at the triple point of water
    Deviation deviation;
};
// Celsius at Ohms (NaN when Ohms or Rtpw is no finite positive number).
double temperatureAt(const Thermometer& thermometer, double ohms);
// Ohms at Celsius.
double resistanceAt(const Thermometer& thermometer, double celsius);

// One point of a standard thermometer under test: the reference temperature
// and the thermometer's W there.
struct Point {
    double celsius = 0.0;
    double w = 1.0;
};

struct Fit {
    bool ok = false;
    std::string error; // why there are no coefficients, when not ok
    Deviation deviation;
    // The points that determined the coefficients: those inside the sub-range
    // (its limits widened by kRangeMarginK) and away from the triple point of
    // water (within kWaterMarginK of it every term vanishes at W = 1).
    std::vector<bool> used; // one flag per given point
    int pointsUsed = 0;
    int degreesOfFreedom = 0; // points used minus coefficients
    // One per given point, used or not: temperature(W) with the fitted
    // coefficients minus the point's reference temperature, in millikelvin.
    std::vector<double> residualsMk;
};
constexpr double kRangeMarginK = 0.01;
constexpr double kWaterMarginK = 0.001;

// Least squares in temperature of the sub-range's coefficients to Points:
// each point's deviation W - Wr(t) is weighted by 1 / (dWr/dt), so that the
// sum of the squared temperature residuals is the least (to first order).
// For water to silver a, b and c come from the points up to the freezing
// point of aluminium and d from those above it, as the scale defines it.
// Fewer points than coefficients, points that cannot tell the coefficients
// apart (equal temperatures) or values that are no finite numbers (W no
// positive number) give an error and no coefficients.
Fit fit(SubRange subRange, const std::vector<Point>& points);

// Each point's residual in millikelvin, as Fit::residualsMk.
std::vector<double> residualsMk(const Deviation& k, const std::vector<Point>& points);

} // namespace Its90
