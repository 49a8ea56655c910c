/*
 * Draws one TrendSeries as a QCustomPlot graph against local time, with a bold title row above the
 * plot. Every setter, resize and time-axis range change leads to redraw. When following, redraw
 * picks the time range itself; otherwise it keeps the range the user dragged or zoomed to. It then
 * reduces the points to the pixel columns, fits the value axis and replots at once. pngImage and
 * pdfImage draw the chart as it stands, with an ImageText in scope so that the heading and footer
 * exist only while the image is drawn.
 */
#include "TrendChart.h"

#include "Clock.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

// The heading and footer of an image: in the chart while it is drawn into the
// image, the chart as it was again afterwards.
class TrendChart::ImageText {
public:
    ImageText(TrendChart& chart, const QString& heading, const QString& footer)
        : m_chart(chart), m_title(chart.m_title->text())
    {
        QCustomPlot* plot = chart.m_plot;
        if (!heading.isEmpty())
            chart.m_title->setText(heading);
        if (!footer.isEmpty()) {
            // The footer gets a new row below every existing row, so it sits under the axis rect.
            m_footer = new QCPTextElement(plot, footer, QFont(chart.font().family(), 9));
            plot->plotLayout()->addElement(plot->plotLayout()->rowCount(), 0, m_footer);
        }
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    ~ImageText()
    {
        QCustomPlot* plot = m_chart.m_plot;
        if (m_footer) {
            // Removing the footer leaves an empty row; simplify drops it so the layout is as it
            // was before.
            plot->plotLayout()->remove(m_footer);
            plot->plotLayout()->simplify();
        }
        m_chart.m_title->setText(m_title);
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    ImageText(const ImageText&) = delete;
    ImageText& operator=(const ImageText&) = delete;

private:
    TrendChart& m_chart;
    QString m_title;
    QCPTextElement* m_footer = nullptr;
};

TrendChart::TrendChart(QWidget* parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    m_graph = m_plot->addGraph();
    QPen pen(QColor(0, 90, 180));
    // A cosmetic pen stays one pixel wide at any zoom and in the scaled PDF painter.
    pen.setCosmetic(true);
    m_graph->setPen(pen);
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    // The points are already reduced per pixel column.
    m_graph->setAdaptiveSampling(false);
    m_title = new QCPTextElement(m_plot, QString(), QFont(font().family(), 10, QFont::Bold));
    // The title goes into a new top row, above the axis rect in row 1.
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, m_title);

    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    // Matches the local time that LogPage writes and that the log reader turns into epoch seconds.
    ticker->setDateTimeSpec(Qt::LocalTime);
    m_plot->xAxis->setTicker(ticker);
    m_plot->yAxis->ticker()->setTickCount(6);
    m_plot->xAxis->setLabel(QStringLiteral("Local time"));

    // Drag and wheel act on the time axis only; the value axis fits the points.
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    // Only a left press can start a drag, so only it stops following.
    connect(m_plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            userMovedRange();
    });
    connect(m_plot, &QCustomPlot::mouseWheel, this, [this] { userMovedRange(); });
    // redraw sets the range itself; without this guard that change would call redraw again from
    // inside redraw.
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_redrawing)
            redraw();
    });
    setMinimumSize(320, 200);
}

void TrendChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the plot has laid out its new size.
    QMetaObject::invokeMethod(this, &TrendChart::redraw, Qt::QueuedConnection);
}

void TrendChart::userMovedRange()
{
    if (m_following) {
        m_following = false;
        emit followingChanged(false);
    }
}

void TrendChart::setSeries(const TrendSeries* series, const QString& title)
{
    m_series = series;
    m_title->setText(title);
    redraw();
}

void TrendChart::setSpan(double seconds)
{
    m_span = seconds;
    redraw();
}

void TrendChart::setFollowing(bool follow)
{
    if (m_following == follow)
        return;
    m_following = follow;
    emit followingChanged(follow);
    redraw();
}

double TrendChart::shownFrom() const
{
    return m_plot->xAxis->range().lower;
}

double TrendChart::shownTo() const
{
    return m_plot->xAxis->range().upper;
}

int TrendChart::drawnPoints() const
{
    return m_graph->dataCount();
}

void TrendChart::updateTimeFormat()
{
    auto ticker = m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    const double length = m_plot->xAxis->range().size();
    // A range of 300 s shows "HH:mm:ss", a range of 2 h shows "HH:mm", and a week adds the date on
    // a second line.
    if (length <= 600)
        ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    else if (length <= 86400)
        ticker->setDateTimeFormat(QStringLiteral("HH:mm"));
    else
        ticker->setDateTimeFormat(QStringLiteral("HH:mm\ndd/MM/yyyy"));
}

