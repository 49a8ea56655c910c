/*
 * Evaluates the ITS-90 reference function of a platinum thermometer and its inverse, and applies a
 * thermometer's deviation function on top of it. referenceW uses the low-range function (ln W as a
 * polynomial in y) below the triple point of water and the high-range polynomial in x from there
 * up. referenceCelsius inverts each function with a bracketed Newton search. The sub-range table
 * supplies each deviation function's coefficient count and ends. temperature computes Wr = W -
 * ΔW(W) and then inverts the reference function, while ratio runs that relation backwards by
 * Newton's method; a Thermometer turns ohms into W with its rtpw.
 */
#include "Its90.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Its90 {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// This is the Celsius-to-kelvin offset; the y variable is measured against 273.16 K (kWaterKelvin)
// instead.
constexpr double kKelvinAtZeroCelsius = 273.15;
constexpr double kWaterKelvin = 273.16;

// The high-range reference function: Wr = sum Ci x^i, x = (T / K - 754.15) / 481.
constexpr std::array<double, 10> kC{2.78157254, 1.64650916, -0.13714390, -0.00649767, -0.00234444,
                                    0.00511868, 0.00187982, -0.00204472, -0.00046122, 0.00045724};
// The low-range reference function: ln Wr = sum Ai y^i,
// y = (ln(T / 273.16 K) + 1.5) / 1.5.
constexpr std::array<double, 13> kA{-2.13534729, 3.18324720,  -1.80143597, 0.71727204, 0.50344027,
                                    -0.61899395, -0.05332322, 0.28021362,  0.10715224, -0.29302865,
                                    0.04459872,  0.11868632,  -0.05248134};

// Fixed-point temperatures in Celsius. They serve as sub-range ends and, in the table's last
// column, as the points each sub-range is calibrated at.
constexpr double kArgon = -189.3442;
constexpr double kMercury = -38.8344;
constexpr double kGallium = 29.7646;
constexpr double kIndium = 156.5985;
constexpr double kTin = 231.928;
constexpr double kZinc = 419.527;
constexpr double kAluminium = 660.323;
constexpr double kSilver = 961.78;

// Each row holds, in this order: the id, the key that subRangeFromKey matches, a description, the
// low and high ends in Celsius, the number of deviation coefficients, their names and their fixed
// points. The last two are padded to four entries with empty names and zeros.
const std::array<SubRangeInfo, 8> kSubRanges{{
    {SubRange::ArgonToWater,
     "argon-water",
     "triple point of argon to triple point of water",
     kArgon,
     kWaterTriplePoint,
     2,
     {"a4", "b4", "", ""},
     {kArgon, kMercury, 0.0, 0.0}},
    {SubRange::MercuryToGallium,
     "mercury-gallium",
     "triple point of mercury to melting point of gallium",
     kMercury,
     kGallium,
     2,
     {"a5", "b5", "", ""},
     {kMercury, kGallium, 0.0, 0.0}},
    {SubRange::WaterToGallium,
     "water-gallium",
     "triple point of water to melting point of gallium",
     kWaterTriplePoint,
     kGallium,
     1,
     {"a11", "", "", ""},
     {kGallium, 0.0, 0.0, 0.0}},
    {SubRange::WaterToIndium,
     "water-indium",
     "triple point of water to freezing point of indium",
     kWaterTriplePoint,
     kIndium,
     1,
     {"a10", "", "", ""},
     {kIndium, 0.0, 0.0, 0.0}},
    {SubRange::WaterToTin,
     "water-tin",
     "triple point of water to freezing point of tin",
     kWaterTriplePoint,
     kTin,
     2,
     {"a9", "b9", "", ""},
     {kIndium, kTin, 0.0, 0.0}},
    {SubRange::WaterToZinc,
     "water-zinc",
     "triple point of water to freezing point of zinc",
     kWaterTriplePoint,
     kZinc,
     2,
     {"a8", "b8", "", ""},
     {kTin, kZinc, 0.0, 0.0}},
    {SubRange::WaterToAluminium,
     "water-aluminium",
     "triple point of water to freezing point of aluminium",
     kWaterTriplePoint,
     kAluminium,
     3,
     {"a7", "b7", "c7", ""},
     {kTin, kZinc, kAluminium, 0.0}},
    {SubRange::WaterToSilver,
     "water-silver",
     "triple point of water to freezing point of silver",
     kWaterTriplePoint,
     kSilver,
     4,
     {"a6", "b6", "c6", "d"},
     {kTin, kZinc, kAluminium, kSilver}},
}};

// Horner's rule with p[0] as the constant term: for p = {1, 2, 3} and u = 2 it computes (3·2 +
// 2)·2 + 1 = 17.
template <std::size_t N> double polynomial(const std::array<double, N>& p, double u)
{
    double sum = 0.0;
    for (std::size_t i = N; i-- > 0;)
        sum = sum * u + p[i];
    return sum;
}

// Horner's rule over i·p[i] for i from 1 up: for p = {1, 2, 3} and u = 2 it computes 3·2·2 + 2 =
// 14.
template <std::size_t N> double derivative(const std::array<double, N>& p, double u)
{
    double sum = 0.0;
    for (std::size_t i = N; i-- > 1;)
        sum = sum * u + static_cast<double>(i) * p[i];
    return sum;
}

