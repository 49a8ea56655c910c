#include "CvdCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Cvd {

namespace {

// Temperatures are scaled by this in the fit so that the columns of the
// system are of similar size.
constexpr double kScale = 100.0;
// Points colder than this count as below 0 C; an ice point read a little low
// still counts as 0 C (the C term there is far below a microkelvin).
constexpr double kBelowZero = -1.0;
// Points closer than this are one temperature for the fit: a set point run
// twice (an ice point at the start and at the end) tells no coefficient
// from another, and a near-singular solve from it gives nonsense.
constexpr double kSameTemperatureK = 1.0;

// How many temperatures Points hold, points closer than kSameTemperatureK
// counting as one.
std::size_t distinctTemperatures(const std::vector<Point>& points)
{
    std::vector<double> t;
    for (const Point& point : points)
        t.push_back(point.celsius);
    std::sort(t.begin(), t.end());
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i == 0 || t[i] - t[i - 1] >= kSameTemperatureK)
            ++n;
    return n;
}

double cvdTerm(double celsius)
{
    return celsius < 0.0 ? (celsius - 100.0) * celsius * celsius * celsius : 0.0;
}

// Solves the N x N system M x = v by Gaussian elimination with partial
// pivoting; false when a pivot is negligible against its column (the points
// do not determine the unknowns).
template <std::size_t N>
bool solve(std::array<std::array<double, N>, N> m, std::array<double, N> v,
           std::array<double, N>* x)
{
    std::array<double, N> size{};
    for (std::size_t c = 0; c < N; ++c) {
        for (std::size_t r = 0; r < N; ++r)
            size[c] = std::max(size[c], std::fabs(m[r][c]));
        if (size[c] == 0.0)
            return false;
    }
    for (std::size_t c = 0; c < N; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < N; ++r) {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        }
        if (std::fabs(m[pivot][c]) <= 1e-11 * size[c])
            return false;
        std::swap(m[pivot], m[c]);
        std::swap(v[pivot], v[c]);
        for (std::size_t r = c + 1; r < N; ++r) {
            const double f = m[r][c] / m[c][c];
            for (std::size_t k = c; k < N; ++k)
                m[r][k] -= f * m[c][k];
            v[r] -= f * v[c];
        }
    }
    for (std::size_t c = N; c-- > 0;) {
        double sum = v[c];
        for (std::size_t k = c + 1; k < N; ++k)
            sum -= m[c][k] * (*x)[k];
        (*x)[c] = sum / m[c][c];
    }
    return true;
}

// Least squares of R - known(t) = sum p_j f_j(t), each row weighted by 1/w.
// Basis: f0 = 1, f1 = t/s, f2 = (t/s)^2, f3 = cvdTerm(t)/s^4 (s = kScale).
template <std::size_t N>
bool leastSquares(const std::vector<Point>& points, const Coefficients& nominalK,
                  std::array<double, N>* p)
{
    std::array<std::array<double, N>, N> m{};
    std::array<double, N> v{};
    for (const Point& point : points) {
        const double t = point.celsius;
        const double u = t / kScale;
        const std::array<double, 4> basis{1.0, u, u * u, cvdTerm(t) / std::pow(kScale, 4)};
        // The nominal terms this fit does not determine, in ohms per R0.
        double fixedPart = 0.0;
        if (N < 2)
            fixedPart += nominalK.a * t;
        if (N < 3)
            fixedPart += nominalK.b * t * t;
        if (N < 4)
            fixedPart += nominalK.c * cvdTerm(t);
        const double weight = 1.0 / slope(nominalK, t);
        std::array<double, N> row{};
        for (std::size_t j = 0; j < N; ++j)
            row[j] = basis[j] * (j == 0 ? 1.0 + fixedPart : 1.0) * weight;
        const double target = point.ohms * weight;
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t j = 0; j < N; ++j)
                m[i][j] += row[i] * row[j];
            v[i] += row[i] * target;
        }
    }
    return solve(m, v, p);
}

} // namespace

double resistance(const Coefficients& k, double celsius)
{
    const double t = celsius;
    return k.r0 * (1.0 + k.a * t + k.b * t * t + k.c * cvdTerm(t));
}

double cTerm(double celsius)
{
    return cvdTerm(celsius);
}

double slope(const Coefficients& k, double celsius)
{
    const double t = celsius;
    double d = k.a + 2.0 * k.b * t;
    if (t < 0.0)
        d += k.c * (4.0 * t * t * t - 300.0 * t * t);
    return k.r0 * d;
}

