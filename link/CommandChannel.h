// Link: the command channel, the only path to the instrument. It paces the
// commands (one reply awaited at a time), frames them with CR, assembles
// received blocks into reply lines and hands each to the handler of its
// route (onReply), keeps the status panel, and traces all traffic on the
// Diagnostic page.
#pragma once

#include "ReplyDispatcher.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class QCheckBox;
class QEvent;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SerialLink;

// The controls the channel writes to: the Diagnostic page, the status panel
// and the reply list. Owned by the window.
struct ChannelControls {
    QPlainTextEdit* Terminal = nullptr;
    QLineEdit* SendEdit = nullptr;
    QPushButton* SendBtn = nullptr;
    QCheckBox* CBRecordErrors = nullptr;
    QLineEdit* MaxErrorEdit = nullptr;
    QPlainTextEdit* ErrorMemo = nullptr;
    QWidget* iOnline0 = nullptr;     // grey: busy
    QWidget* iOnline1 = nullptr;     // green: idle
    QLineEdit* eError = nullptr;     // outstanding count
    QListWidget* ListBox1 = nullptr; // ReplyFields
};

class CommandChannel : public QObject {
    Q_OBJECT
public:
    CommandChannel(SerialLink& port, const ChannelControls& controls, QObject* parent = nullptr);

    // The handler of every reply of Route from now on, in place of the one
    // registered before; an empty handler removes it. A reply whose route has
    // no handler is dropped (the reply list still shows it). The command
    // sent last (LastCommand) is the one the reply answers. None and
    // ProbeSerialRequest take no handler.
    void onReply(ReplyRoute route, ReplyHandler handler);
    // One step of the coefficient upload, run for every block while
    // UploadStep holds an upload marker.
    std::function<void()> AdvanceUpload;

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
    void DispatchReply(const QByteArray& line);
    void SerialPortNG1ProcessError(quint32 place, quint32 code, const QString& msg);
    static void HexDump(const QByteArray& data, QStringList& lines);

    // Start-up reset: RxLine empty, UploadStep blank, AwaitingReply clear.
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
    // The trace keeps its newest Lines lines (5,000 by default, about a thousand
    // exchanges, so that days of logging keep the memory flat); its
    // first line says how many older ones were dropped.
    void setTraceLimit(int lines) { m_traceLimit = lines; }
    // Drops text that stands in RxLine without its CR (no reply will finish
    // it), with a record in the error list. Done before every send outside an
    // upload and when the port opens.
    void dropUnfinishedReply(const QString& when);

    // Channel state (read by the pages and tests).
    QString LastCommand;
    QByteArray RxLine;
    bool AwaitingReply = false;
    int SendLength = 0;
    QChar UploadStep = QLatin1Char(' ');
    QStringList ReplyFields;
    // Failures raised inside reply handling, newest last (also in ErrorMemo).
    QStringList decodeFailures;

signals:
    // A send was refused, for Reason (too many sends already wait for
    // replies, or a long exchange holds the channel).
    void sendRefused(const QString& command, const QString& reason);
    // A long exchange took hold of the channel, or let go of it.
    void holdChanged(bool held);

public slots:
    void SerialPortNG1RxClusterEvent();
    void SerialPortNG1WriteDone();
    void SendBtnClick();
    void SendEditKeyPress(QChar key);

protected:
    // Return and Enter in SendEdit become SendEditKeyPress('\r').
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Sender { Anyone, Holder };
    bool send(const QString& command, Sender sender, int token,
              const std::function<bool()>& giveUp);
    QString traceHeader(const char* prefix) const;
    void appendTerminal(const QStringList& lines);
    // Trims ErrorMemo to the number of MaxErrorEdit, then appends the line.
    void appendErrorRecord(const QString& line);
    void showBusy();
    void showIdle();
    int readCount() const;
    void raiseCount();
    void lowerCount();
    // Runs one step of reply handling; a failure is recorded, never passed on.
    void guardReplyHandling(const std::function<void()>& step);
    void recordDecodeFailure(const QString& text);
    void showReplyFields();

    SerialLink& m_port;
    ChannelControls m_ui;
    std::map<ReplyRoute, ReplyHandler> m_handlers;
    bool m_shutDown = false;
    int m_traceLimit = 5000;
    qint64 m_traceDropped = 0;
    bool m_lastSend = false;
    int m_waitNesting = 0;
    QString m_heldFor;
    int m_holdToken = 0;
    qint64 m_sendSerial = 0;
    QList<qint64> m_answered; // the newest answered serials
};
