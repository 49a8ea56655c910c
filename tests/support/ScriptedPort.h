// A serial port played by the test, reply handlers that record their calls,
// and a reply handed straight to a channel's dispatch (no widgets).
#pragma once

#include "CommandChannel.h"
#include "SerialLink.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

// Records what is sent and delivers the blocks the test gives it. Like the
// real component, it raises one OnRxClusterEvent per block, in order, and
// never while a block or a write completion is being handled: an event that
// falls due meanwhile is raised after the running handler has returned.
class ScriptedPort : public SerialLink {
    Q_OBJECT
public:
    enum class WriteMode {
        Immediate, // OnWriteDone inside SendText
        Deferred,  // OnWriteDone from the event loop
        Never,     // the write cannot start: no OnWriteDone
    };

    explicit ScriptedPort(QObject* parent = nullptr);

    void SendText(const QByteArray& data) override;
    int WrittenBytes() const override { return m_writtenBytes; }
    int WriteLength() const override { return m_writeLength; }
    int PendingClusterLength() const override;
    int PendingClusterHasError() const override;
    QByteArray TakeCluster() override;
    bool Active() const override { return active; }

    // A block arrives now (its event is raised at once unless a handler runs).
    void receive(const QByteArray& block, int errorFlags = 0);
    // A block arrives once the event loop runs (for instance inside the wait
    // of a send).
    void post(const QByteArray& block, int errorFlags = 0);
    // Blocks not yet taken.
    int pendingBlocks() const { return int(m_clusters.size()); }

    // Every SendText, in order.
    QList<QByteArray> sent;
    WriteMode writeMode = WriteMode::Immediate;
    // Bytes each write falls short by (WrittenBytes = size - shortBy).
    int shortBy = 0;
    bool active = true;
    // Called after each SendText has been recorded: the test's instrument.
    std::function<void(const QByteArray& data)> onSend;

private:
    struct Cluster {
        QByteArray data;
        int errorFlags = 0;
    };
    struct Event {
        bool writeDone = false;
        int writtenBytes = 0;
        int writeLength = 0;
    };
    void raise(const Event& event);
    void raiseLater(const Event& event);
    void deliver();

    QList<Cluster> m_clusters;
    QList<Event> m_due;
    bool m_delivering = false;
    int m_writtenBytes = 0;
    int m_writeLength = 0;
};

// Reply handlers that record each call: the route name, the coefficient
// letter (the first character of the command answered) and the fields handed
// over. A test may act inside a call through `during`.
class RecordingHandlers {
public:
    struct Call {
        QString route;
        QChar letter;
        QStringList fields;
    };
    QList<Call> calls;
    std::function<void(const QString& route, QStringList& fields)> during;

    QStringList routes() const;
    // Registers a recording handler for every route that takes one.
    void attach(CommandChannel& channel);
    // Removes every handler from Channel.
    static void detach(CommandChannel& channel);

private:
    void record(const QString& route, QStringList& fields, QChar letter = QChar());
};

// Hands Line to Channel's dispatch as the reply to Command: lastCommand
// becomes Command (with its CR), as if it had been sent last.
void deliverReply(CommandChannel& channel, const QString& command, const QByteArray& line);
