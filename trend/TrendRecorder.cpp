#include "TrendRecorder.h"

#include "Clock.h"
#include "TextUtils.h"

TrendRecorder::TrendRecorder(QObject* parent) : QObject(parent) {}

TrendRecorder::~TrendRecorder() = default;

void TrendRecorder::addMeasurement(const QStringList& fields, const QString& units, QChar input)
{
    if (fields.size() >= 2)
        addValue(appClock().now(), fields.at(1), units, input);
}

int TrendRecorder::seriesFor(double time, const QString& units, QChar input) const
{
    // The newest series, or while a run alternates the inputs, the newest of
    // this input past those of the run's other input.
    for (int i = int(m_series.size()) - 1; i >= 0; --i) {
        const TrendSeries& s = *m_series[size_t(i)];
        if (s.units() == units && s.input() == input) {
            // A clock set back starts a new series too: a series runs forward in time.
            return !s.isEmpty() && time < s.last().time ? -1 : i;
        }
        if (input.isNull() || s.input().isNull() || s.units() != units)
            return -1;
    }
    return -1;
}

void TrendRecorder::addValue(const QDateTime& when, const QString& value, const QString& units,
                             QChar input)
{
    const double time = double(when.toMSecsSinceEpoch()) / 1000.0;
    int index = seriesFor(time, units, input);
    if (index < 0) {
        m_series.push_back(std::make_unique<TrendSeries>(units));
        m_series.back()->setInput(input);
        index = int(m_series.size()) - 1;
        emit seriesAdded(index);
    }
    TrendSeries& series = *m_series[size_t(index)];
    if (IsNumber(value)) {
        series.append(time, ParseReal(value));
        series.noteValueText(value);
    } else
        series.countNonNumeric();
    emit seriesChanged(index);
}