double xOf(double kelvin)
{
    return (kelvin - 754.15) / 481.0;
}

// The domain of both reference functions, widened by kEndMarginK at each end; outside it
// referenceW and referenceSlope give NaN.
bool inRange(double celsius)
{
    return celsius >= kLowestCelsius - kEndMarginK && celsius <= kHighestCelsius + kEndMarginK;
}

double yOf(double kelvin)
{
    return (std::log(kelvin / kWaterKelvin) + 1.5) / 1.5;
}

// Solves f(u) = target for u in [lo, hi], f rising there: Newton's method,
// with a bisection step whenever Newton would leave the bracket that the
// iterates keep. The caller makes sure that f(lo) <= target <= f(hi).
template <typename F, typename D> double solveRising(F f, D df, double target, double lo, double hi)
{
    const double flo = f(lo);
    const double fhi = f(hi);
    // The starting point is linear interpolation between the ends of the bracket.
    double u = lo + (hi - lo) * (target - flo) / (fhi - flo);
    for (int i = 0; i < 100; ++i) {
        const double r = f(u) - target;
        if (r == 0.0)
            return u;
        // f rises, so a positive residual means the root lies below u; the bracket keeps the root
        // between lo and hi.
        if (r > 0.0)
            hi = u;
        else
            lo = u;
        double next = u - r / df(u);
        // This test also catches a NaN or infinite Newton step, for example from a zero
        // derivative, because the comparisons then fail.
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - u) <= 1e-15 * (1.0 + std::fabs(u)) || hi - lo <= 1e-15)
            return next;
        u = next;
    }
    // After 100 turns without convergence, the last iterate is returned unchanged.
    return u;
}

// The thermometer's W at the freezing point of aluminium from a, b and c:
// where the d term of water to silver starts.
double aluminiumW(const Deviation& k)
{
    // Newton's method on g(W) = W - Wr(Al) - (aV + bV² + cV³) with V = W - 1, starting from
    // Wr(Al), for at most 50 steps.
    const double wr = referenceW(kAluminium);
    double w = wr;
    for (int i = 0; i < 50; ++i) {
        const double v = w - 1.0;
        const double g = w - wr - ((k.c * v + k.b) * v + k.a) * v;
        const double dg = 1.0 - ((3.0 * k.c * v + 2.0 * k.b) * v + k.a);
        const double step = g / dg;
        w -= step;
        if (std::fabs(step) <= 1e-15 * w)
            break;
    }
    return w;
}

// The deviation and its derivative with respect to W.
void deviationAndSlope(const Deviation& k, double w, double* value, double* slope)
{
    const double v = w - 1.0;
    // Argon to water uses a·V + b·V·ln W; its slope follows from d/dW (V ln W) = ln W + V/W.
    if (k.subRange == SubRange::ArgonToWater) {
        const double ln = std::log(w);
        *value = k.a * v + k.b * v * ln;
        *slope = k.a + k.b * (ln + v / w);
        return;
    }
    // The coefficients a sub-range does not have are zero.
    const SubRangeInfo& i = info(k.subRange);
    // With a coefficient count of 1, as for water to indium, b and c are ignored even when set.
    const double b = i.coefficientCount >= 2 ? k.b : 0.0;
    const double c = i.coefficientCount >= 3 ? k.c : 0.0;
    *value = ((c * v + b) * v + k.a) * v;
    *slope = (3.0 * c * v + 2.0 * b) * v + k.a;
    // The d term is quadratic in W - W(Al), so both it and its slope are zero at W(Al) and the
    // deviation stays smooth there. W(Al) is recomputed on every call.
    if (k.subRange == SubRange::WaterToSilver && k.d != 0.0) {
        const double wAl = aluminiumW(k);
        if (w > wAl) {
            *value += k.d * (w - wAl) * (w - wAl);
            *slope += 2.0 * k.d * (w - wAl);
        }
    }
}

} // namespace

double referenceW(double celsius)
{
    if (!inRange(celsius))
        return kNan;
    const double kelvin = celsius + kKelvinAtZeroCelsius;
    if (celsius < kWaterTriplePoint)
        return std::exp(polynomial(kA, yOf(kelvin)));
    return polynomial(kC, xOf(kelvin));
}

double referenceSlope(double celsius)
{
    if (!inRange(celsius))
        return kNan;
    const double kelvin = celsius + kKelvinAtZeroCelsius;
    if (celsius < kWaterTriplePoint) {
        const double y = yOf(kelvin);
        // Chain rule: dy/dT = 1/(1.5·T), and a step in kelvin equals a step in Celsius.
        return std::exp(polynomial(kA, y)) * derivative(kA, y) / (1.5 * kelvin);
    }
    // dx/dT is 1/481, from the definition of x in xOf.
    return derivative(kC, xOf(kelvin)) / 481.0;
}

