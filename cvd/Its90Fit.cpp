// The least-squares fit of a sub-range's deviation coefficients.
#include "Its90.h"

#include <Eigen/Dense>

#include <cmath>

namespace Its90 {

namespace {

// The terms of the deviation function that a, b and c multiply, at W.
double term(SubRange subRange, int j, double w)
{
    const double v = w - 1.0;
    if (subRange == SubRange::ArgonToWater)
        return j == 0 ? v : v * std::log(w);
    return j == 0 ? v : j == 1 ? v * v : v * v * v;
}

// Least squares of m p = v: the columns scaled to unit length, then a
// Householder QR with column pivoting. False when the columns are not
// independent (the points do not tell the coefficients apart).
bool leastSquares(const Eigen::MatrixXd& m, const Eigen::VectorXd& v, Eigen::VectorXd* p)
{
    const Eigen::VectorXd scale = m.colwise().norm().transpose();
    if (!(scale.array() > 0.0).all() || !scale.allFinite())
        return false;
    const Eigen::MatrixXd scaled = m * scale.cwiseInverse().asDiagonal();
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(scaled);
    qr.setThreshold(1e-10);
    if (qr.rank() < m.cols())
        return false;
    *p = qr.solve(v).cwiseQuotient(scale);
    return p->allFinite();
}

} // namespace

Fit fit(SubRange subRange, const std::vector<Point>& points)
{
    Fit result;
    result.deviation.subRange = subRange;
    for (const Point& point : points) {
        if (!std::isfinite(point.celsius) || !std::isfinite(point.w) || point.w <= 0.0) {
            result.error = "A point's W or temperature is not a usable number.";
            return result;
        }
    }
    const SubRangeInfo& range = info(subRange);
    // Water to silver: a, b and c from the points up to aluminium, then d.
    const bool twoStages = subRange == SubRange::WaterToSilver;
    const double aluminium = info(SubRange::WaterToAluminium).highCelsius;
    const int firstCount = twoStages ? 3 : range.coefficientCount;
    std::vector<const Point*> first;
    std::vector<const Point*> second;
    result.used.assign(points.size(), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& point = points[i];
        if (!contains(subRange, point.celsius, kRangeMarginK) ||
            std::fabs(point.celsius - kWaterTriplePoint) <= kWaterMarginK)
            continue;
        result.used[i] = true;
        if (twoStages && point.celsius > aluminium + kRangeMarginK)
            second.push_back(&point);
        else
            first.push_back(&point);
    }
    result.pointsUsed = static_cast<int>(first.size() + second.size());
    result.degreesOfFreedom = result.pointsUsed - range.coefficientCount;
    if (static_cast<int>(first.size()) < firstCount || (twoStages && second.empty())) {
        result.error =
            std::string("Too few points for the sub-range ") + range.name + ": it needs ";
        result.error += twoStages ? "three up to the freezing point of aluminium and one above it"
                                  : std::to_string(firstCount);
        result.error += " inside it besides the triple point of water, and has " +
                        std::to_string(result.pointsUsed) + ".";
        return result;
    }
    const std::string apart = "The points do not determine the coefficients (are two of them at "
                              "the same temperature?).";

    // Each row: W - Wr(t) = sum p_j term_j(W), weighted by 1 / (dWr/dt) so
    // that its residual is in kelvin.
    Eigen::MatrixXd m(static_cast<Eigen::Index>(first.size()), firstCount);
    Eigen::VectorXd v(m.rows());
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
        const Point& point = *first[static_cast<std::size_t>(r)];
        const double weight = 1.0 / referenceSlope(point.celsius);
        for (int j = 0; j < firstCount; ++j)
            m(r, j) = term(subRange, j, point.w) * weight;
        v(r) = (point.w - referenceW(point.celsius)) * weight;
    }
    Eigen::VectorXd p;
    if (!leastSquares(m, v, &p)) {
        result.error = apart;
        return result;
    }
    Deviation& k = result.deviation;
    k.a = p(0);
    k.b = firstCount >= 2 ? p(1) : 0.0;
    k.c = firstCount >= 3 ? p(2) : 0.0;

    if (twoStages) {
        // Above aluminium: W - Wr(t) - (a, b, c terms) = d (W - W(Al))^2.
        const double wAluminium = ratio(k, aluminium);
        Eigen::MatrixXd m2(static_cast<Eigen::Index>(second.size()), 1);
        Eigen::VectorXd v2(m2.rows());
        for (Eigen::Index r = 0; r < m2.rows(); ++r) {
            const Point& point = *second[static_cast<std::size_t>(r)];
            const double weight = 1.0 / referenceSlope(point.celsius);
            m2(r, 0) = (point.w - wAluminium) * (point.w - wAluminium) * weight;
            v2(r) = (point.w - referenceW(point.celsius) - deviation(k, point.w)) * weight;
        }
        if (!leastSquares(m2, v2, &p)) {
            result.error = apart;
            return result;
        }
        k.d = p(0);
    }
    result.ok = true;
    result.residualsMk = residualsMk(k, points);
    return result;
}

} // namespace Its90
