/*
 * Draws one certificate block: each point's residual with its expanded uncertainty as a bar, the
 * curve ±U(t) as two lines inside a framed grid, the axes' numbers and titles, and a three-line
 * legend below. height gives the block's size from fixed point measures, so a caller can add a
 * block of that height whose closure calls draw with the block's top. The x range spans every
 * point's and curve sample's temperature, the y range is symmetric about zero up to the largest
 * residual plus its U or curve value, and both are rounded to whole steps of 1, 2 or 5 times a
 * power of ten.
 */
#include "CertificatePlot.h"

#include "CertificatePages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Points of the plot's parts.
constexpr double kPlotHeight = 210.0;
// Margins in points between the block's edges and the framed plotting area.
constexpr double kLeft = 48.0;   // the y axis's numbers and title
constexpr double kBottom = 30.0; // the x axis's numbers and title
constexpr double kTop = 6.0;
constexpr double kRight = 8.0;
// Legend line spacing in points, for kLegendLines lines.
constexpr double kLegendLine = 13.0;
constexpr int kLegendLines = 3;

// A step of 1, 2 or 5 times a power of ten giving about Count steps over Span.
double niceStep(double span, int count)
{
    // For span 37 and count 8, raw is 4.625, power is 1 and the first multiple at least 4.625 is
    // 5, giving a step of 5.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10.0 * power;
}

QString tickText(double value, double step)
{
    // Decimals follow the step: 0.5 gives 1, 5 or 20 give 0. The 1e-9 keeps a step of 0.1 at one
    // decimal when its logarithm comes out just below -1.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    const QString text = QString::number(value, 'f', decimals);
    // A tiny negative value rounded to zero loses its minus sign, so the axis never shows "-0".
    return text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0 ? text.mid(1) : text;
}

} // namespace

double CertificatePlot::height(const CertificatePages& pages)
{
    // 210 points of plot, three 13-point legend lines and 4 points below: 253 points in all.
    return pages.pt(kPlotHeight + kLegendLines * kLegendLine + 4.0);
}

