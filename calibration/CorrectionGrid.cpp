#include "CorrectionGrid.h"
#include "InstrumentLink.h"

#include "Dialogs.h"
#include "TextUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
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

    const QBrush headerBackground = grid->palette().button();
    for (int row = 0; row < Rows; ++row) {
        grid->setRowHeight(row, RowHeight);
        for (int column = 0; column < Columns; ++column) {
            auto* item = new QTableWidgetItem;
            if (row == 0) {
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
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

int usedRows(const QTableWidget* grid)
{
    int n = 0;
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
        CorrectionTable::decodeListing(fields, entries);
    } catch (...) {
        put();
        throw;
    }
    put();
}

int fillRows(QTableWidget* grid, const QList<CorrectionTable::Row>& rows)
{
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
        if (fillRows(grid, rows) > 0)
            appDialogs().report(rowsLeftOutNotice(int(rows.size())));
    });
}

namespace {
// "1 to 3, 5": the row numbers of Rows (ascending), ranges joined.
QString rowRanges(const QList<int>& rows)
{
    QStringList parts;
    for (int k = 0; k < rows.size();) {
        int last = k;
        while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) + 1)
            ++last;
        parts << (last == k ? QString::number(rows.at(k))
                            : QStringLiteral("%1 to %2").arg(rows.at(k)).arg(rows.at(last)));
        k = last + 1;
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

bool sendRows(InstrumentLink& host, const QString& prefix, const QTableWidget* grid, int n,
              QLabel* progress, const QList<QWidget*>& controls)
{
    const auto show = [&](int row) {
        for (QWidget* control : controls)
            control->setEnabled(row == 0);
        progress->setText(row > 0 ? QStringLiteral("Sending row %1 of %2").arg(row).arg(n)
                                  : QString());
        progress->repaint();
    };
    // The command lines are made before the first goes out: the rows sent
    // are the rows as they stood when Send was pressed.
    const QStringList commands = CorrectionTable::rowCommands(prefix, tableRows(grid, n));
    QList<qint64> serials;
    for (int i = 0; i < n; ++i) {
        show(i + 1);
        if (!host.CommsRequest(commands.at(i)))
            break;
        serials << host.lastSendSerial();
    }
    show(0);
    if (serials.size() == n || host.closing())
        return serials.size() == n;

    // The send stopped: say which rows the instrument answered.
    QList<int> answered;
    for (int k = 0; k < serials.size(); ++k) {
        if (host.wasAnswered(serials.at(k)))
            answered << k + 1;
    }
    const int stoppedAt = int(serials.size()) + 1;
    const QString why = host.portActive() ? QStringLiteral("it could not be sent")
                                          : QStringLiteral("the port is closed");
    QString text = QStringLiteral("The table was not sent whole: row %1 of %2 did not go out (%3).")
                       .arg(stoppedAt)
                       .arg(n)
                       .arg(why);
    text +=
        answered.isEmpty()
            ? QStringLiteral(" The instrument acknowledged none of the rows.")
            : QStringLiteral(" The instrument acknowledged row(s) %1.").arg(rowRanges(answered));
    text += QStringLiteral(" Rows %1 to %2 were not sent; the table here is unchanged.")
                .arg(stoppedAt)
                .arg(n);
    appDialogs().report(text);
    return false;
}

} // namespace CorrectionGrid
