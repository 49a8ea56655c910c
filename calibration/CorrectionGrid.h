// The two correction-table grids (Tables and Probe pages): their shape (a
// header row 0 that cannot be edited above ten editable data rows, two
// columns), the rows in use, and the grid's side of the instrument's table
// listing, the row commands and the correction-table file (CorrectionTable
// does the work).
#pragma once

#include "CorrectionTable.h"
#include "TableSend.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVector>

class QLabel;
class InstrumentLink;
class QTableWidget;
class QWidget;

namespace CorrectionGrid {

constexpr int Columns = 2;
constexpr int DataRows = CorrectionTable::MaxRows;
constexpr int Rows = DataRows + 1;
constexpr int RowHeight = 24;
constexpr int Column0Width = 109;
constexpr int Column1Width = 102;
constexpr int FontPixels = 16;

// Column widths, row heights, font and one empty item in every cell; row 0 is
// drawn like a header and is not editable.
void setUp(QTableWidget* grid);
// Texts of the header row.
void putHeaders(QTableWidget* grid, const QString& column0, const QString& column1);

QString cell(const QTableWidget* grid, int row, int column);
// Empties the data rows, then puts Rows (column 0, column 1) from row 1 on;
// rows beyond the grid's are left out.
void putRows(QTableWidget* grid, const QVector<QPair<QString, QString>>& rows);
// Writes a cell from code (no change signal).
void setCell(QTableWidget* grid, int row, int column, const QString& text);
// Rows in use: rows from 1 on before the first whose column-0 cell is empty (0 to 10).
int usedRows(const QTableWidget* grid);
// The cells of rows 1 to N.
QList<CorrectionTable::Row> tableRows(const QTableWidget* grid, int n);
// Empties both cells of rows 1 to 10.
void clearRows(QTableWidget* grid);
// Both cells of rows 1 to N are numbers that a 32-bit float holds (what the
// row command sends).
bool rowsAreNumbers(const QTableWidget* grid, int n);
// One used row per line: column 0, one blank, column 1 (the file lines and the
// printed lines).
QStringList tableLines(const QTableWidget* grid);
// Decodes the instrument's table listing ("LI", "LP", see
// CorrectionTable::decodeListing) into rows 1, 2, ...; rows after the last
// entry keep their contents. Throws PanelError after filling what fits when
// entries were left out.
void decodeListing(QTableWidget* grid, QStringList& fields);

// Fills rows 1, 2, ... from Rows (at most ten; rows below keep their
// contents). Returns how many rows did not fit.
int fillRows(QTableWidget* grid, const QList<CorrectionTable::Row>& rows);
// Text of the notice for a file whose rows did not all fit.
using CorrectionTable::rowsLeftOutNotice;
// The Save of both pages: the used rows into a new "Cor <stamp>.txt", its
// name into NameLabel, then "Saved to <name>"; a file error in one box.
void saveFile(const QTableWidget* grid, QLabel* nameLabel);
// Load: the open dialog, the file's name into NameLabel, then its rows into
// the grid (each text through NormalizeNumber when Normalise); a file of more
// than ten rows fills ten and says so. Errors in the error box.
void loadFile(QTableWidget* grid, QLabel* nameLabel, bool normalise);
// Sends the first N rows to Table (TableSend), naming the row going out in
// Progress and keeping Controls off meanwhile. A send that stops short (a row
// not answered or refused, the port closed, the channel held) ends with one
// box in the send's words, naming the rows the instrument acknowledged. True
// when every row was answered.
bool sendRows(InstrumentLink& link, TableSend::Table table, const QTableWidget* grid, int n,
              QLabel* progress, const QList<QWidget*>& controls);

} // namespace CorrectionGrid
