/*
 * Runs a plan of points without an operator. For each point it sends the set point to the bath
 * controller and polls the bath until it reads within the tolerance. It then lets the
 * PointRecorder's stability window settle, starts a recording once the recorder is ready, and
 * moves on when the point is recorded or its time limit runs out. The state lives in m_step and
 * m_index, and signals from the bath, the reader and the recorder move it forward. Any failure
 * among them ends the run through end(), which closes the bath and emits finished. While
 * approaching a point it learns the bath's time constant; together with the mean time between
 * pairs, this gives the estimate of seconds left.
 */
#include "PlanRun.h"

#include "CalibrationReader.h"
#include "PointRecorder.h"

namespace {

QString celsiusText(double celsius)
{
    // Measured temperatures get three decimals through runNumber; set points below are shown
    // without a fixed number of decimals.
    return QStringLiteral("%1 °C").arg(runNumber(celsius, 3));
}

QString setPointText(double celsius)
{
    return QStringLiteral("%1 °C").arg(celsius);
}

} // namespace

PlanRun::PlanRun(CalibrationReader& reader, PointRecorder& recorder, QObject* parent)
    : QObject(parent), m_reader(reader), m_recorder(recorder)
{
    // The poll repeats every pollMs for as long as the plan runs; the limit fires once for each
    // point.
    m_poll.setSingleShot(false);
    m_limit.setSingleShot(true);
    connect(&m_poll, &ClockTimer::timeout, this, &PlanRun::pollBath);
    connect(&m_limit, &ClockTimer::timeout, this, &PlanRun::limitReached);
    connect(&m_bath, &BathController::temperatureRead, this, &PlanRun::bathRead);
    connect(&m_bath, &BathController::noAnswer, this, &PlanRun::bathSilent);
    connect(&m_bath, &BathController::lost, this, [this](const QString& why) {
        if (m_running)
            end(Outcome::Failed, why);
    });
    // A pausedChanged with an empty reason ends the pause, so only a non-empty reason ends the
    // run.
    connect(&reader, &CalibrationReader::pausedChanged, this, [this](const QString& why) {
        if (m_running && !why.isEmpty())
            end(Outcome::Failed, QStringLiteral("The instrument cannot be read: %1").arg(why));
    });
    connect(&reader, &CalibrationReader::failed, this, [this](const QString& why) {
        if (m_running)
            end(Outcome::Failed, why);
    });
    connect(&recorder, &PointRecorder::failed, this, [this](const QString& why) {
        if (m_running)
            end(Outcome::Failed, why);
    });
    connect(&recorder, &PointRecorder::pairTaken, this, &PlanRun::pairTaken);
    connect(&recorder, &PointRecorder::pointRecorded, this, &PlanRun::pointRecorded);
    // A dropped recording sends the run back to Settling, so a later pair can start a new
    // recording once the recorder is ready again.
    connect(&recorder, &PointRecorder::recordingDropped, this, [this] {
        if (m_running && m_step == Step::Recording) {
            m_step = Step::Settling;
            report();
        }
    });
}

PlanRun::~PlanRun()
{
    // m_running is cleared first, so any handler reached while the bath closes does nothing.
    m_running = false;
    m_bath.close();
}

// Checks in order: a non-empty plan, the profile itself, the profile against the set points and
// the end set point, then the tolerance and the time limit. Returns the first problem found, or an
// empty string. The negated comparisons reject NaN as well as zero or negative values.
QString PlanRun::planProblem(const QVector<CalPoint>& points, const Options& options,
                             const BathProfile& profile)
{
    if (points.isEmpty())
        return QStringLiteral("The plan has no set point.");
    QString problem = profile.problem();
    if (!problem.isEmpty())
        return problem;
    QVector<double> setPoints;
    for (const CalPoint& point : points)
        setPoints.append(point.setPoint);
    problem = profile.planProblem(setPoints, options.endSetPoint);
    if (!problem.isEmpty())
        return problem;
    if (!(options.toleranceK > 0))
        return QStringLiteral("The tolerance about the set point must be above 0 K.");
    if (!(options.pointLimitSeconds > 0))
        return QStringLiteral("The time limit of a point must be above 0.");
    return QString();
}

bool PlanRun::start(const QVector<CalPoint>& points, const Options& options,
                    const BathProfile& profile, QString* why)
{
    if (m_running) {
        *why = QStringLiteral("A plan run is under way.");
        return false;
    }
    *why = planProblem(points, options, profile);
    if (!why->isEmpty())
        return false;
    if (!m_reader.running()) {
        *why = QStringLiteral("The instrument is not being read: start the run first.");
        return false;
    }
    // The bath port is opened before any state changes, so a failure leaves the previous state as
    // it was.
    if (!m_bath.open(profile, why))
        return false;
    m_points = points;
    m_options = options;
    m_running = true;
    m_index = 0;
    m_recorded = 0;
    m_left = 0;
    // m_tau and m_pairSeconds are not reset. The first tau measured in this run replaces m_tau
    // outright, while m_pairSeconds keeps averaging from its old value.
    m_tauLearned = false;
    m_lastPairMs = 0;
    beginPoint();
    return true;
}

