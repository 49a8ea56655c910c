// Link: the instrument's memory slots as every front end reads them: the
// entry counts "LM" gives, the "DU" blocks that read a slot, the readings of
// one "DU" reply line and the line the memory text (and its file) holds for
// it.
#pragma once

#include <QString>
#include <QStringList>

#include "TextUtils.h"

// The instrument keeps readings in slots 1 to 15.
constexpr int MemorySlotCount = 15;
// Entries asked for by one "DU" block.
constexpr int MemoryBlockEntries = 8;
// The pause the instrument expects after each block, before the next "DU".
constexpr int MemoryBlockPauseMs = 100;

// The counts an "LM" reply gives: field s is the count of slot s, as text.
// A reply of fewer than four fields holds none (empty list); a short reply
// gives the slots it has, fields beyond slot 15 are left out.
QStringList MemoryCounts(const QStringList& fields);

// One "DU" block: Entries entries of Slot from entry First (from 1).
struct MemoryBlock {
    int slot = 0;
    qint64 first = 0;
    qint64 entries = 0;
    // "DU slot first entries".
    QString command() const;
    // The block a command asks for: "DU", the slot, the first entry and the
    // entries, blanks between (either case, a CR at the end allowed); false
    // for any other text.
    static bool ofCommand(const QString& command, MemoryBlock& block);
};
// Blocks that read Count entries (none for a count of 0 or less).
qint64 MemoryBlockCount(qint64 count);
// Block N (from 0) of the read of Count entries of Slot: 8 entries each, the
// last one what is left.
MemoryBlock MemoryBlockAt(int slot, qint64 count, qint64 n);

// The readings one "DU" reply line holds. Its fields: status, slot, first
// entry, the readings, and a closing field that is not data unless the
// reading is the only field after the first three. Fewer than four fields
// hold none. Never reads beyond the last field.
QStringList MemoryLineReadings(const QStringList& fields);
// The readings of one "DU" reply line that answers Block, as every front end
// takes them: the reply must be for the block's slot, start at its first
// entry and hold exactly its entries (MemoryLineReadings), so that no read
// ever holds more entries than it asked for, nor another block's. With
// ReplyNumbers::Strict every reading must be a number as well (the window
// shows them as the instrument gave them). Throws ConversionError saying what
// differs otherwise.
QStringList MemoryBlockReadings(const MemoryBlock& block, const QStringList& fields,
                                ReplyNumbers rule = ReplyNumbers::Shown);
// The line the memory text, and the file saved from it, holds for the
// readings of one reply line: the readings joined by commas.
QString MemoryTextLine(const QStringList& readings);
