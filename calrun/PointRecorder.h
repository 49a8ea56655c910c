// Calibration run: from reading pairs to recorded points. Every pair goes to
// the run file at once; both channels' settling figures are kept over the
// stability window; a recording averages its pairs, checks them and appends
// the point to the run file. The Calibration window and the plan run
// (morvane-cli calibrate, "Run all points") record through this one class.
#pragma once

#include "CalibrationChecks.h"
#include "CalibrationRun.h"
#include "Stability.h"

#include <QDateTime>
#include <QObject>

#include <cmath>

class PointRecorder : public QObject {
    Q_OBJECT
public:
    explicit PointRecorder(RunFile& file, QObject* parent = nullptr);

    // The run's set-up (reference, its channel, limits, pairs a point) from
    // now on; settling starts again.
    void setSetup(const RunSetup& setup);
    const RunSetup& setup() const { return m_setup; }

    // Forgets the settling figures (the bath or the point changed); a
    // recording under way starts again at its first pair.
    void restartSettling();

    // A pair of readings: channel A's and channel B's ohms with their times.
    // At: the point the readings are taken for (null: none), unless a
    // recording is under way (its point then). Writes both readings to the
    // run file; a failure to write stops nothing here but is said by failed().
    void takePair(double ohmsA, const QDateTime& timeA, double ohmsB, const QDateTime& timeB,
                  const CalPoint* at);

    // Starts recording Point (its number, set point and plan fields are
    // kept). WhenStable: started because the bath was stable near the set
    // point, and dropped when the bath moves away meanwhile.
    void startRecording(const CalPoint& point, bool whenStable);
    void cancelRecording() { m_recording = false; }
    bool recording() const { return m_recording; }
    int recordingNumber() const { return m_recording ? m_point.number : 0; }
    double recordingSetPoint() const { return m_point.setPoint; }
    int pairsRecorded() const { return m_averager.count(); }

    // Both channels' windows are full and their standard deviation and drift
    // within the set-up's limits, since stableSince().
    bool isStable() const { return m_stableSince.isValid(); }
    QDateTime stableSince() const { return m_stableSince; }
    // The reference read last lies within the set-up's near-set-point limit
    // of SetPoint.
    bool isNearSetPoint(double setPoint) const;
    // Stable and near SetPoint: a point there can be recorded.
    bool readyToRecord(double setPoint) const { return isStable() && isNearSetPoint(setPoint); }
    // The reference's temperature read last (NaN before the first pair).
    double referenceNow() const { return m_referenceNow; }
    Cvd::StabilityFigures referenceFigures() const { return m_refWindow.figures(); }
    Cvd::StabilityFigures probeFigures() const { return m_probeWindow.figures(); }
    bool windowsFull() const { return m_refWindow.full() && m_probeWindow.full(); }
    double windowSpan() const { return m_refWindow.span(); }

signals:
    // A pair went to the run file and was used (after the recording it
    // belongs to took it): the reference's temperature and the probe's ohms.
    void pairTaken(double referenceCelsius, double probeOhms);
    // The settling figures were forgotten (restartSettling).
    void settlingRestarted();
    // The reading gives no temperature: said in words; the pair is not used.
    void noTemperature(const QString& why);
    // A recording started when stable was dropped: the bath moved.
    void recordingDropped(const QString& why);
    // A recording ended: the point as the run file holds it, and the
    // words of the checks it failed (empty: it passed).
    void pointRecorded(const CalPoint& point, const QString& verdictWords);
    // The run file could not be written: the run cannot go on.
    void failed(const QString& why);

private:
    void updateStability(const QDateTime& now);
    void record(double refCelsius, double probeOhms, double probeNominal, const QDateTime& timeA,
                const QDateTime& timeB);
    void finishRecording(const QDateTime& now);

    RunFile& m_file;
    RunSetup m_setup;
    Cvd::StabilityWindow m_refWindow;
    Cvd::StabilityWindow m_probeWindow;
    QDateTime m_stableSince;
    bool m_recording = false;
    bool m_whenStable = false;
    CalPoint m_point;
    PairAverager m_averager;
    CalChecks::Recording m_check;
    QDateTime m_recordStart;
    double m_referenceNow = std::nan("");
};
