/*
 * Reads a reference and a probe in ohms through the instrument link, repeating a seven-step cycle
 * of input switches and measurements; each full cycle gives one timed pair. start saves the
 * instrument's units and input and begins the cycle, and step, run from a single-shot timer, sends
 * the units and SU commands when they are needed and then one step's own command. takeReplies must
 * be called to subscribe: takeReply records which commands the instrument accepted, and
 * takeMeasurement keeps a reading only under confirmed units, settings and input. A full cycle is
 * averaged and given out as pairRead. stop sends commands that put the saved units and input back,
 * and fail keeps only the first failure and reports it once.
 */
#include "CalibrationReader.h"

#include "Clock.h"
#include "InstrumentLink.h"
#include "InstrumentSettings.h"
#include "ReplyFeeds.h"

#include <cmath>

namespace {

// One cycle: reference, probe, probe, reference. The probe's second reading
// needs no switch of input; the switches before the probe's first reading and
// the reference's second keep the readings evenly placed about the middle.
enum StepKind { SetInput, Measure };
struct Step {
    StepKind kind;
    bool reference;
};
// Seven steps with four Measure steps, so the readings taken are, in order, reference, probe,
// probe, reference; takeMeasurement depends on that order.
constexpr Step kCycle[] = {{SetInput, true}, {Measure, true},  {SetInput, false}, {Measure, false},
                           {Measure, false}, {SetInput, true}, {Measure, true}};
constexpr int kCycleSteps = int(sizeof(kCycle) / sizeof(kCycle[0]));

QString closedText()
{
    return QStringLiteral("The port is closed: the run is paused until it is back.");
}

// The midpoint of two times, truncated to whole milliseconds: 10:00:00.000 and 10:00:03.001 give
// 10:00:01.500.
QDateTime midTime(const QDateTime& a, const QDateTime& b)
{
    return a.addMSecs(a.msecsTo(b) / 2);
}

// On model index 0 only sensor code 0 counts as giving ohms; on any other model index every sensor
// does.
bool readsOhms(const InstrumentState& state, int32_t sensor)
{
    // The QZ7731 has platinum resistance inputs only.
    return state.ModelIndex != 0 || sensor == 0;
}

} // namespace

// m_timer runs one step at a time, and m_replyTimer limits the wait for a reading to ReplyLimitMs.
CalibrationReader::CalibrationReader(InstrumentLink& host, QObject* parent)
    : QObject(parent), m_host(host)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CalibrationReader::step);
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(ReplyLimitMs);
    // No reading came: the pair starts again.
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { restartPair(0); });
}

// Checks channel A, then B, and returns the first problem found; the text names the channel's role
// in the run, and an empty string means both channels give ohms.
QString CalibrationReader::ohmsRefusal(const InstrumentState& state, QChar referenceChannel)
{
    for (const QChar channel : {QLatin1Char('A'), QLatin1Char('B')}) {
        const int32_t sensor = channel == QLatin1Char('A') ? state.SensorA : state.SensorB;
        if (readsOhms(state, sensor))
            continue;
        const QString role = channel == referenceChannel ? QStringLiteral("reference")
                                                         : QStringLiteral("probe under test");
        return QStringLiteral("Channel %1 (the %2) is set to a type %3 thermocouple, which "
                              "gives no ohms: a run compares platinum resistance thermometers. "
                              "Set channel %1's sensor to Pt100 on the Main page, or connect "
                              "the %2 to a Pt100 channel.")
            .arg(QString(channel), role, SensorName(sensor));
    }
    return QString();
}

void CalibrationReader::start(QChar referenceChannel)
{
    // A second start while a run is under way is ignored, so the settings saved by the first start
    // are kept.
    if (m_running)
        return;
    const InstrumentState& state = m_host.instrumentState();
    m_savedUnits = state.Units;
    m_savedInput = state.Input;
    // The saved sensor is the one on the input in use: input 1 is channel B, and any other code
    // counts as A.
    m_savedSensor = state.Input == 1 ? state.SensorB : state.SensorA;
    m_savedModel = state.ModelIndex;
    // Any channel other than 'B' is taken as 'A'.
    m_reference = referenceChannel == QLatin1Char('B') ? referenceChannel : QLatin1Char('A');
    m_running = true;
    m_paused = false;
    // The first step sends the units and SU commands before its own, so readings begin under ohms.
    m_needUnits = true;
    m_failure.clear();
    m_input = QChar();
    restartPair(0);
}

// qBound clamps the saved input code to 0 to 2, so -1 becomes 0, which is channel A.
QStringList CalibrationReader::restoreCommands() const
{
    // The units and input as they were (a negative input code as A).
    return {UnitsCommand(m_savedUnits, UnitsInVolts(m_savedModel, m_savedSensor)),
            InputCommand(qBound(0, m_savedInput, 2)), QStringLiteral("SU")};
}

