#include "PointRecorder.h"

#include "CalibrationBudget.h"
#include "Errors.h"
#include "ReferenceCurve.h"

namespace {

double seconds(const QDateTime& time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

} // namespace

PointRecorder::PointRecorder(RunFile& file, QObject* parent) : QObject(parent), m_file(file) {}

void PointRecorder::setSetup(const RunSetup& setup)
{
    m_setup = setup;
    m_recording = false;
    m_referenceNow = NAN;
    restartSettling();
}

void PointRecorder::restartSettling()
{
    m_refWindow.clear();
    m_probeWindow.clear();
    m_refWindow.setWindow(m_setup.windowSeconds);
    m_probeWindow.setWindow(m_setup.windowSeconds);
    m_stableSince = QDateTime();
    if (m_recording) { // a recording starts again at its first pair
        m_averager.clear();
        m_check.clear();
        m_recordStart = QDateTime();
    }
    emit settlingRestarted();
}

bool PointRecorder::isNearSetPoint(double setPoint) const
{
    return std::isfinite(m_referenceNow) && std::isfinite(setPoint) &&
           std::fabs(m_referenceNow - setPoint) <= m_setup.nearSetPointK;
}

void PointRecorder::takePair(double ohmsA, const QDateTime& timeA, double ohmsB,
                             const QDateTime& timeB, const CalPoint* at)
{
    const bool refIsA = m_setup.referenceChannel == QLatin1Char('A');
    const double refOhms = refIsA ? ohmsA : ohmsB;
    const double probeOhms = refIsA ? ohmsB : ohmsA;
    const double refCelsius = referenceCelsius(m_setup, refOhms);
    const double probeNominal = Cvd::temperature(Cvd::nominal(), probeOhms);
    if (m_recording)
        at = &m_point;
    const double setPoint = at ? at->setPoint : NAN;
    const int number = at ? at->number : 0;
    try {
        m_file.appendReading(timeA, number, setPoint, QLatin1Char('A'), refIsA, ohmsA,
                             refIsA ? refCelsius : probeNominal);
        m_file.appendReading(timeB, number, setPoint, QLatin1Char('B'), !refIsA, ohmsB,
                             refIsA ? probeNominal : refCelsius);
    } catch (const PanelError& e) {
        m_recording = false;
        emit failed(e.text());
        return;
    }
    if (!std::isfinite(refCelsius) || !std::isfinite(probeNominal)) {
        emit noTemperature(QStringLiteral("A reading gives no temperature (%1 ohms, %2 ohms).")
                               .arg(refOhms)
                               .arg(probeOhms));
        return;
    }
    m_referenceNow = refCelsius;
    m_refWindow.add(seconds(timeB), refCelsius);
    m_probeWindow.add(seconds(timeB), probeNominal);
    updateStability(timeB);
    if (m_recording)
        record(refCelsius, probeOhms, probeNominal, timeA, timeB);
    emit pairTaken(refCelsius, probeOhms);
}

void PointRecorder::record(double refCelsius, double probeOhms, double probeNominal,
                           const QDateTime& timeA, const QDateTime& timeB)
{
    // A reading five standard-deviation limits away from the recording's
    // mean: the bath moved, and what was recorded so far is no point of this
    // set point. (The settling figures themselves flicker about their limits
    // over a short window and do not end a recording.)
    const bool moved =
        m_averager.count() > 0 &&
        std::fabs(refCelsius - m_averager.referenceMean()) > 5 * m_setup.sdLimitMk / 1000;
    if (moved && m_whenStable) {
        m_recording = false;
        emit recordingDropped(
            QStringLiteral("Recording at %1 °C dropped: the bath moved.").arg(m_point.setPoint));
        return;
    }
    if (!m_recordStart.isValid())
        m_recordStart = timeA;
    m_averager.add(refCelsius, probeOhms);
    m_check.add(seconds(timeB), refCelsius, probeNominal);
    if (m_averager.count() >= m_setup.pairs)
        finishRecording(timeB);
}

void PointRecorder::updateStability(const QDateTime& now)
{
    const Cvd::StabilityFigures ref = m_refWindow.figures();
    const Cvd::StabilityFigures probe = m_probeWindow.figures();
    auto within = [this](const Cvd::StabilityFigures& f) {
        return f.valid && f.stdDev * 1000 <= m_setup.sdLimitMk &&
               std::fabs(f.driftPerMinute * 1000) <= m_setup.driftLimitMk;
    };
    const bool stable = windowsFull() && within(ref) && within(probe);
    if (!stable)
        m_stableSince = QDateTime();
    else if (!m_stableSince.isValid())
        m_stableSince = now;
}

void PointRecorder::startRecording(const CalPoint& point, bool whenStable)
{
    m_recording = true;
    m_whenStable = whenStable;
    m_point = point;
    m_averager.clear();
    m_check.clear();
    m_recordStart = QDateTime();
}

// Every recording is checked over its readings. One that fails is kept, with
// its marks, and left out of the fit until the user includes it: a
// laboratory never loses a measurement, and decides itself.
void PointRecorder::finishRecording(const QDateTime& now)
{
    m_recording = false;
    CalPoint point = m_point;
    m_averager.fill(point);
    point.started = m_recordStart;
    point.ended = now;
    const CalChecks::Verdict verdict = m_check.check(
        point.setPoint, {m_setup.nearSetPointK, m_setup.sdLimitMk, m_setup.driftLimitMk});
    point.flags = verdict.flags;
    point.included = verdict.flags.isEmpty();
    try {
        point = m_file.appendPoint(m_setup.probeChannel(), point);
    } catch (const PanelError& e) {
        emit failed(e.text());
        return;
    }
    // Its budget follows it, as the file holds the point; one that cannot be
    // made (inputs not usable) is not written and stops nothing.
    QString budgetFailure;
    const PointUncertainty uncertainty = pointUncertainty(m_setup, point);
    if (uncertainty.ok) {
        try {
            m_file.appendBudget(point.number, uncertainty.budget);
        } catch (const PanelError& e) {
            budgetFailure = e.text();
        }
    }
    restartSettling();
    emit pointRecorded(point, verdict.words);
    if (!budgetFailure.isEmpty())
        emit failed(budgetFailure);
}
