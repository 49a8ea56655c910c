// The "memory" commands: the instrument's 15 memory slots.
#include "CliExchange.h"
#include "CliOutput.h"
#include "Errors.h"
#include "MemoryRead.h"
#include "MemorySlots.h"
#include "PanelFiles.h"
#include "TextUtils.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// "The 24 entries read were", "The entry read was".
QString entriesReadWere(qsizetype n)
{
    return n == 1 ? QStringLiteral("The entry read was")
                  : QStringLiteral("The %1 entries read were").arg(n);
}

// The slot argument of "memory read": 1 to 15, else 0.
int slotArgument(const QString& text)
{
    bool ok = false;
    const int slot = text.toInt(&ok);
    return ok && slot >= 1 && slot <= MemorySlotCount ? slot : 0;
}

void checkMemory(const QStringList& args)
{
    const QString what = args.value(1);
    if (what == QLatin1String("list") && args.size() == 2)
        return;
    if (what == QLatin1String("read") && (args.size() == 3 || args.size() == 4)) {
        if (slotArgument(args.at(2)) == 0)
            throw cliUsage(QStringLiteral("SLOT is a memory slot from 1 to %1, not \"%2\".")
                               .arg(MemorySlotCount)
                               .arg(args.at(2)));
        // A read can take minutes: a file that cannot be written is said
        // before it starts, not after.
        if (args.size() == 4)
            checkOutputFile(args.at(3), QStringLiteral("Nothing was read."));
        return;
    }
    throw cliUsage(QStringLiteral("Use \"memory list\" or \"memory read SLOT [FILE]\"."));
}

// "LM": the entry counts of slots 1 to 15, each a whole number (a count that
// is not one is an error, never a count).
QStringList readCounts(InstrumentSession& session)
{
    const QStringList counts = MemoryCounts(session.exchange(QStringLiteral("LM")));
    for (const QString& count : counts)
        StrToInt(count);
    return counts;
}

