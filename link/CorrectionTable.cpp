/*
 * Moves correction tables between the instrument's listing reply, the row commands that write a
 * table, and the text file of rows, all held as Rows of two texts. decodeListing reads reply
 * fields into Rows; rowCommands turns Rows into commands; writeFile and loadFile carry Rows to and
 * from a file, and firstRowNotNumbers checks them before they are sent.
 */
#include "CorrectionTable.h"

#include "Errors.h"
#include "PanelFiles.h"
#include "TextUtils.h"

#include <QFile>

namespace CorrectionTable {

namespace {
const QString kDone = QStringLiteral("Done");
constexpr int FirstEntryField = 6;
constexpr int EntryFields = 4;
} // namespace

void decodeListing(QStringList& fields, QList<Row>& rows, ReplyNumbers rule)
{
    rows.clear();
    int p = FirstEntryField;
    int entry = 1;
    // With fewer than seven fields there is no entry: Rows stays empty and nothing is thrown.
    if (p >= fields.size())
        return;
    while (fields.at(p) != kDone) {
        // Entry k starts at field 2+4k. With 16 fields, entries 1 and 2 stand at fields 6 and 10;
        // entry 3 at field 14 has no field 16, so this throws with 2 entries kept.
        if (p + 2 >= fields.size()) {
            // The last entry lacks its column-1 number: the ones before stay.
            throw PanelError(QStringLiteral("Table reply ends inside entry %1; the %2 entries "
                                            "before it were kept, entry %1 was left out.")
                                 .arg(entry)
                                 .arg(qMin(entry - 1, MaxRows)));
        }
        // Entries past the tenth are still walked and counted, so the later throw can name the
        // full count.
        if (entry <= MaxRows)
            rows.append({FormatFixed(ReplyNumber(fields.at(p), rule), 3),
                         FormatFixed(ReplyNumber(fields.at(p + 2), rule), 3)});
        ++entry;
        p += EntryFields;
        if (p >= fields.size()) {
            // The fields ran out right after an entry, e.g. 14 fields after entry 2: the caller's
            // last field, that entry's fourth, becomes Done.
            fields.last() = kDone;
            break;
        }
    }
    const int entries = entry - 1;
    if (entries > MaxRows) {
        throw PanelError(QStringLiteral("Table reply holds %1 entries; the grid has %2 rows, "
                                        "entries %3 to %1 were left out.")
                             .arg(entries)
                             .arg(MaxRows)
                             .arg(MaxRows + 1));
    }
}

QString rowCommand(const QString& prefix, const Row& row, int n, int i)
{
    // For example, prefix E1, n 3, i 0 gives E1 3 0 followed by the row's two normalised numbers.
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(prefix)
        .arg(n)
        .arg(i)
        .arg(NormalizeNumber(row.first), NormalizeNumber(row.second));
}

QStringList rowCommands(const QString& prefix, const QList<Row>& rows)
{
    QStringList commands;
    const int n = int(rows.size());
    // Every command carries the same N, the table's row count, with i counting from 0.
    for (int i = 0; i < n; ++i)
        commands << rowCommand(prefix, rows.at(i), n, i);
    return commands;
}

int firstRowNotNumbers(const QList<Row>& rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (!IsNumber(rows.at(i).first, RealType::Float) ||
            !IsNumber(rows.at(i).second, RealType::Float))
            return i;
    }
    return -1;
}

QStringList fileLines(const QList<Row>& rows)
{
    QStringList lines;
    for (const Row& row : rows)
        lines << row.first + QLatin1Char(' ') + row.second;
    return lines;
}

void writeFile(const QString& fileName, const QList<Row>& rows)
{
    WriteTextLines(fileName, fileLines(rows));
}

QList<Row> readFile(const QString& fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    QList<Row> rows;
    const QChar blank = QLatin1Char(' ');
    while (!file.atEnd()) {
        const QString line = ReadLine(file);
        const QString first = ExtractToken(blank, line, 1);
        if (first.isEmpty())
            continue; // a blank line holds no row
        rows.append({first, ExtractToken(blank, line, 2)});
    }
    return rows;
}

QList<Row> normalised(QList<Row> rows)
{
    for (Row& row : rows) {
        row.first = NormalizeNumber(row.first);
        row.second = NormalizeNumber(row.second);
    }
    return rows;
}

QList<Row> loadFile(const QString& fileName, bool normalise)
{
    const QList<Row> rows = readFile(fileName);
    return normalise ? normalised(rows) : rows;
}

QString rowsLeftOutNotice(int fileRows)
{
    // With 14 file rows, the notice reads that rows 11 to 14 were left out.
    return QStringLiteral("The file holds %1 table rows; the table has room for %2. "
                          "Rows %3 to %1 were left out.")
        .arg(fileRows)
        .arg(MaxRows)
        .arg(MaxRows + 1);
}

} // namespace CorrectionTable