void CertificatePlot::draw(QPainter& p, const CertificatePages& pages, double top) const
{
    // The plotting area's height is the plot part less its top and bottom margins, 174 points.
    const QRectF area(pages.pt(kLeft), top + pages.pt(kTop),
                      pages.width() - pages.pt(kLeft + kRight),
                      pages.pt(kPlotHeight - kTop - kBottom));

    // The ranges: every point with its bar and the curve, a little beyond.
    double tMin = INFINITY, tMax = -INFINITY, yMax = 0.0;
    for (const Point& point : points) {
        tMin = std::min(tMin, point.celsius);
        tMax = std::max(tMax, point.celsius);
        // A point without a bar (negative uMk) counts its residual alone.
        yMax = std::max(yMax, std::abs(point.residualMk) + std::max(0.0, point.uMk));
    }
    for (const auto& c : curve) {
        tMin = std::min(tMin, c.first);
        tMax = std::max(tMax, c.first);
        yMax = std::max(yMax, std::abs(c.second));
    }
    // With no points and no curve, the axis runs from 0 to 100 °C.
    if (!std::isfinite(tMin)) {
        tMin = 0.0;
        tMax = 100.0;
    }
    // A span below 1 °C is widened by 1 each side, so a single point at 20 gives 19 to 21 before
    // rounding.
    if (tMax - tMin < 1.0) {
        tMin -= 1.0;
        tMax += 1.0;
    }
    const double xStep = niceStep(tMax - tMin, 8);
    // The frame at whole steps; a point a few hundredths of a step beyond
    // one (a reference at 200.01 C) is drawn on the frame.
    tMin = std::floor(tMin / xStep + 0.02 + 1e-9) * xStep;
    tMax = std::ceil(tMax / xStep - 0.02 - 1e-9) * xStep;
    // A zero, NaN or infinite extent falls back to ±1 mK.
    if (!(yMax > 0.0) || !std::isfinite(yMax))
        yMax = 1.0;
    // The step is chosen over the full ±yMax span with 5% headroom, then yMax rounded up to a
    // whole step: yMax 3.2 gives 6.72 / 8 = 0.84, a step of 1 and a range of ±4 mK.
    const double yStep = niceStep(2 * yMax * 1.05, 8);
    yMax = std::ceil(yMax * 1.05 / yStep) * yStep;

    // Temperatures map linearly across the frame; zero mK maps to its middle and ±yMax to its top
    // and bottom, up being smaller y.
    auto x = [&](double t) { return area.left() + (t - tMin) / (tMax - tMin) * area.width(); };
    auto y = [&](double mk) { return area.center().y() - mk / yMax * area.height() / 2; };

    QPen pen(Qt::black);
    const QFont small = pages.font(7.5);
    p.setFont(small);
    const QFontMetricsF fm(small, p.device());

    // Grid (dotted), frame, zero line and the axes' numbers.
    pen.setWidthF(pages.pt(0.25));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // Half a step of slack keeps the line at tMax despite the sum's rounding errors.
    for (double t = tMin; t <= tMax + xStep / 2; t += xStep)
        p.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
    for (double v = -yMax; v <= yMax + yStep / 2; v += yStep)
        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
    pen.setStyle(Qt::SolidLine);
    pen.setWidthF(pages.pt(0.6));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
    p.drawLine(QPointF(area.left(), y(0)), QPointF(area.right(), y(0)));
    for (double t = tMin; t <= tMax + xStep / 2; t += xStep) {
        const QString text = tickText(t, xStep);
        const double w = fm.horizontalAdvance(text);
        // Each number is centred under its line, its baseline one ascent below the frame plus 2
        // points.
        p.drawText(QPointF(x(t) - w / 2, area.bottom() + pages.pt(2) + fm.ascent()), text);
    }
    for (double v = -yMax; v <= yMax + yStep / 2; v += yStep) {
        const QString text = tickText(v, yStep);
        const double w = fm.horizontalAdvance(text);
        p.drawText(QPointF(area.left() - pages.pt(3) - w, y(v) + fm.ascent() / 2 - pages.pt(1)),
                   text);
    }
    const QString xTitle = QStringLiteral("Temperature t / °C");
    p.drawText(QPointF(area.center().x() - fm.horizontalAdvance(xTitle) / 2,
                       area.bottom() + pages.pt(4) + fm.height() + fm.ascent()),
               xTitle);
    const QString yTitle = QStringLiteral("Residual, U / mK");
    p.save();
    // The title is turned to read upwards, its baseline an ascent in from the block's left edge,
    // centred on the frame's height.
    p.translate(area.left() - pages.pt(kLeft) + fm.ascent() + pages.pt(1), area.center().y());
    p.rotate(-90);
    p.drawText(QPointF(-fm.horizontalAdvance(yTitle) / 2, 0), yTitle);
    p.restore();

    // U(t) and -U(t): solid lines, clipped to the frame.
    p.save();
    // The clip lies one point outside the frame so a curve along its edge is not cut through its
    // stroke.
    p.setClipRect(area.adjusted(-pages.pt(1), -pages.pt(1), pages.pt(1), pages.pt(1)));
    pen.setWidthF(pages.pt(1.2));
    p.setPen(pen);
    for (double sign : {1.0, -1.0}) {
        QPainterPath path;
        // The curve is joined in its given order; an empty curve draws nothing.
        for (int i = 0; i < curve.size(); ++i) {
            const QPointF at(x(curve[i].first), y(sign * curve[i].second));
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        p.drawPath(path);
    }

    // Points and bars are drawn after the clip is lifted, so none is cut off at the frame.
    p.restore();

    // Each point: its residual as a marker (filled circle when fitted, open
    // square when not), its U (k = 2) as a bar with ends.
    const double r = pages.pt(2.6);
    const double cap = pages.pt(2.5);
    for (const Point& point : points) {
        const double px = x(point.celsius);
        const double py = y(point.residualMk);
        pen.setWidthF(pages.pt(0.7));
        p.setPen(pen);
        // A zero U still draws its two caps at the residual; a negative one draws no bar.
        if (point.uMk >= 0.0) {
            const double hi = y(point.residualMk + point.uMk);
            const double lo = y(point.residualMk - point.uMk);
            p.drawLine(QPointF(px, hi), QPointF(px, lo));
            p.drawLine(QPointF(px - cap, hi), QPointF(px + cap, hi));
            p.drawLine(QPointF(px - cap, lo), QPointF(px + cap, lo));
        }
        // Markers come after their bars; the white square covers the bar behind it.
        if (point.fitted) {
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(px, py), r, r);
        } else {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(px - r, py - r, 2 * r, 2 * r));
        }
        p.setBrush(Qt::NoBrush);
    }

    // The legend, one line a mark.
    double ly = top + pages.pt(kPlotHeight + 2);
    const double lx = area.left();
    const double textX = lx + pages.pt(28);
    auto legendText = [&](const QString& text) {
        p.setPen(QPen(Qt::black));
        p.drawText(QPointF(textX, ly + fm.ascent()), text);
        ly += pages.pt(kLegendLine);
    };
    // Raises the symbols to about the middle of the text's capitals.
    const double mid = fm.ascent() / 2 + pages.pt(1);
    pen.setWidthF(pages.pt(1.2));
    p.setPen(pen);
    p.drawLine(QPointF(lx, ly + mid), QPointF(lx + pages.pt(22), ly + mid));
    legendText(QStringLiteral("Solid lines: +U(t) and -U(t), the fitted curve's expanded "
                              "uncertainty (k = 2) over its validity range"));
    pen.setWidthF(pages.pt(0.7));
    p.setPen(pen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(lx + pages.pt(11), ly + mid), r, r);
    p.drawLine(QPointF(lx + pages.pt(11), ly + mid - pages.pt(5)),
               QPointF(lx + pages.pt(11), ly + mid + pages.pt(5)));
    p.setBrush(Qt::NoBrush);
    legendText(QStringLiteral("Filled circle: a fitted point's residual (the curve's temperature "
                              "minus the reference's); bar: its U (k = 2)"));
    p.setPen(pen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(lx + pages.pt(11) - r, ly + mid - r, 2 * r, 2 * r));
    p.setBrush(Qt::NoBrush);
    legendText(QStringLiteral("Open square: a point the fit did not use"));
}
