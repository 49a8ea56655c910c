/*
 * Runs the part that every long exchange shares: a subclass calls begin, then step for each
 * command, then finish or finishAt with what step gave. step sends through the link's give-up
 * send, waits for the reply, and classifies the outcome from the send serial and from the reply
 * statuses that the replied subscription collects. A stop recorded by requestStop or by the stop
 * check ends the run before the next send, but lets the command in flight be answered.
 */
#include "LongExchange.h"

#include "Clock.h"
#include "InstrumentLink.h"

#include <QPointer>

LongExchange::LongExchange(InstrumentLink& link, QObject* parent) : QObject(parent), m_link(link)
{
    // Each whole reply's status is recorded against the serial of the command sent last, which is
    // how step later tells a refused command from a passing one.
    m_link.replies().replied.subscribe(
        this, [this](const QString&, const QString& status, bool accepted) {
            noteReplyStatus(status, accepted);
        });
}

void LongExchange::requestStop(const QString& why)
{
    // Only the first stop reason is kept; a later request, or one made while nothing runs, changes
    // nothing.
    if (!running() || !m_stopWhy.isEmpty())
        return;
    m_stopWhy = why;
    emit progressed();
}

bool LongExchange::stopRequested() const
{
    return !m_stopWhy.isEmpty();
}

void LongExchange::noteReplyStatus(const QString& status, bool accepted)
{
    // Only the first reply to a command counts.
    const qint64 serial = m_link.lastSendSerial();
    // A second reply while the same command is still the last one sent cannot override the first
    // reply's status.
    if (m_statuses.contains(serial))
        return;
    m_statuses.insert(serial, status);
    if (!accepted)
        m_refusals.insert(serial, status);
}

void LongExchange::begin()
{
    m_started = true;
    m_end = End::Running;
    m_why.clear();
    m_stopWhy.clear();
    m_refusals.clear();
    m_statuses.clear();
}

LongExchange::End LongExchange::step(const QString& command, qint64& serial)
{
    serial = 0;
    // The object may go (with its window) while a send handles events: from
    // then on every wait gives up.
    const QPointer<LongExchange> alive(this);
    const auto stopNow = [this, &alive] {
        if (!alive)
            return true;
        // The stop check is asked only until it gives a reason, and that reason is then kept for
        // finish.
        if (m_stopWhy.isEmpty() && m_stopCheck)
            m_stopWhy = m_stopCheck();
        return !m_stopWhy.isEmpty();
    };
    const auto portGone = [this, &alive] {
        return !alive || !m_link.portActive() || m_link.closing();
    };
    if (stopNow())
        return End::Stopped;
    const bool sent = m_link.sendUnless(command, [&] { return stopNow() || portGone(); });
    if (!alive)
        return End::Stopped;
    if (!sent) {
        if (!m_stopWhy.isEmpty())
            return End::Stopped;
        // A send that failed with no stop and with the port still open means the channel would not
        // take it: another exchange holds it, too many sends wait, or the program closes.
        return m_link.portActive() ? End::NotSent : End::PortLost;
    }
    serial = m_link.lastSendSerial();
    commandSent(serial);
    emit progressed();
    if (!alive)
        return End::Stopped;
    if (m_pauseMs > 0)
        appClock().sleep(m_pauseMs);
    // The command in flight is answered before a stop counts; its reply is
    // handed to the subscribers meanwhile.
    m_link.waitForReply([&] {
        stopNow();
        return portGone();
    });
    if (!alive)
        return End::Stopped;
    if (!m_link.wasAnswered(serial))
        return m_link.portActive() ? End::NoAnswer : End::PortLost;
    if (m_refusals.contains(serial))
        return End::Refused;
    return End::Done;
}

void LongExchange::finish(End end, const QString& why)
{
    m_end = end;
    // For Stopped, an empty Why falls back to the recorded stop reason, such as "Stop was
    // pressed".
    m_why = end == End::Stopped && why.isEmpty() ? m_stopWhy : why;
    emit progressed();
}

void LongExchange::finishAt(End end, const QString& command, qint64 serial)
{
    QString why;
    switch (end) {
    case End::PortLost:
        why = QStringLiteral("the port closed");
        break;
    case End::NoAnswer:
        why = QStringLiteral("the instrument did not answer \"%1\"").arg(command);
        break;
    case End::Refused:
        why = QStringLiteral("the instrument refused \"%1\"").arg(command);
        // The status is appended only when a refused reply was recorded. A subclass may pass
        // Refused for an answer that has no such status, which gives just the command.
        if (m_refusals.contains(serial))
            why += QStringLiteral(": status ") + m_refusals.value(serial);
        break;
    case End::NotSent:
        why = QStringLiteral("\"%1\" could not be sent").arg(command);
        break;
    default:
        break;
    }
    finish(end, why);
}