const CalPoint* PlanRun::currentPoint() const
{
    return m_running && m_index >= 0 && m_index < m_points.size() ? &m_points[m_index] : nullptr;
}

void PlanRun::beginPoint()
{
    const CalPoint& point = m_points[m_index];
    // A recording left from the previous point is cancelled and the stability window restarted, so
    // readings taken near the old set point do not count here.
    m_recorder.cancelRecording();
    m_recorder.restartSettling();
    if (!m_bath.setSetPoint(point.setPoint)) {
        end(Outcome::Failed, QStringLiteral("The set point could not be sent to the bath "
                                            "controller (its port is closed)."));
        return;
    }
    m_step = Step::Approaching;
    m_bathNow = NAN;
    m_lastError = NAN;
    m_missed = 0;
    m_stepStartMs = appClock().steadyMs();
    // Clamped because the timer takes an int of milliseconds. A limit of 3,000,000 s would be 3e9
    // ms, beyond an int; it becomes 2e9 ms, about 23 days.
    m_limit.start(int(std::min(m_options.pointLimitSeconds * 1000.0, 2.0e9)));
    m_poll.start(m_options.pollMs);
    // Asks the bath at once instead of waiting one poll interval.
    pollBath();
    report();
}

void PlanRun::nextPoint()
{
    m_limit.stop();
    ++m_index;
    if (m_index < m_points.size()) {
        beginPoint();
        return;
    }
    // Each point ends either in pointRecorded or in limitReached, so recorded plus left equals the
    // number of points here.
    QString words = QStringLiteral("All %1 point(s) run: %2 recorded, %3 left unrecorded.")
                        .arg(m_points.size())
                        .arg(m_recorded)
                        .arg(m_left);
    // A NaN or infinite end set point means the bath stays at the last set point.
    if (std::isfinite(m_options.endSetPoint)) {
        if (m_bath.setSetPoint(m_options.endSetPoint))
            words +=
                QStringLiteral(" The bath is set to %1.").arg(setPointText(m_options.endSetPoint));
        else
            words += QStringLiteral(" The end set point %1 could not be sent (the controller's "
                                    "port is closed).")
                         .arg(setPointText(m_options.endSetPoint));
    } else {
        words += QStringLiteral(" The bath is left at %1.")
                     .arg(setPointText(m_points.constLast().setPoint));
    }
    end(Outcome::Done, words);
}

void PlanRun::pollBath()
{
    // One ask at a time: a slow controller is not asked again meanwhile.
    if (m_running && m_bath.isOpen() && !m_bath.waiting())
        m_bath.askTemperature();
}

void PlanRun::bathRead(double celsius)
{
    if (!m_running)
        return;
    m_missed = 0;
    m_bathNow = celsius;
    // m_index is valid here because the run is under way.
    const double setPoint = m_points[m_index].setPoint;
    // Example: with a set point of 100 °C and a tolerance of 0.1 K, a reading of 100.08 is within
    // and 100.12 is not.
    const bool within = std::fabs(celsius - setPoint) <= m_options.toleranceK;
    if (m_step == Step::Approaching) {
        learnTau(celsius);
        if (within) {
            m_step = Step::Settling;
            m_stepStartMs = appClock().steadyMs();
            // Restarted so that the window holds only readings taken since the bath arrived.
            m_recorder.restartSettling(); // the window starts once the bath is there
        }
    } else if (m_step == Step::Settling && !within) {
        // Only Settling falls back here; a recording under way is not interrupted by the bath
        // leaving the tolerance.
        m_step = Step::Approaching; // the bath went away again
        m_stepStartMs = appClock().steadyMs();
        m_lastError = NAN;
    }
    report();
}

void PlanRun::bathSilent(const QString& why)
{
    if (!m_running)
        return;
    // Each answer sets m_missed back to 0 in bathRead, so only asks missed in a row count.
    if (++m_missed >= m_options.missedAnswers)
        end(Outcome::Failed,
            QStringLiteral("%1 (%2 asks in a row without an answer)").arg(why).arg(m_missed));
}

