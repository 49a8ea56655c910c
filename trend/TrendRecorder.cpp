#include "TrendRecorder.h"

#include "Clock.h"
#include "TextUtils.h"

TrendRecorder::TrendRecorder(QObject* parent) : QObject(parent) {}

TrendRecorder::~TrendRecorder() = default;

void TrendRecorder::addMeasurement(const QStringList& fields, const QString& units)
{
    if (fields.size() >= 2)
        addValue(appClock().now(), fields.at(1), units);
}

void TrendRecorder::addValue(const QDateTime& when, const QString& value, const QString& units)
{
    const double time = double(when.toMSecsSinceEpoch()) / 1000.0;
    // A clock set back starts a new series too: a series runs forward in time.
    const bool clockBack =
        !m_series.empty() && !m_series.back()->isEmpty() && time < m_series.back()->last().time;
    if (m_series.empty() || m_series.back()->units() != units || clockBack) {
        m_series.push_back(std::make_unique<TrendSeries>(units));
        emit seriesAdded(int(m_series.size()) - 1);
    }
    TrendSeries& series = *m_series.back();
    if (IsNumber(value)) {
        series.append(time, ParseReal(value));
        series.noteValueText(value);
    } else
        series.countNonNumeric();
    emit seriesChanged(int(m_series.size()) - 1);
}
