// Trend: the series of every measured value the window decodes. Each value
// that is a number becomes a point (time of decoding, value) of the series of
// the units in force; a change of units (or a clock set back) starts a new
// series. While a calibration run switches the instrument between inputs A
// and B, the readings of each input go to a series of that input, so that
// the two are never drawn as one curve. Values that are no numbers are
// counted in the series of their units, not plotted.
#pragma once

#include "TrendSeries.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class TrendRecorder : public QObject {
    Q_OBJECT
public:
    explicit TrendRecorder(QObject* parent = nullptr);
    ~TrendRecorder() override;

    // A decoded "ME" reply: field 1 is the value; the time is the program's
    // clock now. Input: the input a calibration run set ('A' or 'B'), or null.
    void addMeasurement(const QStringList& fields, const QString& units, QChar input = QChar());
    // One value text taken at the given time.
    void addValue(const QDateTime& when, const QString& value, const QString& units,
                  QChar input = QChar());

    int seriesCount() const { return int(m_series.size()); }
    const TrendSeries& series(int index) const { return *m_series[size_t(index)]; }

signals:
    // A point or a non-numeric count was added to the series of that index.
    void seriesChanged(int index);
    // A new series was started (its index is seriesCount() - 1).
    void seriesAdded(int index);

private:
    // The series a value of Units and Input at Time goes on in; -1 for a new one.
    int seriesFor(double time, const QString& units, QChar input) const;

    std::vector<std::unique_ptr<TrendSeries>> m_series;
};
