/*
 * Reads one memory slot as a series of "DU" block commands through LongExchange::step, with a
 * fixed pause after each send. Replies arrive from the memory-line feed in takeLine, which takes
 * only the reply to the block whose serial commandSent recorded, decodes it once and hands its
 * readings out by lineRead. run then turns each block's outcome into the end of the read.
 * takeOtherLine applies the same one-reply rule to "DU" commands sent by hand, and sentence puts
 * the progress into words.
 */
#include "MemoryRead.h"

#include "Errors.h"
#include "InstrumentLink.h"

#include <QPointer>

MemoryRead::MemoryRead(InstrumentLink& link, ReplyNumbers rule, QObject* parent)
    : LongExchange(link, parent), m_rule(rule)
{
    link.replies().memoryLine.subscribe(this, [this](QStringList& fields) { takeLine(fields); });
    // The pause the instrument expects after each block, before the next:
    // it runs while the block's reply is on its way.
    setPauseAfterSend(MemoryBlockPauseMs);
}

LongExchange::End MemoryRead::run(int slot, qint64 count)
{
    if (running())
        return End::Running;
    begin();
    m_progress = Progress{};
    m_progress.slot = slot;
    m_progress.count = count;
    m_progress.blocksTotal = MemoryBlockCount(count);
    // -1 keeps takesReplyTo false until the first block goes out, so a reply to a command sent
    // before this read is not taken.
    m_blockSerial = -1;
    emit progressed();

    const QPointer<MemoryRead> alive(this);
    for (qint64 n = 0; n < m_progress.blocksTotal; ++n) {
        m_block = MemoryBlockAt(slot, count, n);
        m_blockTaken = false;
        m_badReply.clear();
        qint64 serial = 0;
        End end = step(m_block.command(), serial);
        // The object may be destroyed while step handles events; after that, no member may be
        // touched.
        if (!alive)
            return End::Stopped;
        // A decode failure recorded by takeLine wins over the Done that the reply's arrival gave.
        if (end == End::Done && !m_badReply.isEmpty()) {
            finish(End::BadReply, m_badReply);
            return End::BadReply;
        }
        // Answered, but not with a line of entries: a failing status.
        if (end == End::Done && !m_blockTaken)
            end = End::Refused;
        // Any end but Done stops the read at this block; the readings of earlier blocks were
        // already handed out by lineRead.
        if (end != End::Done) {
            finishAt(end, m_block.command(), serial);
            return end;
        }
    }
    finish(End::Done);
    return End::Done;
}

void MemoryRead::commandSent(qint64 serial)
{
    // Recording the serial here, as the command goes out, is what lets takeLine accept this
    // block's reply.
    m_blockSerial = serial;
    ++m_progress.blocksSent;
}

namespace {

// One reply per command: a second one (the same line twice, or a late reply
// with the next) answers nothing.
void takeOnce(bool& taken, const QString& command)
{
    if (taken)
        throw ConversionError(QStringLiteral("a second reply to \"%1\" was left out").arg(command));
    taken = true;
}

} // namespace

QStringList MemoryRead::takeOtherLine(const QString& command, qint64 serial,
                                      const QStringList& fields)
{
    // The same serial answered twice throws. A reply to a different serial replaces the record, so
    // only the latest hand-sent command is tracked.
    bool taken = serial == m_otherAnswered;
    takeOnce(taken, command);
    m_otherAnswered = serial;
    MemoryBlock block;
    if (!MemoryBlock::ofCommand(command, block))
        throw ConversionError(
            QStringLiteral("\"%1\" asks for no memory block: its reply was left out").arg(command));
    return MemoryBlockReadings(block, fields, m_rule);
}

void MemoryRead::takeLine(QStringList& fields)
{
    if (!takesReplyTo(link().lastSendSerial()))
        return;
    // The one-reply check comes before the running check, so a late reply also marks the block as
    // taken.
    takeOnce(m_blockTaken, m_block.command());
    // A reply to the last block of an ended read still matches takesReplyTo, so it is rejected
    // here with a reason instead of being counted.
    if (!running())
        throw ConversionError(
            QStringLiteral("the reply to \"%1\" came after the read ended: it was left out")
                .arg(m_block.command()));
    QStringList readings;
    try {
        readings = MemoryBlockReadings(m_block, fields, m_rule);
    } catch (const ConversionError& e) {
        // The reason is kept for run, and the error is rethrown to the code that delivered the
        // line.
        m_badReply = e.text();
        throw;
    }
    ++m_progress.blocksAnswered;
    // entries counts readings, not blocks: a block of 8 readings adds 8.
    m_progress.entries += readings.size();
    emit lineRead(readings);
    emit progressed();
}

QString MemoryRead::sentence() const
{
    const Progress& p = m_progress;
    // A slot of 0, which is how Progress starts, gives no sentence, so nothing shows before the
    // first read.
    if (p.slot == 0)
        return QString();
    // For example, 1 of 3 blocks answered with one reading gives "1 of 3 blocks, 1 entry
    // received".
    const QString counts = QStringLiteral("%1 of %2 blocks, %3 received")
                               .arg(p.blocksAnswered)
                               .arg(p.blocksTotal)
                               .arg(p.entries == 1 ? QStringLiteral("1 entry")
                                                   : QStringLiteral("%1 entries").arg(p.entries));
    switch (end()) {
    case End::Running:
        return stopRequested() ? QStringLiteral("Slot %1, stopping after the block in flight: %2.")
                                     .arg(p.slot)
                                     .arg(counts)
                               : QStringLiteral("Reading slot %1: %2.").arg(p.slot).arg(counts);
    case End::Done:
        return QStringLiteral("Slot %1 read: %2.").arg(p.slot).arg(counts);
    default:
        // Every end other than Running and Done, Stopped included, gives the reason from why().
        return QStringLiteral("Slot %1 stopped: %2; %3.").arg(p.slot).arg(counts, why());
    }
}