void TrendChart::redraw()
{
    m_redrawing = true;
    QVector<double> times;
    QVector<double> values;
    if (m_series && !m_series->isEmpty()) {
        if (m_following) {
            const double newest = m_series->last().time;
            const double oldest = m_series->at(0).time;
            // A span longer than the series shows the whole series.
            double from = m_span > 0 ? std::max(newest - m_span, oldest) : oldest;
            if (newest - from < 1)
                from = newest - 1; // a single point still gets a span
            m_plot->xAxis->setRange(from, newest);
        }
        const QCPRange range = m_plot->xAxis->range();
        // The width is at least 1, so a hidden or collapsed chart still reduces to one column.
        const int columns = std::max(1, m_plot->axisRect()->width());
        // More than three reading intervals without a reading: a gap.
        const double interval = m_series->readingInterval(range.lower, range.upper);
        // With one reading every 10 s, a 5-minute pause is longer than 30 s, so the line is broken
        // there.
        m_series->reduce(range.lower, range.upper, columns, times, values, 3 * interval);
        // The value axis fits the points inside the span.
        double lo = INFINITY;
        double hi = -INFINITY;
        // Points that are NaN, or that lie outside the shown range, do not widen the value axis.
        for (int i = 0; i < times.size(); ++i) {
            if (times[i] >= range.lower && times[i] <= range.upper && !std::isnan(values[i])) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
        }
        // lo is greater than hi only when no point counted, and then the value axis keeps its last
        // range.
        if (lo <= hi) {
            // For values from 20 to 30 the margin is 0.5; for a flat value of 100 it is max(0.01,
            // 0.001) = 0.01, so the axis never has zero height.
            const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 1e-4, 1e-3);
            m_plot->yAxis->setRange(lo - margin, hi + margin);
        }
    } else {
        // The program's clock, which also times the points.
        const double now = double(appClock().now().toMSecsSinceEpoch()) / 1000.0;
        // With no points, the chart shows the span, or 600 s when the span is 0, ending at the app
        // clock's now.
        m_plot->xAxis->setRange(now - (m_span > 0 ? m_span : 600), now);
    }
    // The last argument tells QCustomPlot the times are already in order, so it does not sort
    // them.
    m_graph->setData(times, values, true);
    const QString units = m_series ? m_series->units() : QString();
    m_plot->yAxis->setLabel(units.isEmpty() ? QStringLiteral("Value")
                                            : QStringLiteral("Value (%1)").arg(units));
    updateTimeFormat();
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
    // The guard is cleared before the signal, so listeners that move the axis do get a redraw.
    m_redrawing = false;
    emit shownRangeChanged();
}

QString TrendChart::valueAxisLabel() const
{
    return m_plot->yAxis->label();
}

QByteArray TrendChart::pngImage(const QString& heading, const QString& footer)
{
    const ImageText text(*this, heading, footer);
    // As QCustomPlot writes a PNG file itself: the chart at its size, marked 96 dpi.
    QImage image = m_plot->toPixmap().toImage();
    // 96 / 0.0254 is about 3779.5, which becomes 3779 dots per metre, the 96 dpi mark.
    const int dotsPerMeter = int(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

QByteArray TrendChart::pdfImage(const QString& heading, const QString& footer)
{
    const ImageText text(*this, heading, footer);
    // As QCustomPlot writes a PDF file itself: one page the chart's size, a
    // pixel of the screen a point of the page, fonts sized as on the screen,
    // lines drawn as vectors with their widths scaled.
    const QSize size = m_plot->size();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // An empty chart size would give a zero-sized page, so the result is empty bytes.
    if (size.isEmpty() || !buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    {
        QPdfWriter writer(&buffer);
        // At the screen's logical dpi, a page of size points maps one screen pixel to one point.
        writer.setResolution(m_plot->logicalDpiY());
        QPageLayout layout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF());
        layout.setMode(QPageLayout::FullPageMode);
        if (!writer.setPageLayout(layout))
            return QByteArray();
        QCPPainter painter;
        if (!painter.begin(&writer))
            return QByteArray();
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNonCosmetic);
        // The window maps the painter to the chart's pixel coordinates, so toPainter draws at
        // screen size.
        painter.setWindow(QRect(QPoint(0, 0), size));
        m_plot->toPainter(&painter, size.width(), size.height());
        if (!painter.end())
            return QByteArray();
    }
    return bytes;
}