double referenceCelsius(double wr)
{
    if (!std::isfinite(wr) || wr <= 0.0)
        return kNan;
    // The two functions meet at the triple point of water only to about 5e-9
    // in W (1.3 microkelvin): each W is taken back by the function that
    // gives it, and a W between the two ends (which neither gives) is the
    // triple point of water.
    const double xWater = xOf(kWaterKelvin);
    // W at or above the high function's value at water belongs to the high range. A W above the
    // top of the widened range gives NaN.
    if (wr >= polynomial(kC, xWater)) {
        const double xTop = xOf(kHighestCelsius + kEndMarginK + kKelvinAtZeroCelsius);
        if (wr > polynomial(kC, xTop))
            return kNan;
        const auto f = [](double x) { return polynomial(kC, x); };
        const auto df = [](double x) { return derivative(kC, x); };
        const double x = solveRising(f, df, wr, xWater, xTop);
        // The found x is turned back into kelvin by undoing xOf, then into Celsius.
        return x * 481.0 + 754.15 - kKelvinAtZeroCelsius;
    }
    const double target = std::log(wr);
    // y is 1 at 273.16 K, so this is the low function's value at water.
    if (target >= polynomial(kA, 1.0))
        return kWaterTriplePoint;
    const double yBottom = yOf(kLowestCelsius - kEndMarginK + kKelvinAtZeroCelsius);
    if (target < polynomial(kA, yBottom))
        return kNan;
    const auto f = [](double y) { return polynomial(kA, y); };
    const auto df = [](double y) { return derivative(kA, y); };
    const double y = solveRising(f, df, target, yBottom, 1.0);
    // Undoes yOf: T = 273.16 K · exp(1.5·(y - 1)).
    return kWaterKelvin * std::exp(1.5 * y - 1.5) - kKelvinAtZeroCelsius;
}

const std::vector<SubRange>& subRanges()
{
    // Built once, in table order, from the ids in kSubRanges.
    static const std::vector<SubRange> all = [] {
        std::vector<SubRange> ids;
        for (const SubRangeInfo& i : kSubRanges)
            ids.push_back(i.id);
        return ids;
    }();
    return all;
}

const SubRangeInfo& info(SubRange subRange)
{
    for (const SubRangeInfo& i : kSubRanges) {
        if (i.id == subRange)
            return i;
    }
    return kSubRanges.front(); // not reached: every sub-range is in the table
}

// Only an exact, case-sensitive key matches, such as "water-zinc"; any other text gives nullopt.
std::optional<SubRange> subRangeFromKey(const std::string& key)
{
    for (const SubRangeInfo& i : kSubRanges) {
        if (key == i.key)
            return i.id;
    }
    return std::nullopt;
}

bool contains(SubRange subRange, double celsius, double marginK)
{
    const SubRangeInfo& i = info(subRange);
    // Both ends are inclusive and are widened by marginK, so a negative margin narrows the range.
    return celsius >= i.lowCelsius - marginK && celsius <= i.highCelsius + marginK;
}

double deviation(const Deviation& k, double w)
{
    // W must be finite and positive, since the argon-to-water form takes ln W.
    if (!std::isfinite(w) || w <= 0.0)
        return kNan;
    double value = 0.0;
    double slope = 0.0;
    deviationAndSlope(k, w, &value, &slope);
    return value;
}

double ratio(const Deviation& k, double celsius)
{
    const double wr = referenceW(celsius);
    if (std::isnan(wr))
        return kNan;
    double w = wr;
    for (int i = 0; i < 50; ++i) {
        double value = 0.0;
        double slope = 0.0;
        deviationAndSlope(k, w, &value, &slope);
        // Newton's method on g(W) = W - ΔW(W) - Wr with g' = 1 - dΔW/dW, starting from Wr.
        const double step = (w - value - wr) / (1.0 - slope);
        // A step that is not finite, as when the slope reaches 1, gives NaN.
        if (!std::isfinite(step))
            return kNan;
        w -= step;
        if (std::fabs(step) <= 1e-15 * w)
            return w;
    }
    // After 50 steps without meeting the tolerance, the last W is returned.
    return w;
}

double temperature(const Deviation& k, double w)
{
    const double dev = deviation(k, w);
    if (std::isnan(dev))
        return kNan;
    return referenceCelsius(w - dev);
}

double temperatureAt(const Thermometer& thermometer, double ohms)
{
    if (!std::isfinite(thermometer.rtpw) || !(thermometer.rtpw > 0.0))
        return kNan;
    return temperature(thermometer.deviation, ohms / thermometer.rtpw);
}

double resistanceAt(const Thermometer& thermometer, double celsius)
{
    // A temperature outside the reference range makes ratio NaN, and the NaN carries through to
    // the result.
    return thermometer.rtpw * ratio(thermometer.deviation, celsius);
}

std::vector<double> residualsMk(const Deviation& k, const std::vector<Point>& points)
{
    std::vector<double> residuals;
    residuals.reserve(points.size());
    // The residuals keep the order of the points; a W that cannot be inverted gives a NaN
    // residual.
    for (const Point& point : points)
        residuals.push_back((temperature(k, point.w) - point.celsius) * 1000.0);
    return residuals;
}

} // namespace Its90
