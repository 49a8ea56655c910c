#include "CommandChannel.h"

#include "Clock.h"
#include "Errors.h"
#include "SerialLink.h"
#include "TextUtils.h"

#include <QtGlobal>

namespace {

// Passes of the send wait and the sleep of each: about 3 s at most.
constexpr int WaitPasses = 30;
constexpr int WaitStepMs = 100;
constexpr int MaxDecodeFailures = 1000;

} // namespace

CommandChannel::CommandChannel(SerialLink& port, QObject* parent) : QObject(parent), m_port(port)
{
    connect(&m_port, &SerialLink::OnRxClusterEvent, this,
            &CommandChannel::takeReceivedBlocks);
    connect(&m_port, &SerialLink::OnWriteDone, this, &CommandChannel::writeFinished);
    connect(&m_port, &SerialLink::portOpened, this,
            [this] { dropUnfinishedReply(QStringLiteral("when the port opened")); });
}

void CommandChannel::resetState()
{
    unfinishedReply.clear();
    awaitingReply = false;
}

// --- sending ---------------------------------------------------------------

void CommandChannel::shutDown(const QString& lastCommand)
{
    if (m_shutDown)
        return;
    m_lastSend = true;
    CommsRequest(lastCommand);
    m_lastSend = false;
    m_shutDown = true;
}

void CommandChannel::dropUnfinishedReply(const QString& when)
{
    if (unfinishedReply.isEmpty())
        return;
    QByteArray shown = unfinishedReply.left(40);
    for (char& c : shown)
        if (uchar(c) < 32 || uchar(c) == 127)
            c = '.';
    recordDecodeFailure(QStringLiteral("unfinished reply dropped %1 (%2 bytes, no CR): %3")
                            .arg(when)
                            .arg(unfinishedReply.size())
                            .arg(QString::fromLatin1(shown)));
    unfinishedReply.clear();
}

void CommandChannel::waitForReply(const std::function<bool()>& giveUp)
{
    const auto over = [&] { return m_shutDown || (giveUp && giveUp()); };
    ++m_waitNesting;
    for (int pass = 0; pass < WaitPasses && awaitingReply && !over(); ++pass) {
        pumpEvents();
        if (over())
            break;
        appClock().sleep(WaitStepMs);
    }
    --m_waitNesting;
}

bool CommandChannel::CommsRequest(const QString& command)
{
    return send(command, Sender::Anyone, 0, {});
}

bool CommandChannel::sendUnless(const QString& command, const std::function<bool()>& giveUp)
{
    return send(command, Sender::Anyone, 0, giveUp);
}

bool CommandChannel::sendHeld(int token, const QString& command)
{
    return send(command, Sender::Holder, token, {});
}

int CommandChannel::holdSends(const QString& reason)
{
    const bool wasHeld = !m_heldFor.isEmpty();
    m_heldFor = reason.isEmpty() ? QStringLiteral("a long exchange runs") : reason;
    ++m_holdToken;
    m_blockTaker = nullptr; // the holder replaced took them
    if (!wasHeld)
        emit holdChanged(true);
    return m_holdToken;
}

void CommandChannel::takeBlocks(int token, BlockTaker taker)
{
    if (token != m_holdToken || m_heldFor.isEmpty())
        return;
    m_blockTaker = std::move(taker);
}

void CommandChannel::releaseSends(int token)
{
    if (token != m_holdToken || m_heldFor.isEmpty())
        return;
    m_heldFor.clear();
    m_blockTaker = nullptr;
    ++m_holdToken; // a send of the old holder still waiting stays unsent
    emit holdChanged(false);
}

