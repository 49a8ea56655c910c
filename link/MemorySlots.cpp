#include "MemorySlots.h"

#include <QtGlobal>

QStringList MemoryCounts(const QStringList& fields)
{
    if (fields.size() < 4)
        return {};
    return fields.mid(1, MemorySlotCount);
}

QString MemoryBlock::command() const
{
    return QStringLiteral("DU %1 %2 %3").arg(slot).arg(first).arg(entries);
}

qint64 MemoryBlockCount(qint64 count)
{
    return count > 0 ? (count + MemoryBlockEntries - 1) / MemoryBlockEntries : 0;
}

MemoryBlock MemoryBlockAt(int slot, qint64 count, qint64 n)
{
    MemoryBlock block;
    block.slot = slot;
    block.first = n * MemoryBlockEntries + 1;
    block.entries = qMin<qint64>(count - n * MemoryBlockEntries, MemoryBlockEntries);
    return block;
}

QStringList MemoryLineReadings(const QStringList& fields)
{
    const int k = int(fields.size());
    if (k < 4)
        return {};
    // fields[3] always; then up to the one before the closing field.
    return fields.mid(3, qMax(1, k - 4));
}

QString MemoryTextLine(const QStringList& readings)
{
    return readings.join(QLatin1Char(','));
}
