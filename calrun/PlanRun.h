// Calibration run: the plan run without an operator. For each planned set
// point in order it sets the bath controller, waits until the controller's
// temperature is within a tolerance of the set point, then until the
// readings are stable near it (the same checks as a recording by hand),
// records the point and goes on. A point that does not become stable within
// its time limit is left unrecorded, with the reason. At the end it sets
// the bath to the end set point when one is given. Stop, a lost port of the
// controller or the instrument end it at once: nothing more is sent to the
// bath. The Calibration window ("Run all points") and morvane-cli calibrate
// run this one procedure.
#pragma once

#include "BathController.h"
#include "CalibrationRun.h"
#include "Clock.h"

#include <QDateTime>
#include <QObject>
#include <QVector>

#include <cmath>

class CalibrationReader;
class PointRecorder;

class PlanRun : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The controller's temperature within this of the set point before
        // the readings' stability is waited for.
        double toleranceK = 0.5;
        // A point not recorded this long after its set point was sent is
        // left unrecorded.
        double pointLimitSeconds = 30 * 60;
        // Where the bath is set after the last point (NaN: left as it is).
        double endSetPoint = NAN;
        // How often the controller is asked for its temperature.
        int pollMs = 1000;
        // Asks in a row without an answer before the run gives up.
        int missedAnswers = 3;
    };

    enum class Step { Idle, Approaching, Settling, Recording };
    enum class Outcome { Done, Stopped, Failed };

    // Reader: reads the instrument (started by the owner before start()).
    // Recorder: takes the reader's pairs (the owner passes them on, with
    // currentPoint()) and records into the open run file.
    PlanRun(CalibrationReader& reader, PointRecorder& recorder, QObject* parent = nullptr);
    ~PlanRun() override;

    // Why the plan cannot run (set points outside the controller's limits,
    // a profile that does not read, no point); empty when it can.
    static QString planProblem(const QVector<CalPoint>& points, const Options& options,
                               const BathProfile& profile);

    // Opens the controller's port and starts with the first of Points.
    // False, with *Why, when the plan is refused or the port does not open:
    // nothing is sent to the bath then.
    bool start(const QVector<CalPoint>& points, const Options& options, const BathProfile& profile,
               QString* why);
    // Ends the run at once: nothing more goes to the bath, whose set point
    // stays where it is; a recording under way is dropped.
    void stop();
    bool running() const { return m_running; }

    // The point the readings are taken for now (null when not running).
    const CalPoint* currentPoint() const;
    int pointIndex() const { return m_index; }
    int pointCount() const { return int(m_points.size()); }
    Step step() const { return m_step; }
    // The controller's temperature read last (NaN: none yet for this point).
    double bathNow() const { return m_bathNow; }
    // The current step in words ("Point 2 of 3, 100 °C: bath at 97.412 °C,
    // approaching").
    QString stepText() const;
    // Estimated seconds until the last point is recorded.
    double secondsLeft() const;
    // The time constant the estimate uses (seconds): learned from the
    // controller's readings while approaching, a default before that.
    double bathTau() const { return m_tau; }

    // Recorded and left points of the run so far.
    int recorded() const { return m_recorded; }
    int left() const { return m_left; }

signals:
    // The step, the point or the estimate changed.
    void progress(const QString& stepText, double secondsLeft);
    // A point was left unrecorded: why, in words.
    void pointLeft(const CalPoint& point, const QString& why);
    void finished(PlanRun::Outcome outcome, const QString& words);

private:
    void beginPoint();
    void nextPoint();
    void pollBath();
    void bathRead(double celsius);
    void bathSilent(const QString& why);
    void pairTaken();
    void pointRecorded(const CalPoint& point);
    void limitReached();
    void end(Outcome outcome, const QString& words);
    void learnTau(double celsius);
    double approachSeconds(double distanceK) const;
    double pointSeconds(double fromCelsius, double toCelsius) const;
    QString leftReason() const;
    void report();

    CalibrationReader& m_reader;
    PointRecorder& m_recorder;
    BathController m_bath;
    ClockTimer m_poll;
    ClockTimer m_limit;
    Options m_options;
    QVector<CalPoint> m_points;
    bool m_running = false;
    int m_index = -1;
    Step m_step = Step::Idle;
    double m_bathNow = NAN;
    int m_missed = 0;
    int m_recorded = 0;
    int m_left = 0;
    qint64 m_stepStartMs = 0;
    // Approach learning: the controller's last reading and its time.
    double m_lastError = NAN;
    qint64 m_lastErrorMs = 0;
    double m_tau = 300.0;
    bool m_tauLearned = false;
    // Seconds a pair takes, as measured (a default before that).
    double m_pairSeconds = 5.0;
    qint64 m_lastPairMs = 0;
};