bool CalibrationReader::stop()
{
    // Stopping a reader that is not running counts as success.
    if (!m_running)
        return true;
    m_running = false;
    m_timer.stop();
    m_replyTimer.stop();
    m_expect = QChar();
    m_input = QChar();
    // While the link is closing, nothing is sent and false is returned; the same happens when any
    // restore command is refused, and the commands after it are not sent.
    if (m_host.closing())
        return false;
    for (const QString& command : restoreCommands()) {
        if (!m_host.CommsRequest(command))
            return false;
    }
    return true;
}

// Does nothing once the run has stopped, so a late callback cannot start the timer again.
void CalibrationReader::schedule(int ms)
{
    if (m_running)
        m_timer.start(ms);
}

// Drops any readings already taken in this cycle, and clears m_expect so a reading that arrives
// late is ignored.
void CalibrationReader::restartPair(int ms)
{
    m_step = 0;
    m_taken = 0;
    m_expect = QChar();
    m_replyTimer.stop();
    schedule(ms);
}

void CalibrationReader::setPaused(const QString& why)
{
    // An empty reason means the run has resumed; pausedChanged is emitted only when the state
    // actually changes.
    const bool paused = !why.isEmpty();
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged(why);
}

QChar CalibrationReader::stepChannel() const
{
    if (kCycle[m_step].reference)
        return m_reference;
    return m_reference == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
}

void CalibrationReader::fail(const QString& why)
{
    // Only the first failure is kept, and nothing is recorded once the run has stopped.
    if (!m_running || !m_failure.isEmpty())
        return;
    m_failure = why;
    m_expect = QChar();
    m_replyTimer.stop();
    m_timer.stop();
    // Said once the reply handling it came from is over (a send that waits
    // gives up on seeing the failure).
    if (!m_inStep)
        QTimer::singleShot(0, this, &CalibrationReader::reportFailure);
}

void CalibrationReader::reportFailure()
{
    if (m_running && !m_failure.isEmpty())
        emit failed(m_failure);
}

void CalibrationReader::step()
{
    if (!m_running || m_host.closing() || !m_failure.isEmpty())
        return;
    if (m_inStep) { // a send's wait ran this timer: come back after it
        schedule(50);
        return;
    }
    // When the port has gone, the run pauses and marks that the units must be set again, then
    // retries after RetryMs.
    if (!m_host.portActive()) {
        setPaused(closedText());
        m_needUnits = true;
        restartPair(RetryMs);
        return;
    }
    QStringList commands;
    if (m_needUnits) {
        commands << UnitsCommand(0, false) /* ohms */ << QStringLiteral("SU");
        // The confirmations are cleared before sending; only takeReply sets them again, once the
        // instrument accepts UN OH and then SU.
        m_unitsAccepted = false;
        m_setupAnswered = false;
    }
    const Step& current = kCycle[m_step];
    const QChar channel = stepChannel();
    commands << (current.kind == Measure ? QStringLiteral("ME")
                                         : InputCommand(channel == QLatin1Char('B') ? 1 : 0));
    if (current.kind == SetInput) {
        // Records the input requested and clears its confirmation until takeReply sees "IN A" or
        // "IN B" accepted.
        m_input = channel;
        m_inputAccepted = QChar();
    }
    m_inStep = true;
    // sendUnless stops waiting as soon as the run stops or fails while a command is being sent.
    const auto giveUp = [this] { return !m_running || !m_failure.isEmpty(); };
    bool sent = true;
    for (const QString& command : commands) {
        if (giveUp() || !m_host.sendUnless(command, giveUp)) {
            sent = false;
            break;
        }
    }
    m_inStep = false;
    if (!m_running)
        return;
    if (!m_failure.isEmpty()) {
        reportFailure();
        return;
    }
    if (!sent) {
        // Refused: the port went, or another exchange holds the channel.
        if (!m_host.portActive())
            setPaused(closedText());
        // A units set-up that was already due stays due even when the port is still up.
        m_needUnits = m_needUnits || !m_host.portActive();
        restartPair(RetryMs);
        return;
    }
    setPaused(QString());
    m_needUnits = false;
    // A Measure step waits for its reading, and takeMeasurement then moves the cycle on; a
    // SetInput step moves on straight away.
    if (current.kind == Measure) {
        m_expect = channel;
        m_replyTimer.start();
        return;
    }
    ++m_step;
    schedule(0);
}

// Until this is called no readings or replies reach the reader, and a Measure step ends only by
// m_replyTimer restarting the pair.
void CalibrationReader::takeReplies()
{
    ReplyFeeds& replies = m_host.replies();
    replies.measurement.subscribe(this, [this](QStringList& f) { takeMeasurement(f); });
    replies.replied.subscribe(this,
                              [this](const QString& command, const QString& status, bool accepted) {
                                  takeReply(command, status, accepted);
                              });
}

