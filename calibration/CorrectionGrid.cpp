/*
 * Helpers keep a QTableWidget as a header row above DataRows data rows in two columns, and move
 * rows between it and CorrectionTable's listing, file and row-command forms. Writes from code go
 * through setCell, so writing a cell emits no change signal. Save and tableLines use usedRows,
 * which counts from row 1 down to the first empty column-0 cell, so a gap ends the table. sendRows
 * runs a blocking TableSend that keeps the given controls off while it runs.
 */
#include "CorrectionGrid.h"
#include "InstrumentLink.h"

#include "Dialogs.h"
#include "TextUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>

namespace CorrectionGrid {

void setUp(QTableWidget* grid)
{
    grid->setColumnCount(Columns);
    grid->setRowCount(Rows);
    QFont font = grid->font();
    font.setPixelSize(FontPixels);
    grid->setFont(font);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setMinimumSectionSize(RowHeight);
    grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    grid->setColumnWidth(0, Column0Width);
    grid->setColumnWidth(1, Column1Width);

    // Row 0 takes the palette's button brush to stand apart from the data rows, which keep the
    // default editable flags.
    const QBrush headerBackground = grid->palette().button();
    for (int row = 0; row < Rows; ++row) {
        grid->setRowHeight(row, RowHeight);
        for (int column = 0; column < Columns; ++column) {
            auto* item = new QTableWidgetItem;
            if (row == 0) {
                // Enabled only: header cells can be neither selected nor edited.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(headerBackground);
            }
            grid->setItem(row, column, item);
        }
    }
}

void putHeaders(QTableWidget* grid, const QString& column0, const QString& column1)
{
    setCell(grid, 0, 0, column0);
    setCell(grid, 0, 1, column1);
}

void putRows(QTableWidget* grid, const QVector<QPair<QString, QString>>& rows)
{
    clearRows(grid);
    // A grid of 11 rows takes at most 10 entries; any beyond are dropped.
    for (int i = 0; i < rows.size() && i + 1 < grid->rowCount(); ++i) {
        setCell(grid, i + 1, 0, rows[i].first);
        setCell(grid, i + 1, 1, rows[i].second);
    }
}

QString cell(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    const QSignalBlocker blocker(grid);
    QTableWidgetItem* item = grid->item(row, column);
    // A missing item is created, so setCell also works on a grid that setUp never filled.
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

int usedRows(const QTableWidget* grid)
{
    int n = 0;
    // With rows 1 to 3 filled and row 4's column 0 empty this gives 3, even if row 5 holds text.
    while (n < DataRows && !cell(grid, n + 1, 0).isEmpty())
        ++n;
    return n;
}

void clearRows(QTableWidget* grid)
{
    for (int row = 1; row <= DataRows; ++row) {
        setCell(grid, row, 0, QString());
        setCell(grid, row, 1, QString());
    }
}

QList<CorrectionTable::Row> tableRows(const QTableWidget* grid, int n)
{
    QList<CorrectionTable::Row> list;
    for (int row = 1; row <= n; ++row)
        list.append({cell(grid, row, 0), cell(grid, row, 1)});
    return list;
}

bool rowsAreNumbers(const QTableWidget* grid, int n)
{
    // firstRowNotNumbers returns a negative value when every row passes.
    return CorrectionTable::firstRowNotNumbers(tableRows(grid, n)) < 0;
}

QStringList tableLines(const QTableWidget* grid)
{
    return CorrectionTable::fileLines(tableRows(grid, usedRows(grid)));
}

void decodeListing(QTableWidget* grid, QStringList& fields)
{
    QList<CorrectionTable::Row> entries;
    // The entries that fit go in also when some were left out.
    const auto put = [&] { fillRows(grid, entries); };
    try {
        // The listing may throw after filling part of entries, so the catch shows what was decoded
        // before passing the exception on.
        CorrectionTable::decodeListing(fields, entries);
    } catch (...) {
        put();
        throw;
    }
    put();
}

int fillRows(QTableWidget* grid, const QList<CorrectionTable::Row>& rows)
{
    // With 13 rows, fitting is 10 and 3 is returned; rows past the last filled one keep their
    // text.
    const int fitting = int(qMin<qsizetype>(rows.size(), DataRows));
    for (int k = 0; k < fitting; ++k) {
        setCell(grid, k + 1, 0, rows.at(k).first);
        setCell(grid, k + 1, 1, rows.at(k).second);
    }
    return int(rows.size()) - fitting;
}

void saveFile(const QTableWidget* grid, QLabel* nameLabel)
{
    const QString fileName = TimeStampName(QStringLiteral("Cor "));
    nameLabel->setText(fileName);
    // The name label is set before the write, so it shows the name even when the save fails.
    guardedAction([grid, &fileName] {
        CorrectionTable::writeFile(fileName, tableRows(grid, usedRows(grid)));
        appDialogs().report(QStringLiteral("Saved to ") + fileName);
    });
}

void loadFile(QTableWidget* grid, QLabel* nameLabel, bool normalise)
{
    const QString fileName = appDialogs().openFileName(QStringLiteral("Text files (*.txt)|*.TXT"));
    if (fileName.isEmpty())
        return;
    nameLabel->setText(QFileInfo(fileName).fileName());
    guardedAction([grid, &fileName, normalise] {
        const QList<CorrectionTable::Row> rows = CorrectionTable::loadFile(fileName, normalise);
        // The notice is given the file's full row count, not the ten that fit.
        if (fillRows(grid, rows) > 0)
            appDialogs().report(rowsLeftOutNotice(int(rows.size())));
    });
}

bool sendRows(InstrumentLink& link, TableSend::Table table, const QTableWidget* grid, int n,
              QLabel* progress, const QList<QWidget*>& controls)
{
    TableSend send(link);
    // The page may go with the window while a send handles events.
    const QPointer<QLabel> label(progress);
    // On each progress step the controls turn off while the send runs and back on when it stops.
    // The label shows the current sentence and is repainted at once, since run() keeps control
    // meanwhile.
    QObject::connect(&send, &LongExchange::progressed, progress, [&] {
        const bool running = send.running();
        for (QWidget* control : controls)
            control->setEnabled(!running);
        label->setText(running ? send.sentence() : QString());
        label->repaint();
    });
    // The rows sent are the rows as they stood when Send was pressed.
    const LongExchange::End end = send.run(table, tableRows(grid, n));
    if (end == LongExchange::End::Done)
        return true;
    // No box if the label went with the page or the link is closing.
    if (label && !link.closing())
        appDialogs().report(send.sentence());
    return false;
}

} // namespace CorrectionGrid
