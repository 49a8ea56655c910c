// Link: the command channel, the only path to the instrument. It paces the
// commands (one reply awaited at a time), frames them with CR, assembles
// received blocks into reply lines and hands each to the handler of its
// route (onReply). It knows no widgets: what a view shows of it (the traffic
// trace, error records, busy or idle, the outstanding count, the reply
// fields) it reports by signals.
#pragma once

#include "ReplyDispatcher.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class SerialLink;

class CommandChannel : public QObject {
    Q_OBJECT
public:
    explicit CommandChannel(SerialLink& port, QObject* parent = nullptr);

    // The handler of every reply of Route from now on, in place of the one
    // registered before; an empty handler removes it. A reply whose route has
    // no handler is dropped (the reply list still shows it). The command
    // sent last (lastCommand) is the one the reply answers. None and
    // ProbeSerialRequest take no handler.
    void onReply(ReplyRoute route, ReplyHandler handler);

    // Sends one command: waits (at most 30 passes of pumping events and
    // sleeping 100 ms) while a reply is awaited, then traces and transmits
    // command + CR. False when nothing went out: a long exchange holds the
    // channel, too many sends wait, the port is closed or the window closes.
    // A command that did not go out is neither traced nor counted.
    bool CommsRequest(const QString& command);
    // As CommsRequest, but the wait gives up (and nothing is sent) as soon as
    // GiveUp, asked at every pass, says so.
    bool sendUnless(const QString& command, const std::function<bool()>& giveUp);
    // The wait of a send: at most 30 passes of pumping events and sleeping
    // 100 ms while a reply is awaited; ends early when the channel shuts down
    // or GiveUp (asked at every pass) says so.
    void waitForReply(const std::function<bool()>& giveUp = {});

    // A long exchange that no other send may break into (the coefficient
    // upload) holds the channel: every other send is refused at once with
    // Reason (sendRefused) until it lets go. Gives the token its own sends
    // (sendHeld) go out with; holding again replaces the holder.
    int holdSends(const QString& reason);
    // Lets go of the channel, unless another hold replaced Token's.
    void releaseSends(int token);
    // What receives the blocks of a long exchange that takes the replies.
    using BlockTaker = std::function<void(const QByteArray& block)>;
    // While Token holds the channel, every received block goes to Taker as it
    // comes (traced, one step each: busy shown as idle and the outstanding
    // count lowered) instead of being assembled into reply lines:
    // nothing is dispatched, and unfinishedReply and awaitingReply stay as they are.
    // The taking ends when the hold does. Nothing happens when Token does not
    // hold the channel.
    void takeBlocks(int token, BlockTaker taker);
    // A long exchange takes the received blocks.
    bool blocksTaken() const { return bool(m_blockTaker); }
    // Why the channel is held; empty when it is not.
    QString heldFor() const { return m_heldFor; }
    // A send of the holder: refused (false) when Token no longer holds the
    // channel, also when its hold ended while the send waited.
    bool sendHeld(int token, const QString& command);

    // The port went away: the reply awaited (and its place in the
    // outstanding count) and unfinished text died with it.
    void linkLost();

    // Each command that went out has a serial number, from 1 on; a command is
    // answered when a whole reply line came while it was the last one sent.
    qint64 lastSendSerial() const { return m_sendSerial; }
    bool wasAnswered(qint64 serial) const { return m_answered.contains(serial); }
    // Splits, tests and routes one complete reply.
    void dispatchReply(const QByteArray& line);
    void recordPortError(quint32 place, quint32 code, const QString& msg);
    static void hexDump(const QByteArray& data, QStringList& lines);

    // Start-up reset: unfinishedReply empty, awaitingReply clear.
    void resetState();
    // The window is closing: sends Command as the last one (also past the
    // nesting bound); from then on nothing is sent, and sends still waiting
    // for a reply return without sending.
    void shutDown(const QString& lastCommand);
    bool isShutDown() const { return m_shutDown; }
    // Sends waiting for a reply, one inside the other. A send that would wait
    // deeper than MaxWaitNesting is refused (sendRefused) instead.
    static constexpr int MaxWaitNesting = 12;
    int waitNesting() const { return m_waitNesting; }
    // Commands sent whose replies have not come, 0 to OutstandingLimit (a
    // send at the limit leaves it there).
    static constexpr int OutstandingLimit = 999;
    int outstandingCount() const { return m_outstanding; }
    // Puts the count at Count (bounded to 0..OutstandingLimit).
    void setOutstandingCount(int count);
    // Drops text that stands in unfinishedReply without its CR (no reply will finish
    // it), with a record in the error list. Done before every send while no
    // long exchange takes the blocks, and when the port opens.
    void dropUnfinishedReply(const QString& when);

    // Channel state (read by the pages and tests).
    QString lastCommand;
    QByteArray unfinishedReply;
    bool awaitingReply = false;
    int sendLength = 0;
    QStringList replyFields;
    // Failures raised inside reply handling, newest last (each also reported
    // by decodeFailed).
    QStringList decodeFailures;

signals:
    // A send was refused, for Reason (too many sends already wait for
    // replies, or a long exchange holds the channel).
    void sendRefused(const QString& command, const QString& reason);
    // A long exchange took hold of the channel, or let go of it.
    void holdChanged(bool held);
    // Lines for the traffic trace: a stamped header and the command sent, or
    // a stamped header and the hex dump of a block received.
    void traced(const QStringList& lines);
    // A stamped record of a port error (a write that fell short), for an
    // error list that records port errors.
    void portErrorRecorded(const QString& record);
    // A stamped record of a failure in reply handling (also an unfinished
    // reply dropped), for the error list whatever else it records.
    void decodeFailed(const QString& record);
    // A command went out and its reply is awaited (true); a reply or a block
    // taken by a long exchange came, or the link was lost (false).
    void busyChanged(bool busy);
    void outstandingCountChanged(int count);
    // A whole reply line as received (its final CR included), before it is
    // split and routed.
    void replyReceived(const QByteArray& line);
    // The fields of the reply handled last, as its handler left them.
    void replyFieldsChanged(const QStringList& fields);
    // A write to the port started (true) or ended (false).
    void writeInFlight(bool writing);
    // A whole reply line came for Command (without its CR): its status field
    // and whether the status test passed.
    void replied(const QString& command, const QString& status, bool accepted);

public slots:
    void takeReceivedBlocks();
    void writeFinished();

private:
    enum class Sender { Anyone, Holder };
    bool send(const QString& command, Sender sender, int token,
              const std::function<bool()>& giveUp);
    QString traceHeader(const char* prefix) const;
    void raiseCount();
    void lowerCount();
    // Runs one step of reply handling; a failure is recorded, never passed on.
    void guardReplyHandling(const std::function<void()>& step);
    void recordDecodeFailure(const QString& text);
    void showReplyFields();

    SerialLink& m_port;
    std::map<ReplyRoute, ReplyHandler> m_handlers;
    bool m_shutDown = false;
    int m_outstanding = 0;
    bool m_lastSend = false;
    int m_waitNesting = 0;
    QString m_heldFor;
    int m_holdToken = 0;
    BlockTaker m_blockTaker; // of the holder, while it takes the blocks
    qint64 m_sendSerial = 0;
    QList<qint64> m_answered; // the newest answered serials
};