double temperature(const Coefficients& k, double ohms)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(ohms) || ohms <= 0.0 || !(k.r0 > 0.0))
        return nan;
    // Start from the quadratic (exact at and above 0 C), then Newton.
    const double ratio = ohms / k.r0;
    double t = (ratio - 1.0) / k.a;
    const double disc = k.a * k.a - 4.0 * k.b * (1.0 - ratio);
    if (k.b != 0.0 && disc >= 0.0)
        t = (-k.a + std::sqrt(disc)) / (2.0 * k.b);
    if (!std::isfinite(t))
        return nan;
    for (int i = 0; i < 50; ++i) {
        const double d = slope(k, t);
        if (!(d > 0.0))
            return nan;
        const double step = (resistance(k, t) - ohms) / d;
        t -= step;
        if (std::fabs(step) < 1e-10)
            return t;
    }
    return nan;
}

Fit fit(const std::vector<Point>& points)
{
    Fit result;
    for (const Point& point : points) {
        if (!std::isfinite(point.ohms) || point.ohms <= 0.0 || !std::isfinite(point.celsius)) {
            result.error = "A point's resistance or temperature is not a usable number.";
            return result;
        }
    }
    const Coefficients nominalK = nominal();
    std::vector<Point> used;
    std::size_t below = 0;
    for (const Point& point : points) {
        if (point.celsius < kBelowZero)
            ++below;
        else
            used.push_back(point);
    }
    const bool withC = below > 0 && distinctTemperatures(points) >= 4;
    if (withC)
        used = points;
    if (used.empty()) {
        result.error =
            points.empty()
                ? "There are no points to fit."
                : "Too few points: a fit needs a point at or above 0 C, or four points in all.";
        return result;
    }
    // As many coefficients as the points have temperatures (at most R0, A
    // and B without C): a set point run twice gives a degree of freedom,
    // not a coefficient.
    const std::size_t unknowns = withC ? 4 : std::min<std::size_t>(3, distinctTemperatures(used));
    if (distinctTemperatures(used) < unknowns) {
        result.error = "The points do not determine the coefficients (two of them at the "
                       "same temperature).";
        return result;
    }
    std::array<double, 4> p{};
    bool solved = false;
    if (withC) {
        std::array<double, 4> q{};
        solved = leastSquares<4>(used, nominalK, &q);
        p = q;
    } else if (unknowns == 3) {
        std::array<double, 3> q{};
        solved = leastSquares<3>(used, nominalK, &q);
        std::copy(q.begin(), q.end(), p.begin());
    } else if (unknowns == 2) {
        std::array<double, 2> q{};
        solved = leastSquares<2>(used, nominalK, &q);
        std::copy(q.begin(), q.end(), p.begin());
    } else {
        std::array<double, 1> q{};
        solved = leastSquares<1>(used, nominalK, &q);
        p[0] = q[0];
    }
    if (!solved || !(p[0] > 0.0) || !std::isfinite(p[0])) {
        result.error = "The points do not determine the coefficients (are two of them at the "
                       "same temperature?).";
        return result;
    }
    Coefficients k = nominalK;
    k.r0 = p[0];
    if (unknowns >= 2)
        k.a = p[1] / kScale / p[0];
    if (unknowns >= 3)
        k.b = p[2] / (kScale * kScale) / p[0];
    if (unknowns >= 4)
        k.c = p[3] / std::pow(kScale, 4) / p[0];
    result.ok = true;
    result.coefficients = k;
    result.used.assign(points.size(), false);
    result.coldest = used.front().celsius;
    result.warmest = used.front().celsius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        result.used[i] = withC || !(points[i].celsius < kBelowZero);
        if (result.used[i]) {
            result.coldest = std::min(result.coldest, points[i].celsius);
            result.warmest = std::max(result.warmest, points[i].celsius);
        }
    }
    result.degreesOfFreedom = static_cast<int>(used.size() - unknowns);
    result.fittedA = unknowns >= 2;
    result.fittedB = unknowns >= 3;
    result.fittedC = unknowns >= 4;
    return result;
}

std::vector<double> residualsMk(const Coefficients& k, const std::vector<Point>& points)
{
    std::vector<double> residuals;
    residuals.reserve(points.size());
    for (const Point& point : points)
        residuals.push_back((temperature(k, point.ohms) - point.celsius) * 1000.0);
    return residuals;
}

ResidualSummary summarise(const std::vector<double>& residualsMk)
{
    ResidualSummary summary;
    if (residualsMk.empty())
        return summary;
    double squares = 0.0;
    for (double r : residualsMk) {
        squares += r * r;
        if (std::fabs(r) > std::fabs(summary.maxMk))
            summary.maxMk = r;
    }
    summary.rmsMk = std::sqrt(squares / static_cast<double>(residualsMk.size()));
    return summary;
}

} // namespace Cvd
