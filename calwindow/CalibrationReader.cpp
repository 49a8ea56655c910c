/*
 * Polls an instrument through PanelHost in four phases: 0 selects input A, 1 measures it, 2
 * selects input B and 3 measures it. step sends the phase's commands through CommsRequest. A
 * measurement's reply comes back through takeMeasurement, which accepts it only for the channel in
 * m_expect, advances the phase, and emits a pair after B. start saves the instrument's units,
 * input, sensor and model so that stop can send commands restoring them. Both timers are
 * single-shot: each step schedules the next, and the reply timer asks for a channel again when no
 * reading comes.
 */
#include "CalibrationReader.h"

#include "Clock.h"
#include "PanelHost.h"

#include <cmath>

CalibrationReader::CalibrationReader(PanelHost& host, QObject* parent)
    : QObject(parent), m_host(host)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CalibrationReader::step);
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(ReplyLimitMs);
    // No reading came: ask for this channel again.
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        m_expect = QChar();
        // Phase 1 (measuring A) goes back to 0 and any other phase goes to 2, so the channel is
        // selected again before it is measured.
        m_phase = m_phase == 1 ? 0 : 2;
        schedule(0);
    });
}

void CalibrationReader::start()
{
    if (m_running)
        return;
    const InstrumentState& state = m_host.instrumentState();
    m_savedUnits = state.Units;
    m_savedInput = state.Input;
    // The sensor of the input in use: SensorB when the input is 1, otherwise SensorA, which also
    // covers A-B.
    m_savedSensor = state.Input == 1 ? state.SensorB : state.SensorA;
    m_savedModel = state.ModelIndex;
    m_running = true;
    m_paused = false;
    // Makes the first step send "UN OH" and "SU" before any select, so the readings come in ohms.
    m_needUnits = true;
    m_phase = 0;
    m_expect = QChar();
    schedule(0);
}

QStringList CalibrationReader::restoreCommands() const
{
    QString units;
    switch (m_savedUnits) {
    case 0:
        // Units 0 is restored as mV only for model 0 with a non-zero sensor; otherwise it is
        // restored as ohms.
        units = m_savedModel == 0 && m_savedSensor != 0 ? QStringLiteral("UN mV")
                                                        : QStringLiteral("UN OH");
        break;
    case 1:
        units = QStringLiteral("UN C");
        break;
    case 2:
        units = QStringLiteral("UN K");
        break;
    default:
        units = QStringLiteral("UN F");
        break;
    }
    static const QString inputs[] = {QStringLiteral("IN A"), QStringLiteral("IN B"),
                                     QStringLiteral("IN A-B")};
    // qBound keeps an out-of-range saved input inside the table: 5 becomes "IN A-B".
    return {units, inputs[qBound(0, m_savedInput, 2)], QStringLiteral("SU")};
}

bool CalibrationReader::stop()
{
    if (!m_running)
        return true;
    m_running = false;
    m_timer.stop();
    m_replyTimer.stop();
    m_expect = QChar();
    // While the host is closing, no restore commands are sent and the result is false.
    if (m_host.closing())
        return false;
    for (const QString& command : restoreCommands()) {
        // Stops at the first refused command and returns false, leaving the rest unsent.
        if (!m_host.CommsRequest(command))
            return false;
    }
    return true;
}

void CalibrationReader::schedule(int ms)
{
    // Nothing is scheduled once stopped, so a late timeout or reply cannot restart the polling.
    if (m_running)
        m_timer.start(ms);
}

void CalibrationReader::setPaused(const QString& why)
{
    const bool paused = !why.isEmpty();
    // Emits only on a change; an empty why means the run is resuming.
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged(why);
}

void CalibrationReader::step()
{
    if (!m_running || m_host.closing())
        return;
    if (m_inStep) { // a send's wait ran this timer: come back after it
        schedule(50);
        return;
    }
    if (!m_host.portActive()) {
        setPaused(QStringLiteral("The port is closed: the run is paused until it is back."));
        // After the port comes back, the units are sent again and the cycle restarts from A.
        m_needUnits = true;
        m_phase = 0;
        schedule(RetryMs);
        return;
    }
    QStringList commands;
    if (m_needUnits)
        commands << QStringLiteral("UN OH") << QStringLiteral("SU");
    const QChar channel = m_phase < 2 ? QLatin1Char('A') : QLatin1Char('B');
    // Phases 1 and 3 measure; phases 0 and 2 select A or B.
    const bool measure = m_phase % 2 == 1;
    commands << (measure ? QStringLiteral("ME") : QStringLiteral("IN ") + channel);
    m_inStep = true;
    bool sent = true;
    for (const QString& command : commands) {
        if (!m_running || !m_host.CommsRequest(command)) {
            sent = false;
            break;
        }
    }
    m_inStep = false;
    // stop may have run during a send's wait, in which case nothing more is done.
    if (!m_running)
        return;
    if (!sent) {
        // Refused: the port went, or another exchange holds the channel.
        if (!m_host.portActive())
            setPaused(QStringLiteral("The port is closed: the run is paused until it is back."));
        // A refused send is retried from the select of the same channel after RetryMs.
        m_phase = m_phase < 2 ? 0 : 2;
        schedule(RetryMs);
        return;
    }
    setPaused(QString());
    m_needUnits = false;
    // A measurement waits for its reply, and either takeMeasurement or the reply timer carries the
    // cycle on.
    if (measure) {
        m_expect = channel;
        m_replyTimer.start();
        return;
    }
    ++m_phase;
    schedule(0);
}

void CalibrationReader::takeMeasurement(const QStringList& fields)
{
    if (!m_running || m_expect.isNull())
        return;
    const QChar channel = m_expect;
    m_expect = QChar();
    m_replyTimer.stop();
    bool ok = false;
    // Field 1 holds the ohms. An empty, non-numeric, non-finite or non-positive value makes the
    // channel be selected and read again.
    const double ohms = fields.value(1).toDouble(&ok);
    const QDateTime now = appClock().now();
    if (!ok || !std::isfinite(ohms) || ohms <= 0.0) {
        m_phase = channel == QLatin1Char('A') ? 0 : 2; // read this channel again
        schedule(0);
        return;
    }
    emit reading(channel, ohms, now);
    if (channel == QLatin1Char('A')) {
        m_ohmsA = ohms;
        m_timeA = now;
        m_phase = 2;
        schedule(0);
        return;
    }
    m_phase = 0;
    // Reading B completes a pair. The pair is emitted after the next cycle has been scheduled,
    // with A's ohms and time kept from its own earlier reading.
    schedule(pairPauseMs);
    emit pairRead(m_ohmsA, m_timeA, ohms, now);
}
