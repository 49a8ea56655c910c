/*
 * Maps a correction grid's rows from row 1 on to and from "column0|column1" text through
 * CorrectionGrid's cell accessors.
 */
#include "GridRows.h"

#include "CorrectionGrid.h"

#include <QTableWidget>

QStringList rowsOf(const QTableWidget* grid)
{
    QStringList rows;
    for (int row = 1; row < grid->rowCount(); ++row)
        rows << CorrectionGrid::cell(grid, row, 0) + '|' + CorrectionGrid::cell(grid, row, 1);
    // A trailing row with both cells empty reads as "|" and is dropped; empty rows inside the list
    // stay.
    while (!rows.isEmpty() && rows.last() == "|")
        rows.removeLast();
    return rows;
}

void putRows(QTableWidget* grid, const QStringList& rows)
{
    for (int k = 0; k < rows.size(); ++k) {
        const QStringList cells = rows[k].split('|');
        CorrectionGrid::setCell(grid, k + 1, 0, cells.value(0));
        CorrectionGrid::setCell(grid, k + 1, 1, cells.value(1));
    }
}
