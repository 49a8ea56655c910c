/*
 * Turns "LM" reply fields into per-slot counts and builds or parses "DU slot first entries"
 * commands. It splits a slot's entry count into 8-entry blocks and checks a "DU" reply line
 * against the block it answers before handing back its readings. MemoryBlockReadings uses
 * MemoryLineReadings to cut out the readings and command() to name the block in its errors.
 * MemoryTextLine joins accepted readings into the memory text.
 */
#include "MemorySlots.h"

#include "Errors.h"
#include "TextUtils.h"

#include <QtGlobal>
#include <limits>

QStringList MemoryCounts(const QStringList& fields)
{
    if (fields.size() < 4)
        return {};
    // Field 0 is the status, so the counts start at field 1 and at most 15 are taken.
    return fields.mid(1, MemorySlotCount);
}

QString MemoryBlock::command() const
{
    return QStringLiteral("DU %1 %2 %3").arg(slot).arg(first).arg(entries);
}

bool MemoryBlock::ofCommand(const QString& command, MemoryBlock& block)
{
    QString text = command;
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QChar blank = QLatin1Char(' ');
    // Tokens 2 to 4 are the numbers; a fifth token means extra text and fails the parse.
    const QString numbers[] = {ExtractToken(blank, text, 2), ExtractToken(blank, text, 3),
                               ExtractToken(blank, text, 4)};
    if (ExtractToken(blank, text, 1).compare(QLatin1String("DU"), Qt::CaseInsensitive) != 0 ||
        !ExtractToken(blank, text, 5).isEmpty())
        return false;
    const int32_t most = std::numeric_limits<int32_t>::max();
    // The range starts at 1, so a zero or negative slot, entry or count is refused.
    for (const QString& number : numbers)
        if (!IsIntInRange(number, 1, most))
            return false;
    block.slot = StrToInt(numbers[0]);
    block.first = StrToInt(numbers[1]);
    block.entries = StrToInt(numbers[2]);
    return true;
}

qint64 MemoryBlockCount(qint64 count)
{
    // Rounds up: a count of 20 gives (20 + 7) / 8 = 3 blocks.
    return count > 0 ? (count + MemoryBlockEntries - 1) / MemoryBlockEntries : 0;
}

MemoryBlock MemoryBlockAt(int slot, qint64 count, qint64 n)
{
    MemoryBlock block;
    block.slot = slot;
    block.first = n * MemoryBlockEntries + 1;
    // With a count of 20, block 2 starts at entry 17 and asks for min(20 - 16, 8) = 4 entries.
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

QStringList MemoryBlockReadings(const MemoryBlock& block, const QStringList& fields,
                                ReplyNumbers rule)
{
    const auto differs = [&](const QString& what) {
        return ConversionError(QStringLiteral("the reply to \"%1\" %2").arg(block.command(), what));
    };
    if (fields.size() < 4)
        throw differs(QStringLiteral("holds no entry (%1 fields)").arg(fields.size()));
    if (!IsIntInRange(fields.at(1), block.slot, block.slot))
        throw differs(
            QStringLiteral("is for slot \"%1\", not %2").arg(fields.at(1)).arg(block.slot));
    // A first entry above the int32 range cannot match any field checked as int32, so it fails
    // here before the cast could cut it short.
    if (block.first > std::numeric_limits<int32_t>::max() ||
        !IsIntInRange(fields.at(2), int32_t(block.first), int32_t(block.first)))
        throw differs(
            QStringLiteral("starts at entry \"%1\", not %2").arg(fields.at(2)).arg(block.first));
    const QStringList readings = MemoryLineReadings(fields);
    if (readings.size() != block.entries)
        throw differs(
            QStringLiteral("holds %1 entries, not %2").arg(readings.size()).arg(block.entries));
    if (rule == ReplyNumbers::Strict)
        for (const QString& reading : readings)
            StrToFloat(reading);
    return readings;
}

QString MemoryTextLine(const QStringList& readings)
{
    return readings.join(QLatin1Char(','));
}
