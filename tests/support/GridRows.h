// A correction grid's rows as text, for comparing and filling in tests.
#pragma once

#include <QStringList>

class QTableWidget;

// Rows 1, 2, ... as "column0|column1"; trailing empty rows left out.
QStringList rowsOf(const QTableWidget* grid);
// Writes "column0|column1" texts into rows 1, 2, ...
void putRows(QTableWidget* grid, const QStringList& rows);