void CalibrationReader::takeReply(const QString& command, const QString& status, bool accepted)
{
    if (!m_running)
        return;
    const QString sent = command.trimmed().toUpper();
    const bool units = sent.startsWith(QLatin1String("UN "));
    const bool input = sent.startsWith(QLatin1String("IN "));
    const bool sensor = sent.startsWith(QLatin1String("SE "));
    const bool setup = sent == QLatin1String("SU");
    // Replies to commands other than UN, IN, SE and SU play no part in the run.
    if (!units && !input && !sensor && !setup)
        return;
    // These are the commands this reader sends; a refusal of any of them ends the run, while
    // refusals of other pages' commands are ignored.
    const bool ours = sent == QLatin1String("UN OH") || setup || sent == QLatin1String("IN A") ||
                      sent == QLatin1String("IN B");
    if (!accepted) {
        if (ours)
            fail(QStringLiteral("The instrument refused \"%1\" (status %2): the readings could "
                                "not be taken in ohms on the right channel.")
                     .arg(sent, status.isEmpty() ? QStringLiteral("missing") : status));
        return;
    }
    // What another page changed meanwhile is not trusted until the run has
    // set the units again and read the settings.
    if (units) {
        // Any accepted UN other than "UN OH" withdraws the units confirmation, and every UN
        // requires a fresh SU.
        m_unitsAccepted = sent == QLatin1String("UN OH");
        m_setupAnswered = false;
    } else if (setup) {
        // An SU answer counts only after UN OH has been accepted.
        m_setupAnswered = m_unitsAccepted;
    } else if (input) {
        // Character 3 of "IN A" or "IN B" is the channel letter.
        m_inputAccepted = ours ? sent.at(3) : QChar();
    } else {
        // An accepted SE command may change a sensor, so the settings must be read again.
        m_setupAnswered = false;
    }
}

QString CalibrationReader::setupFault() const
{
    const InstrumentState& state = m_host.instrumentState();
    if (state.Units != 0) {
        const QString units = UnitsNames(state).value(state.Units, QString::number(state.Units));
        return QStringLiteral("The instrument's settings give its units as %1, not ohms, after "
                              "\"UN OH\".")
            .arg(units);
    }
    return ohmsRefusal(state, m_reference);
}

void CalibrationReader::takeMeasurement(const QStringList& fields)
{
    if (!m_running || m_expect.isNull() || !m_failure.isEmpty())
        return;
    const QChar channel = m_expect;
    m_expect = QChar();
    m_replyTimer.stop();
    // Taken under units and an input the instrument confirmed, or not at all.
    if (!m_unitsAccepted || !m_setupAnswered || m_inputAccepted != channel) {
        m_needUnits = true;
        restartPair(0);
        return;
    }
    const QString fault = setupFault();
    if (!fault.isEmpty()) {
        fail(fault);
        return;
    }
    bool ok = false;
    const double ohms = fields.value(1).toDouble(&ok);
    const QDateTime now = appClock().now();
    // Field 1 must hold a positive, finite number; if it does not, the whole pair is taken again.
    if (!ok || !std::isfinite(ohms) || ohms <= 0.0) {
        restartPair(0);
        return;
    }
    emit reading(channel, ohms, now);
    // m_taken runs from 0 to 3 over the four Measure steps of a cycle.
    m_ohms[m_taken] = ohms;
    m_times[m_taken] = now;
    ++m_taken;
    ++m_step;
    if (m_step < kCycleSteps) {
        schedule(0);
        return;
    }
    // Readings 0 and 3 are the reference's, 1 and 2 the probe's.
    const double refOhms = (m_ohms[0] + m_ohms[3]) / 2;
    // The averages place each channel in the middle of its two readings: reference readings of
    // 100.010 and 100.030 Ω give 100.020 Ω, dated midway between their times.
    const QDateTime refTime = midTime(m_times[0], m_times[3]);
    const double probeOhms = (m_ohms[1] + m_ohms[2]) / 2;
    const QDateTime probeTime = midTime(m_times[1], m_times[2]);
    m_step = 0;
    m_taken = 0;
    // The next cycle is scheduled before the signal is emitted, so a handler that calls stop also
    // cancels it.
    schedule(pairPauseMs);
    // pairRead takes channel A's value and time first and channel B's second, whichever channel
    // holds the reference.
    if (m_reference == QLatin1Char('A'))
        emit pairRead(refOhms, refTime, probeOhms, probeTime);
    else
        emit pairRead(probeOhms, probeTime, refOhms, refTime);
}
