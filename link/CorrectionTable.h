// Link: the instrument's correction table and the smart probe's table, apart
// from any view: the instrument's listing of a table ("LI", "LP"), the row
// commands that write one ("E1", "E2"), and the correction-table file that the
// Tables and Probe pages and morvane-cli read and write.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "TextUtils.h"

namespace CorrectionTable {

// Rows a table holds at most.
constexpr int MaxRows = 10;

// One row as texts: column 0 (the value, or the probe's ohms), then column 1
// (degrees C).
struct Row {
    QString first;
    QString second;
};

// Decodes the instrument's table listing ("LI", "LP"): fields 0 to 5 are not
// used; from field 6 entries of four fields, the column-0 number first and the
// column-1 number two fields later, until a field "Done" where an entry's
// first field would stand. Rows is replaced by the entries, each number with 3
// decimals, 10 wide. When the fields run out without "Done", the last field
// becomes "Done". Throws PanelError, Rows holding the entries that fit, when
// entries were left out: those beyond the tenth, or a last entry cut short
// before its column-1 number. Numbers are read by Rule: with
// ReplyNumbers::Strict a field that is not a number throws ConversionError.
void decodeListing(QStringList& fields, QList<Row>& rows, ReplyNumbers rule = ReplyNumbers::Shown);

// "<prefix> N i v d": Row as row i (from 0) of a table of N rows, its two
// texts as fixed-point numbers, 3 decimals, 9 wide (NormalizeNumber).
QString rowCommand(const QString& prefix, const Row& row, int n, int i);
// The row commands of a table of Rows, in the order they go out.
QStringList rowCommands(const QString& prefix, const QList<Row>& rows);
// Index of the first row whose texts are not both numbers that a 32-bit float
// holds (what a row command sends); -1 when every row is.
int firstRowNotNumbers(const QList<Row>& rows);

// One row per line: column 0, one blank, column 1 (the file lines and the
// printed lines).
QStringList fileLines(const QList<Row>& rows);
// The correction-table file: Rows into FileName as WriteTextLines writes
// (8-bit text, CR LF), replacing a file of that name. Throws FileError.
void writeFile(const QString& fileName, const QList<Row>& rows);
// Reads a correction-table file whole: per line its first two blank-separated
// tokens; lines without any token are skipped. Throws FileError when the file
// cannot be opened or read.
QList<Row> readFile(const QString& fileName);
// Rows with each text through NormalizeNumber (the Tables page's Load).
QList<Row> normalised(QList<Row> rows);
// ReadFile, then normalised when Normalise (the Tables
// page's Load; the Probe page keeps the tokens as they stand).
QList<Row> loadFile(const QString& fileName, bool normalise);
// Text of the notice for a file whose rows do not all fit a table.
QString rowsLeftOutNotice(int fileRows);

} // namespace CorrectionTable
