/*
 * Fits a probe to an ITS-90 sub-range's deviation function and describes the result in words.
 * fit() first clears the point fits, then finds Rtpw, either as entered or from the water point.
 * Each usable point other than the water point becomes a reference temperature and a W (its ohms
 * over Rtpw) for Its90::fit. Each recorded point then gets a residual and, where it was not
 * fitted, a reason. its90FitLines() runs last and builds its text from these fields.
 */
#include "ProbeIts90Fit.h"

#include <algorithm>
#include <cmath>

namespace ProbeIts90 {

namespace {

// A recorded point this close to the triple point of water gives the
// probe's Rtpw when none is entered.
constexpr double kWaterPointK = 0.05;

QString fixed(double value, int decimals)
{
    return CalResults::fixedText(value, decimals);
}

QString exponent(double value)
{
    return QString::number(value, 'E', 6);
}

bool rtpwEntered(const RunResults& r)
{
    // Rtpw counts as entered only when it is finite and above zero; NaN or zero means it must come
    // from the water point.
    return std::isfinite(r.setup.fitChoice.rtpw) && r.setup.fitChoice.rtpw > 0;
}

// The probe's Rtpw: as entered, else from the water point (its ohms over Wr
// at its reference temperature).
void findRtpw(RunResults& r)
{
    if (rtpwEntered(r)) {
        r.probeRtpw = r.setup.fitChoice.rtpw;
        r.probeRtpwSource = QStringLiteral("entered");
        return;
    }
    const int water = waterPoint(r);
    // With no water point, probeRtpw and its source are left unchanged, and fit() then tests
    // whether probeRtpw is finite.
    if (water < 0)
        return;
    const CalPoint* nearest = &r.points[water];
    // The probe's W at this temperature is taken as the reference function's, so Rtpw = R / Wr. At
    // 0.01 °C Wr is 1, so 25.5 Ω gives an Rtpw of 25.5 Ω.
    const double wr = Its90::referenceW(nearest->referenceCelsius);
    r.probeRtpw = nearest->probeOhms / wr;
    r.probeRtpwSource = QStringLiteral("from point %1 at %2 °C: its %3 Ω over Wr there (%4)")
                            .arg(nearest->number)
                            .arg(fixed(nearest->referenceCelsius, 4), fixed(nearest->probeOhms, 6),
                                 QString::number(wr, 'f', 8));
}

// Where each point is among those given to the ITS-90 fit (-1: not given).
std::vector<int> its90Inputs(const RunResults& r)
{
    // The positions must follow the order in which points() pushes them, because its90Fit.used is
    // indexed by position. Example: four usable points with the water point at index 1 give {0,
    // -1, 1, 2}.
    std::vector<int> at(std::size_t(r.points.size()), -1);
    const int water = waterPoint(r);
    int next = 0;
    for (int i = 0; i < r.points.size(); ++i) {
        if (r.points[i].inFit() && i != water)
            at[std::size_t(i)] = next++;
    }
    return at;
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
        // Only the sub-range's coefficientCount of a to d are printed, in that order.
        for (int i = 0; i < info.coefficientCount; ++i)
            lines << QStringLiteral("  %1 %2")
                         .arg(QLatin1String(info.coefficientNames[i]), -3)
                         .arg(exponent(values[i]));
        lines << QStringLiteral("  Rtpw %1 Ω (%2)").arg(fixed(r.probeRtpw, 6), r.probeRtpwSource);
        // The range starts at the triple point, so it always includes 0.01 °C even when every
        // fitted point lies above it.
        double from = Its90::kWaterTriplePoint;
        double to = Its90::kWaterTriplePoint;
        std::vector<double> residuals;
        for (int i = 0; i < r.points.size(); ++i) {
            if (r.pointFits[i].fitted) {
                from = std::min(from, r.points[i].referenceCelsius);
                to = std::max(to, r.points[i].referenceCelsius);
                residuals.push_back(r.pointFits[i].residualMk);
            }
        }
        lines << QStringLiteral("Valid from %1 °C to %2 °C: the fitted points' range with the "
                                "triple point of water")
                     .arg(fixed(from, 3), fixed(to, 3));
        lines << QStringLiteral("%1 point(s) fitted").arg(fit.pointsUsed);
        // An empty suffix for exactly one degree of freedom, otherwise "s".
        lines << QStringLiteral("%1 degree%2 of freedom")
                         .arg(fit.degreesOfFreedom)
                         .arg(fit.degreesOfFreedom == 1 ? "" : "s") +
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

} // namespace

// The point that gives the probe's Rtpw when none is entered: of the points
// the fit may use, the one nearest the triple point of water, within
// kWaterPointK of it; -1 for none. It gives Rtpw, not a coefficient.
int waterPoint(const RunResults& r)
{
    int nearest = -1;
    double nearestOff = kWaterPointK;
    // The loop condition makes the result -1 whenever Rtpw is entered, so no point is then set
    // aside as the water point. Because the test is <=, a later point at the same distance
    // replaces an earlier one.
    for (int i = 0; i < r.points.size() && !rtpwEntered(r); ++i) {
        const double off = std::fabs(r.points[i].referenceCelsius - Its90::kWaterTriplePoint);
        if (r.points[i].inFit() && off <= nearestOff) {
            nearest = i;
            nearestOff = off;
        }
    }
    return nearest;
}

std::vector<Its90::Point> points(const RunResults& r)
{
    std::vector<Its90::Point> out;
    const std::vector<int> at = its90Inputs(r);
    for (int i = 0; i < r.points.size(); ++i) {
        if (at[std::size_t(i)] >= 0)
            out.push_back({r.points[i].referenceCelsius, r.points[i].probeOhms / r.probeRtpw});
    }
    return out;
}

void fit(RunResults& r)
{
    const Its90::SubRange range = r.setup.fitChoice.subRange;
    const Its90::SubRangeInfo& info = Its90::info(range);
    // Pointwise results are rebuilt to match points. Residuals start as NaN, so points that are
    // unrecorded, or any point when there is no fit, keep no residual.
    r.pointFits = QVector<CalResults::PointFit>(r.points.size());
    for (CalResults::PointFit& f : r.pointFits)
        f.residualMk = std::nan("");
    findRtpw(r);
    if (!std::isfinite(r.probeRtpw)) {
        r.fitError = QStringLiteral("the probe's resistance at the triple point of water (Rtpw) "
                                    "is not known: enter it, or record a point within %1 K of "
                                    "0.01 °C")
                         .arg(kWaterPointK);
    } else {
        r.its90Fit = Its90::fit(range, points(r));
        r.fitted = r.its90Fit.ok;
        r.fitError = QString::fromStdString(r.its90Fit.error);
    }
    const std::vector<int> inputs = its90Inputs(r);
    const int water = waterPoint(r);
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        CalResults::PointFit& f = r.pointFits[i];
        if (!p.recorded)
            continue;
        // Every recorded point gets a residual when the fit succeeded, including points left out.
        // The value is in mK: a fitted 100.0012 °C against a reference of 100.0000 °C gives 1.2
        // mK.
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
        const int input = inputs[std::size_t(i)];
        // A point counts as fitted only when it was given to the fit (input >= 0) and the fit used
        // it.
        f.fitted = r.fitted && input >= 0 && r.its90Fit.used[std::size_t(input)];
        if (i == water)
            f.leftOut = QStringLiteral("it gives the probe's Rtpw, not a coefficient");
        else if (r.fitted && !f.fitted)
            f.leftOut =
                Its90::contains(range, p.referenceCelsius, Its90::kRangeMarginK)
                    ? QStringLiteral("at the triple point of water, where every term of "
                                     "the deviation function is nil")
                    : QStringLiteral("outside the sub-range %1").arg(QLatin1String(info.key));
    }
    // This runs last, because the lines read pointFits, including its leftOut reasons.
    its90FitLines(r);
}

} // namespace ProbeIts90