int memoryList(const CliContext& context, InstrumentSession& session)
{
    const QStringList counts = readCounts(session);
    if (counts.isEmpty())
        throw CliFailure(CliRefused, QStringLiteral("Unexpected reply: \"LM\" gave no slot "
                                                    "counts."));
    if (context.json) {
        QJsonArray list;
        for (const QString& count : counts)
            list.append(StrToInt(count));
        cliOutJson({{QStringLiteral("slots"), list}});
        return CliDone;
    }
    for (int s = 0; s < counts.size(); ++s) {
        const int32_t count = StrToInt(counts[s]);
        cliOut(QStringLiteral("slot %1: %2 %3")
                   .arg(s + 1)
                   .arg(count)
                   .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
    }
    return CliDone;
}

// What a read of a slot gave: the lines of the memory text and the readings
// in them, in the order they came.
struct SlotContents {
    QStringList lines;
    QStringList readings;
};

// Writes Contents to File (an empty slot gives an empty file, so no file of an
// earlier read stays behind), or prints it (as JSON with Context's --json;
// Complete: every entry of the slot was read). The file is replaced only once
// every byte of the new one is written.
void putContents(const CliContext& context, int slot, qint64 count, const SlotContents& contents,
                 const QString& file, bool complete = true)
{
    if (!file.isEmpty()) {
        WriteTextLines(file, contents.lines);
        cliErr(QStringLiteral("%1 line(s) written to %2").arg(contents.lines.size()).arg(file));
    } else if (context.json) {
        QJsonArray entries;
        for (int i = 0; i < contents.readings.size(); ++i)
            entries.append(
                QJsonObject{{QStringLiteral("entry"), i + 1},
                            {QStringLiteral("value"), jsonNumber(contents.readings.at(i))}});
        cliOutJson({{QStringLiteral("slot"), slot},
                    {QStringLiteral("count"), count},
                    {QStringLiteral("complete"), complete},
                    {QStringLiteral("entries"), entries}});
    } else {
        for (const QString& line : contents.lines)
            cliOut(line);
    }
}

// A read that stopped short leaves File (a complete read of earlier) as it
// was: the entries read go to File plus ".part", and where they went is said.
void putPartOfRead(const SlotContents& contents, const QString& file)
{
    if (contents.readings.isEmpty()) {
        cliErr(QStringLiteral("No entry was read; %1 was left as it was.").arg(file));
        return;
    }
    const QString part = file + QStringLiteral(".part");
    try {
        WriteTextLines(part, contents.lines);
        cliErr(QStringLiteral("%1 written to %2; %3 was left as it was.")
                   .arg(entriesReadWere(contents.readings.size()))
                   .arg(part, file));
    } catch (const FileError& e) {
        cliErr(QStringLiteral("%1 not kept: %2 %3 was left as it was.")
                   .arg(entriesReadWere(contents.readings.size()))
                   .arg(e.text(), file));
    }
}

// "LM" for the slot's count, then the slot block by block ("DU", MemoryRead),
// as the Memory page reads it, every reading a number. Ctrl+C, SIGTERM or a
// failure ends the read after the block in flight, with a failure: what was
// read is still printed, or kept beside FILE, which stays as it was.
int memoryRead(const CliContext& context, InstrumentSession& session, const QStringList& args)
{
    const int slot = slotArgument(args.at(2));
    const QString file = args.value(3);
    const QStringList counts = readCounts(session);
    if (counts.size() < slot)
        throw CliFailure(
            CliRefused,
            QStringLiteral("Unexpected reply: \"LM\" gave no count for slot %1.").arg(slot));
    const qint64 count = StrToInt(counts.at(slot - 1));
    SlotContents contents;
    if (count <= 0) {
        cliErr(QStringLiteral("Memory slot %1 is empty.").arg(slot));
        putContents(context, slot, 0, contents, file);
        return CliDone;
    }

    MemoryRead read(session.instrument(), ReplyNumbers::Strict);
    cliWatch(read);
    // A line a block as it goes.
    qint64 shown = 0;
    QObject::connect(&read, &LongExchange::progressed, &read, [&] {
        if (read.progress().blocksSent == shown)
            return;
        shown = read.progress().blocksSent;
        const MemoryBlock& block = read.currentBlock();
        const qint64 last = block.first + block.entries - 1;
        cliErr(last == block.first ? QStringLiteral("Reading entry %1 of %2").arg(last).arg(count)
                                   : QStringLiteral("Reading entries %1 to %2 of %3")
                                         .arg(block.first)
                                         .arg(last)
                                         .arg(count));
    });
    QObject::connect(&read, &MemoryRead::lineRead, &read, [&](const QStringList& readings) {
        contents.lines << MemoryTextLine(readings);
        contents.readings << readings;
    });
    const CliInterruptNotice notice(
        "\nStopping once the instrument has answered the block in flight.\n");
    const LongExchange::End end = read.run(slot, count);
    if (end == LongExchange::End::Done) {
        putContents(context, slot, count, contents, file);
        cliErr(read.sentence());
        return CliDone;
    }
    // Stopped short: a failure, Ctrl+C or SIGTERM.
    if (file.isEmpty())
        putContents(context, slot, count, contents, file, false);
    else
        putPartOfRead(contents, file);
    throw cliExchangeFailure(end, read.sentence());
}

int runMemory(const CliContext& context, InstrumentSession& session, const QStringList& args)
{
    if (args.at(1) == QLatin1String("read"))
        return memoryRead(context, session, args);
    return memoryList(context, session);
}

} // namespace

const CliGroup& memoryGroup()
{
    static const CliGroup group{
        "memory", checkMemory, runMemory,
        "  memory list                The entry count of each of the 15 memory slots.\n"
        "  memory read SLOT [FILE]    The entries of memory slot SLOT (1 to 15) as the\n"
        "                             Memory page reads them, 8 a line, comma\n"
        "                             separated, or into FILE in the page's memory\n"
        "                             file format; progress on stderr. Ctrl+C ends;\n"
        "                             what was read goes to FILE.part, leaving FILE\n"
        "                             as it was.\n"};
    return group;
}