// Models the approach as error = e0·exp(-t/tau), so tau = Δt / ln(e0/e). Example: the error falls
// from 10 K to 5 K in 60 s, giving tau = 60 / ln 2 ≈ 86.6 s. A tau is measured only outside the
// tolerance and only when the error fell by more than 2% below the lowest error so far, which
// keeps the logarithm away from 0. Each new tau is averaged half-and-half with the previous one.
void PlanRun::learnTau(double celsius)
{
    const double error = std::fabs(celsius - m_points[m_index].setPoint);
    const qint64 now = appClock().steadyMs();
    if (std::isfinite(m_lastError) && error > m_options.toleranceK && m_lastError > error * 1.02) {
        const double tau = (now - m_lastErrorMs) / 1000.0 / std::log(m_lastError / error);
        if (tau > 0 && std::isfinite(tau)) {
            m_tau = m_tauLearned ? 0.5 * (m_tau + tau) : tau;
            m_tauLearned = true;
        }
    }
    // m_lastError keeps only the smallest error so far, with its time, so a bath moving away
    // yields no estimate.
    if (!std::isfinite(m_lastError) || error < m_lastError) {
        m_lastError = error;
        m_lastErrorMs = now;
    }
}

void PlanRun::pairTaken()
{
    const qint64 now = appClock().steadyMs();
    // Exponential smoothing with weight 0.3 on the newest gap. Example: from an average of 2 s, a
    // gap of 4 s gives 0.7·2 + 0.3·4 = 2.6 s. This runs even when no plan is running, so the pair
    // timing is learnt whenever pairs come.
    if (m_lastPairMs > 0 && now > m_lastPairMs)
        m_pairSeconds = 0.7 * m_pairSeconds + 0.3 * (now - m_lastPairMs) / 1000.0;
    m_lastPairMs = now;
    if (!m_running || m_step != Step::Settling || m_recorder.recording())
        return;
    const CalPoint& point = m_points[m_index];
    if (m_recorder.readyToRecord(point.setPoint)) {
        m_recorder.startRecording(point, true);
        m_step = Step::Recording;
    }
    report();
}

void PlanRun::pointRecorded(const CalPoint& point)
{
    // A recorded point whose number differs from the current plan point's is ignored.
    if (!m_running || point.number != m_points[m_index].number)
        return;
    // The plan's copy is replaced by the recorded one, so m_points holds the results.
    m_points[m_index] = point;
    ++m_recorded;
    nextPoint();
}

QString PlanRun::leftReason() const
{
    const CalPoint& point = m_points[m_index];
    const QString limit =
        QStringLiteral("%1 min").arg(m_options.pointLimitSeconds / 60.0, 0, 'g', 3);
    if (m_step == Step::Approaching) {
        const QString bath =
            std::isfinite(m_bathNow)
                ? QStringLiteral("the controller reads %1").arg(celsiusText(m_bathNow))
                : QStringLiteral("the controller gave no temperature");
        return QStringLiteral("the bath did not come within %1 K of %2 in %3 (%4)")
            .arg(m_options.toleranceK)
            .arg(setPointText(point.setPoint))
            .arg(limit)
            .arg(bath);
    }
    // The remaining steps report on stability, using the recorder's current figures and limits.
    const Cvd::StabilityFigures ref = m_recorder.referenceFigures();
    const Cvd::StabilityFigures probe = m_recorder.probeFigures();
    const RunSetup& setup = m_recorder.setup();
    QString figures;
    if (!m_recorder.windowsFull()) {
        figures =
            QStringLiteral("the stability window of %1 s never filled").arg(setup.windowSeconds);
    } else {
        figures = QStringLiteral("reference sd %1 mK, drift %2 mK/min; probe sd %3 mK, drift %4 "
                                 "mK/min; limits %5 mK and %6 mK/min")
                      .arg(ref.stdDev * 1000, 0, 'f', 2)
                      .arg(ref.driftPerMinute * 1000, 0, 'f', 2)
                      .arg(probe.stdDev * 1000, 0, 'f', 2)
                      .arg(probe.driftPerMinute * 1000, 0, 'f', 2)
                      .arg(setup.sdLimitMk)
                      .arg(setup.driftLimitMk);
    }
    // Replaces the figures when stability passed but the reference is too far from the set point,
    // because distance, not stability, kept the recording from starting.
    if (m_recorder.isStable() && !m_recorder.isNearSetPoint(point.setPoint))
        figures = QStringLiteral("stable, but the reference reads %1, more than %2 K from the "
                                 "set point")
                      .arg(celsiusText(m_recorder.referenceNow()))
                      .arg(setup.nearSetPointK);
    return QStringLiteral("not stable near %1 within %2: %3")
        .arg(setPointText(point.setPoint))
        .arg(limit)
        .arg(figures);
}

void PlanRun::limitReached()
{
    if (!m_running || m_step == Step::Recording)
        return; // a recording under way is let finish
    // The reason is built before the recording is cancelled, so it describes the state when the
    // limit fell.
    const QString why = leftReason();
    m_recorder.cancelRecording();
    ++m_left;
    emit pointLeft(m_points[m_index], why);
    // A handler of pointLeft may have ended the run, hence the second check.
    if (m_running)
        nextPoint();
}

