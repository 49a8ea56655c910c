// Link: reading one memory slot, as every front end reads it: "DU" block by
// block, each after the reply to the one before, with the pause the
// instrument expects after each; each reply must hold exactly its block, and
// only one reply counts per block. Its progress and its end in the words the
// Memory page and the command line both show.
#pragma once

#include "LongExchange.h"
#include "MemorySlots.h"
#include "TextUtils.h"

#include <QStringList>

class MemoryRead : public LongExchange {
    Q_OBJECT
public:
    struct Progress {
        int slot = 0;
        qint64 count = 0;          // entries the read asks for
        qint64 blocksTotal = 0;    // blocks it is to send
        qint64 blocksSent = 0;     // blocks sent so far
        qint64 blocksAnswered = 0; // of those, blocks whose reply was taken
        qint64 entries = 0;        // readings received
    };

    // Readings are taken by Rule (ReplyNumbers::Strict: each must be a
    // number). Takes the "DU" replies from the link's memory-line feed.
    explicit MemoryRead(InstrumentLink& link, ReplyNumbers rule = ReplyNumbers::Shown,
                        QObject* parent = nullptr);

    // Reads Count entries of Slot, handling events meanwhile, and says how it
    // ended (Running: a read already runs, nothing was done). Each block's
    // readings come by lineRead.
    End run(int slot, qint64 count);
    const Progress& progress() const { return m_progress; }
    // The block sent last (or going out).
    const MemoryBlock& currentBlock() const { return m_block; }
    // The reply to the command sent as Serial is this read's to take (a block
    // it sent, also once it ended): a front end that decodes "DU" replies of
    // its own leaves it alone.
    bool takesReplyTo(qint64 serial) const { return serial > 0 && serial == m_blockSerial; }
    // The readings of a "DU" reply that answers no block of a read (a command
    // sent by hand), sent as Serial: Command must ask for a block, the reply
    // hold exactly that block, and only its first reply counts. Throws
    // ConversionError saying why otherwise.
    QStringList takeOtherLine(const QString& command, qint64 serial, const QStringList& fields);

    // Where the read stands, or how it ended: "Reading slot 3: 1 of 3
    // blocks, 8 entries received", "Slot 3 read: ...", "Slot 3 stopped: ...;
    // the port closed". Empty before the first read.
    QString sentence() const;

signals:
    // One block's readings, in the order they came.
    void lineRead(const QStringList& readings);

protected:
    void commandSent(qint64 serial) override;

private:
    void takeLine(QStringList& fields);

    ReplyNumbers m_rule;
    Progress m_progress;
    MemoryBlock m_block;
    qint64 m_blockSerial = -1;
    bool m_blockTaken = false;
    QString m_badReply;          // why the block's reply was left out
    qint64 m_otherAnswered = -1; // the send whose other "DU" reply was taken last
};
