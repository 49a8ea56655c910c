/*
 * Stands in for the serial link: SendText records each write and queues its completion by
 * writeMode, receive and post queue blocks, and every event passes through m_due so that deliver
 * raises them one at a time, in order, never inside a running handler. RecordingHandlers registers
 * one recording callback per route in kHandledRoutes, and deliverReply feeds a line straight to a
 * channel's dispatch.
 */
#include "ScriptedPort.h"

#include <QMetaObject>

// --- ScriptedPort ----------------------------------------------------------

ScriptedPort::ScriptedPort(QObject* parent) : SerialLink(parent) {}

void ScriptedPort::SendText(const QByteArray& data)
{
    sent.append(data);
    if (!data.isEmpty()) {
        // WrittenBytes is the size less shortBy, floored at 0, and WriteLength the full size: 10
        // bytes with shortBy 3 report 7 of 10.
        const Event done{true, qMax(0, int(data.size()) - shortBy), int(data.size())};
        if (writeMode == WriteMode::Immediate)
            raise(done);
        else if (writeMode == WriteMode::Deferred)
            raiseLater(done);
    }
    if (onSend)
        onSend(data);
}

int ScriptedPort::PendingClusterLength() const
{
    // -1 means no block is pending; an empty block gives 0.
    return m_clusters.isEmpty() ? -1 : int(m_clusters.first().data.size());
}

int ScriptedPort::PendingClusterHasError() const
{
    return m_clusters.isEmpty() ? 0 : m_clusters.first().errorFlags;
}

QByteArray ScriptedPort::TakeCluster()
{
    return m_clusters.isEmpty() ? QByteArray() : m_clusters.takeFirst().data;
}

void ScriptedPort::receive(const QByteArray& block, int errorFlags)
{
    m_clusters.append({block, errorFlags});
    // A default Event stands for a block's arrival, not a write completion.
    raise(Event{});
}

void ScriptedPort::post(const QByteArray& block, int errorFlags)
{
    m_clusters.append({block, errorFlags});
    raiseLater(Event{});
}

void ScriptedPort::raise(const Event& event)
{
    m_due.append(event);
    deliver();
}

void ScriptedPort::raiseLater(const Event& event)
{
    QMetaObject::invokeMethod(
        this, [this, event] { raise(event); }, Qt::QueuedConnection);
}

void ScriptedPort::deliver()
{
    if (m_delivering)
        return; // the outer delivery raises it once the handler returns
    m_delivering = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_delivering};
    // Events raised by the handlers emitted here land in m_due and are taken by this same loop.
    while (!m_due.isEmpty()) {
        const Event event = m_due.takeFirst();
        if (event.writeDone) {
            // The write figures change only just before their OnWriteDone, so each handler reads
            // the completion being signalled.
            m_writtenBytes = event.writtenBytes;
            m_writeLength = event.writeLength;
            emit OnWriteDone();
        } else {
            emit OnRxClusterEvent();
        }
    }
}

// --- RecordingHandlers -----------------------------------------------------

namespace {

const QList<QPair<ReplyRoute, QString>> kHandledRoutes = {
    {ReplyRoute::Id, QStringLiteral("Id")},
    {ReplyRoute::Setup, QStringLiteral("Setup")},
    {ReplyRoute::Measurement, QStringLiteral("Measurement")},
    {ReplyRoute::Coefficient, QStringLiteral("Coefficient")},
    {ReplyRoute::CorrectionTable, QStringLiteral("CorrectionTable")},
    {ReplyRoute::ProbeTable, QStringLiteral("ProbeTable")},
    {ReplyRoute::ProbeSerial, QStringLiteral("ProbeSerial")},
    {ReplyRoute::MemoryCounts, QStringLiteral("MemoryCounts")},
    {ReplyRoute::MemoryLine, QStringLiteral("MemoryLine")},
};

} // namespace

void RecordingHandlers::attach(CommandChannel& channel)
{
    for (const auto& [route, name] : kHandledRoutes) {
        // Route and name are captured anew because structured bindings cannot be captured directly
        // before C++20.
        channel.onReply(route, [this, &channel, route = route, name = name](QStringList& f) {
            // Only Coefficient replies record a letter, the upper-cased first character of
            // lastCommand: "c1\r" gives 'C'.
            const QChar letter =
                route == ReplyRoute::Coefficient ? channel.lastCommand.at(0).toUpper() : QChar();
            record(name, f, letter);
        });
    }
}

void RecordingHandlers::detach(CommandChannel& channel)
{
    for (const auto& entry : kHandledRoutes)
        channel.onReply(entry.first, nullptr);
}

QStringList RecordingHandlers::routes() const
{
    QStringList out;
    for (const Call& c : calls)
        out << c.route;
    return out;
}

void RecordingHandlers::record(const QString& route, QStringList& fields, QChar letter)
{
    // The call keeps a copy of the fields, so edits made by during reach the channel's list but
    // not the record.
    calls.append({route, letter, fields});
    if (during)
        during(route, fields);
}

void deliverReply(CommandChannel& channel, const QString& command, const QByteArray& line)
{
    channel.lastCommand = command + QLatin1Char('\r');
    channel.dispatchReply(line);
}