void PlanRun::stop()
{
    if (!m_running)
        return;
    const CalPoint& point = m_points[m_index];
    end(Outcome::Stopped,
        QStringLiteral("Run stopped at point %1 of %2 (%3): the bath is left as it is.")
            .arg(m_index + 1)
            .arg(m_points.size())
            .arg(setPointText(point.setPoint)));
}

void PlanRun::end(Outcome outcome, const QString& words)
{
    // Cleared first, so handlers reached through the signals of the cleanup below see no run and
    // do nothing.
    m_running = false;
    m_poll.stop();
    m_limit.stop();
    m_bath.close(); // nothing more goes to the bath
    if (m_recorder.recording())
        m_recorder.cancelRecording();
    m_step = Step::Idle;
    QString text = words;
    if (outcome == Outcome::Failed)
        text += QStringLiteral(" The run is stopped at point %1 of %2; the bath is left as it is.")
                    .arg(m_index + 1)
                    .arg(m_points.size());
    // The text for Done already gives the counts, so only stopped or failed runs add the kept
    // points.
    if (outcome != Outcome::Done)
        text += QStringLiteral(" The %1 point(s) recorded are kept.").arg(m_recorded);
    emit finished(outcome, text);
}

double PlanRun::approachSeconds(double distanceK) const
{
    // The inverse of learnTau's model: the time to fall from distance d to the tolerance is
    // tau·ln(d/tol). Example: tau 86.6 s, d 10 K, tol 0.1 K gives 86.6·ln 100 ≈ 399 s.
    return distanceK <= m_options.toleranceK ? 0.0
                                             : m_tau * std::log(distanceK / m_options.toleranceK);
}

double PlanRun::pointSeconds(double fromCelsius, double toCelsius) const
{
    const RunSetup& setup = m_recorder.setup();
    // Each point costs its approach, one full stability window and its pairs at the average gap
    // between pairs.
    return approachSeconds(std::fabs(toCelsius - fromCelsius)) + setup.windowSeconds +
           setup.pairs * m_pairSeconds;
}

double PlanRun::secondsLeft() const
{
    if (!m_running)
        return 0.0;
    const RunSetup& setup = m_recorder.setup();
    const double setPoint = m_points[m_index].setPoint;
    const double elapsed = (appClock().steadyMs() - m_stepStartMs) / 1000.0;
    const double recording = setup.pairs * m_pairSeconds;
    double left = 0.0;
    switch (m_step) {
    case Step::Approaching:
        // Before the first bath reading, the bath is assumed to start at 20 °C.
        left = (std::isfinite(m_bathNow) ? approachSeconds(std::fabs(m_bathNow - setPoint))
                                         : approachSeconds(std::fabs(setPoint - 20.0))) +
               setup.windowSeconds + recording;
        break;
    case Step::Settling:
        // The remaining part of the window, never below 0, plus the whole recording.
        left = std::max(setup.windowSeconds - elapsed, 0.0) + recording;
        break;
    case Step::Recording:
        left = (setup.pairs - m_recorder.pairsRecorded()) * m_pairSeconds;
        break;
    case Step::Idle:
        break;
    }
    // Each later point is assumed to start from the previous set point.
    for (int i = m_index + 1; i < m_points.size(); ++i)
        left += pointSeconds(m_points[i - 1].setPoint, m_points[i].setPoint);
    return left;
}

QString PlanRun::stepText() const
{
    if (!m_running)
        return QString();
    const CalPoint& point = m_points[m_index];
    const QString head = QStringLiteral("Point %1 of %2, %3: ")
                             .arg(m_index + 1)
                             .arg(m_points.size())
                             .arg(setPointText(point.setPoint));
    const QString bath = std::isfinite(m_bathNow)
                             ? QStringLiteral("bath at %1").arg(celsiusText(m_bathNow))
                             : QStringLiteral("bath set");
    switch (m_step) {
    case Step::Approaching:
        return head + bath +
               QStringLiteral(", waiting until it is within %1 K").arg(m_options.toleranceK);
    case Step::Settling:
        return head + bath + QStringLiteral(", waiting for stable readings");
    case Step::Recording:
        // Shown counting from 1, as the pair now being taken.
        return head + QStringLiteral("recording, pair %1 of %2")
                          .arg(m_recorder.pairsRecorded() + 1)
                          .arg(m_recorder.setup().pairs);
    case Step::Idle:
        break;
    }
    return head;
}

void PlanRun::report()
{
    if (m_running)
        emit progress(stepText(), secondsLeft());
}