bool CommandChannel::send(const QString& command, Sender sender, int token,
                          const std::function<bool()>& giveUp)
{
    if (m_shutDown)
        return false;
    // Nothing breaks into a long exchange: refused at once, not after a wait.
    const auto refusedByHold = [&] {
        if (m_lastSend)
            return false;
        if (sender == Sender::Holder)
            return token != m_holdToken || m_heldFor.isEmpty();
        return !m_heldFor.isEmpty();
    };
    const auto refuse = [&](const QString& reason) {
        emit sendRefused(command, reason);
        return false;
    };
    if (refusedByHold())
        return sender == Sender::Anyone ? refuse(m_heldFor) : false;
    if (!m_port.Active())
        return false;
    // Every action handled inside a wait may send and wait in turn: the
    // nesting is bounded so that a held key cannot pile sends up without end.
    if (awaitingReply && m_waitNesting >= MaxWaitNesting && !m_lastSend)
        return refuse(
            QStringLiteral("%1 commands are still waiting for replies").arg(m_waitNesting));
    // Let the reply to the previous command in: received blocks, timers and
    // clicks are handled here, and may send themselves. A hold that starts
    // or ends meanwhile ends the wait.
    waitForReply([&] { return (giveUp && giveUp()) || refusedByHold(); });
    // The window closed meanwhile: its last command has gone.
    if (m_shutDown || (giveUp && giveUp()))
        return false;
    // A long exchange started, or ended, while this send waited.
    if (refusedByHold())
        return sender == Sender::Anyone ? refuse(m_heldFor) : false;
    // A command for a closed port goes nowhere: it is not traced or counted.
    if (!m_port.Active())
        return false;
    // Text still waiting for its CR belongs to no reply that can come now.
    if (!m_blockTaker)
        dropUnfinishedReply(QStringLiteral("before \"%1\"").arg(command));

    emit traced({traceHeader("Snd "), command});
    emit writeInFlight(true);
    lastCommand = command + QLatin1Char('\r');
    const QByteArray bytes = lastCommand.toLatin1();
    sendLength = int(bytes.size());
    ++m_sendSerial;
    // A write that ends at once reports its completion inside this call.
    m_port.SendText(bytes);
    emit busyChanged(true);
    raiseCount();
    awaitingReply = true;
    return true;
}

void CommandChannel::linkLost()
{
    if (awaitingReply) {
        awaitingReply = false;
        lowerCount();
        emit busyChanged(false);
    }
    dropUnfinishedReply(QStringLiteral("when the port was lost"));
}

void CommandChannel::writeFinished()
{
    // Each completion is checked against its own write: a second command sent
    // before the first write ended has another length.
    if (m_port.WrittenBytes() != m_port.WriteLength())
        recordPortError(1, 0, QStringLiteral("Not all Bytes send"));
    emit writeInFlight(false);
}

void CommandChannel::recordPortError(quint32 place, quint32 code, const QString& msg)
{
    emit portErrorRecorded(traceHeader("Msg  ") +
                           QString::asprintf("Code %d at %d Text: ", int(code), int(place)) + msg);
    emit writeInFlight(false);
}

// --- receiving -------------------------------------------------------------

void CommandChannel::takeReceivedBlocks()
{
    if (m_port.PendingClusterLength() < 0)
        return;
    const bool lineError = m_port.PendingClusterHasError() != 0;
    const QByteArray block = m_port.TakeCluster();
    QStringList trace{traceHeader(lineError ? "RecX " : "Rec  ")};
    hexDump(block, trace);
    emit traced(trace);

    if (m_blockTaker) {
        // Every block is one step of the exchange that takes them (which
        // judges what it holds); nothing is dispatched and unfinishedReply and
        // awaitingReply stay as they are. A copy: the step may end the hold.
        const BlockTaker taker = m_blockTaker;
        guardReplyHandling([&taker, &block] { taker(block); });
        emit busyChanged(false);
        lowerCount();
        return;
    }

    unfinishedReply += block;
    // Only a final CR completes a line; CR LF leaves it waiting.
    if (block.isEmpty() || block.back() != '\r')
        return;

    // The dispatcher gets the text and unfinishedReply is empty while it runs: a send
    // from inside a handler finds no unfinished text. The instrument ends each
    // reply with CR: two replies that came in one burst (a late one with the
    // next) are two replies, each handled as if it had come alone.
    const QByteArray text = unfinishedReply;
    unfinishedReply.clear();
    for (const QByteArray& line : SplitReplyLines(text)) {
        if (awaitingReply && (m_answered.isEmpty() || m_answered.last() != m_sendSerial)) {
            m_answered.append(m_sendSerial);
            if (m_answered.size() > 64)
                m_answered.removeFirst();
        }
        guardReplyHandling([this, &line] { dispatchReply(line); });
        emit busyChanged(false);
        lowerCount();
        awaitingReply = false;
    }
}

