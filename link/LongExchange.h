// Link: what every long exchange with the instrument (a memory read, a table
// send) shares: one command at a time, each after the reply to the one
// before; a stop asked for ends it after the command in flight; and an end
// that says how it ended, in the words every front end shows.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class InstrumentLink;

class LongExchange : public QObject {
    Q_OBJECT
public:
    // How the exchange ended (Running while it runs, or before it ran).
    enum class End {
        Running,
        Done,     // every command was answered
        Stopped,  // a stop was asked for (the page's Stop, Ctrl+C)
        PortLost, // the port closed
        NoAnswer, // a command got no reply within the channel's wait
        Refused,  // the instrument answered a command with a failing status
        BadReply, // a reply did not hold what its command asked for
        NotSent,  // the channel did not send a command (another exchange holds it)
    };

    explicit LongExchange(InstrumentLink& link, QObject* parent = nullptr);

    // Ends the exchange once the command in flight is answered; Why says
    // what stopped it ("Stop was pressed", "Ctrl+C came").
    void requestStop(const QString& why);
    // Asked before each command and at every pass of a wait: a text that is
    // not empty stops the exchange as requestStop does (the command line's
    // Ctrl+C, which no event reports).
    void setStopCheck(std::function<QString()> check) { m_stopCheck = std::move(check); }

    bool running() const { return m_end == End::Running && m_started; }
    bool stopRequested() const;
    End end() const { return m_end; }
    // Why it ended short ("the port closed", ...); empty while it runs and
    // when it is done.
    QString why() const { return m_why; }

signals:
    // Something the progress shows changed (a command went out, a reply
    // came, it stops or ended).
    void progressed();

protected:
    // Starts a run: nothing ended, nothing stopped.
    void begin();
    // Sends Command once the reply before it came, then waits for its reply
    // (a stop waits for it too; a port that closes does not). Done when the
    // instrument answered with a passing status; otherwise the end it met
    // (the exchange is not ended by it). Serial: the command's send serial
    // (0 when it did not go out).
    End step(const QString& command, qint64& serial);
    // The exchange ends as End, for Why (a stop: for what stopped it).
    void finish(End end, const QString& why = QString());
    // The exchange ends as Step gave for Command (sent as Serial), in the
    // words all long exchanges use.
    void finishAt(End end, const QString& command, qint64 serial);
    // Command went out as Serial; its reply is still to come.
    virtual void commandSent(qint64 serial) { Q_UNUSED(serial) }
    // A plain pause (no events handled) after each command goes out, before
    // its reply is awaited: the instrument's pace (0: none).
    void setPauseAfterSend(int ms) { m_pauseMs = ms; }
    InstrumentLink& link() { return m_link; }

private:
    // The status of each whole reply, while the command it answers is the
    // last one sent (what the command channel's replied signal gives), so
    // that a refusal ends the exchange. Without it, only what the replies
    // themselves show counts. Heard from the instrument's replies.
    void noteReplyStatus(const QString& status, bool accepted);
    InstrumentLink& m_link;
    std::function<QString()> m_stopCheck;
    QString m_stopWhy;
    QString m_why;
    End m_end = End::Running;
    bool m_started = false;
    int m_pauseMs = 0;
    // Send serial -> the status of its first reply: all, and the refusals.
    QHash<qint64, QString> m_statuses;
    QHash<qint64, QString> m_refusals;
};
