// Trend: the chart of one series against local time. Draws the span shown
// reduced to a few points per pixel column, broken where more than three
// reading intervals pass without a reading; the value axis fits the points
// shown and is labelled with their units. Follows the newest point (a span
// longer than the series shows the whole series across the chart), or holds
// still once the user drags or zooms the time axis with the mouse.
#pragma once

#include "TrendSeries.h"

#include <QWidget>

class QCustomPlot;
class QCPGraph;
class QCPTextElement;

class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    // The series shown (not owned; may be null). Keeps the follow state.
    void setSeries(const TrendSeries* series, const QString& title);
    const TrendSeries* series() const { return m_series; }
    // Length of the span in seconds when following; 0 shows all points.
    void setSpan(double seconds);
    double span() const { return m_span; }
    void setFollowing(bool follow);
    bool following() const { return m_following; }

    // The time span shown, in seconds since the epoch.
    double shownFrom() const;
    double shownTo() const;
    // Points drawn at the last redraw.
    int drawnPoints() const;

    // Puts the series' points into the chart and draws it now.
    void redraw();
    // The chart as it stands on the screen, as the bytes of a PNG image or of
    // a one-page PDF document; empty when it cannot be drawn.
    // Heading and Footer (empty: none) are drawn above and below the chart
    // in the image only.
    QByteArray pngImage(const QString& heading = QString(), const QString& footer = QString());
    QByteArray pdfImage(const QString& heading = QString(), const QString& footer = QString());
    // The value axis' label as shown.
    QString valueAxisLabel() const;

    QCustomPlot* plot() const { return m_plot; }

signals:
    // The user dragged or zoomed: the chart no longer follows.
    void followingChanged(bool following);
    // The span shown changed (after a redraw).
    void shownRangeChanged();

protected:
    // A new width has other pixel columns: the points are reduced again.
    void resizeEvent(QResizeEvent* event) override;

private:
    void userMovedRange();
    void updateTimeFormat();
    class ImageText;

    QCustomPlot* m_plot;
    QCPGraph* m_graph;
    QCPTextElement* m_title;
    const TrendSeries* m_series = nullptr;
    double m_span = 0;
    bool m_following = true;
    bool m_redrawing = false;
};