void CommandChannel::guardReplyHandling(const std::function<void()>& step)
{
    try {
        step();
    } catch (const PanelError& e) {
        recordDecodeFailure(e.text());
    } catch (const std::exception& e) {
        recordDecodeFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        recordDecodeFailure(QStringLiteral("unknown failure"));
    }
}

void CommandChannel::recordDecodeFailure(const QString& text)
{
    // Kept whatever CBRecordErrors says: a reply that could not be decoded is
    // worth seeing even when write errors are not.
    decodeFailures.append(text);
    while (decodeFailures.size() > MaxDecodeFailures)
        decodeFailures.removeFirst();
    emit decodeFailed(traceHeader("Msg  ") + QStringLiteral("Reply not decoded: ") + text);
}

// --- trace and status panel ------------------------------------------------

void CommandChannel::hexDump(const QByteArray& data, QStringList& lines)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    for (int start = 0; start < data.size(); start += 8) {
        const int count = int(qMin<qsizetype>(8, data.size() - start));
        QString line;
        line.reserve(35);
        for (int i = 0; i < 8; ++i) {
            if (i < count) {
                const uchar b = uchar(data[start + i]);
                line += QLatin1Char(' ');
                line += QLatin1Char(hexDigits[b >> 4]);
                line += QLatin1Char(hexDigits[b & 0x0F]);
            } else {
                line += QLatin1String("   ");
            }
        }
        line += QLatin1String(" : ");
        for (int i = 0; i < 8; ++i) {
            if (i < count) {
                const uchar b = uchar(data[start + i]);
                line += (b < 32 || b == 127) ? QLatin1Char('.') : QLatin1Char(char(b));
            } else {
                line += QLatin1Char(' ');
            }
        }
        lines.append(line);
    }
}

QString CommandChannel::traceHeader(const char* prefix) const
{
    // The date with full stops, the time with the system's time separator.
    const QString sep = TimeSeparator();
    return QLatin1String(prefix) +
           appClock().now().toString(QStringLiteral("dd.MM.yy hh'%1'mm'%1'ss").arg(sep)) +
           QLatin1String(" :");
}

void CommandChannel::setOutstandingCount(int count)
{
    m_outstanding = qBound(0, count, OutstandingLimit);
    emit outstandingCountChanged(m_outstanding);
}

void CommandChannel::raiseCount()
{
    setOutstandingCount(m_outstanding + 1);
}

void CommandChannel::lowerCount()
{
    setOutstandingCount(m_outstanding - 1);
}

// --- dispatch: a whole reply line to the handler of its route ---------------

void CommandChannel::onReply(ReplyRoute route, ReplyHandler handler)
{
    if (route == ReplyRoute::None || route == ReplyRoute::ProbeSerialRequest)
        return;
    if (handler)
        m_handlers[route] = std::move(handler);
    else
        m_handlers.erase(route);
}

void CommandChannel::dispatchReply(const QByteArray& line)
{
    emit replyReceived(line);
    replyFields = SplitReply(line);
    showReplyFields();
    const bool accepted = PassesStatus(replyFields);
    emit replied(QString(lastCommand).remove(QLatin1Char('\r')), replyFields.value(0), accepted);
    if (replyFields.size() < 2 || !accepted)
        return;

    const ReplyRoute route = RouteFor(lastCommand, int(replyFields.size()));
    if (route == ReplyRoute::ProbeSerialRequest) {
        // Runs inside the receive step: this send waits its full pacing.
        CommsRequest(QStringLiteral("S@"));
        return;
    }
    const auto found = m_handlers.find(route);
    if (found == m_handlers.end())
        return;
    // A copy: the handler may register another one for its route meanwhile.
    const ReplyHandler handler = found->second;
    try {
        handler(replyFields);
    } catch (...) {
        showReplyFields(); // what the handler wrote before it failed
        throw;
    }
    showReplyFields(); // the table handlers mark "Done" in the fields
}

void CommandChannel::showReplyFields()
{
    emit replyFieldsChanged(replyFields);
}
