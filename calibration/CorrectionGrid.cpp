#include "CorrectionGrid.h"
#include "PanelHost.h"

#include "Dialogs.h"
#include "Errors.h"
#include "PanelFiles.h"
#include "TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>

namespace CorrectionGrid {

namespace {
const QString kDone = QStringLiteral("Done");
constexpr int FirstEntryField = 6;
constexpr int EntryFields = 4;
} // namespace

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

bool rowsAreNumbers(const QTableWidget* grid, int n)
{
    for (int row = 1; row <= n; ++row) {
        if (!IsNumber(cell(grid, row, 0), RealType::Float) ||
            !IsNumber(cell(grid, row, 1), RealType::Float))
            return false;
    }
    return true;
}

QStringList tableLines(const QTableWidget* grid)
{
    QStringList lines;
    const int n = usedRows(grid);
    for (int row = 1; row <= n; ++row)
        lines << cell(grid, row, 0) + QLatin1Char(' ') + cell(grid, row, 1);
    return lines;
}

QString rowCommand(const QString& prefix, const QTableWidget* grid, int n, int i)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(prefix)
        .arg(n)
        .arg(i)
        .arg(NormalizeNumber(cell(grid, i + 1, 0)), NormalizeNumber(cell(grid, i + 1, 1)));
}

void decodeListing(QTableWidget* grid, QStringList& fields)
{
    int p = FirstEntryField;
    int entry = 1;
    if (p >= fields.size())
        return;
    while (fields.at(p) != kDone) {
        if (p + 2 >= fields.size()) {
            // The last entry lacks its column-1 number: the ones before stay.
            throw PanelError(QStringLiteral("Table reply ends inside entry %1; the %2 entries "
                                            "before it were kept, entry %1 was left out.")
                                 .arg(entry)
                                 .arg(qMin(entry - 1, DataRows)));
        }
        if (entry <= DataRows) {
            setCell(grid, entry, 0, FormatFixed(ParseReal(fields.at(p)), 3));
            setCell(grid, entry, 1, FormatFixed(ParseReal(fields.at(p + 2)), 3));
        }
        ++entry;
        p += EntryFields;
        if (p >= fields.size()) {
            fields.last() = kDone;
            break;
        }
    }
    const int entries = entry - 1;
    if (entries > DataRows) {
        throw PanelError(QStringLiteral("Table reply holds %1 entries; the grid has %2 rows, "
                                        "entries %3 to %1 were left out.")
                             .arg(entries)
                             .arg(DataRows)
                             .arg(DataRows + 1));
    }
}

QList<FileRow> readFile(const QString& fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    QList<FileRow> rows;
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

int fillRows(QTableWidget* grid, const QList<FileRow>& rows)
{
    const int fitting = int(qMin<qsizetype>(rows.size(), DataRows));
    for (int k = 0; k < fitting; ++k) {
        setCell(grid, k + 1, 0, rows.at(k).first);
        setCell(grid, k + 1, 1, rows.at(k).second);
    }
    return int(rows.size()) - fitting;
}

QString rowsLeftOutNotice(int fileRows)
{
    return QStringLiteral("The file holds %1 table rows; the table has room for %2. "
                          "Rows %3 to %1 were left out.")
        .arg(fileRows)
        .arg(DataRows)
        .arg(DataRows + 1);
}

void saveFile(const QTableWidget* grid, QLabel* nameLabel)
{
    const QString fileName = TimeStampName(QStringLiteral("Cor "));
    nameLabel->setText(fileName);
    guardedAction([grid, &fileName] {
        WriteTextLines(fileName, tableLines(grid));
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
        QList<FileRow> rows = readFile(fileName);
        if (normalise) {
            for (FileRow& row : rows) {
                row.first = NormalizeNumber(row.first);
                row.second = NormalizeNumber(row.second);
            }
        }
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

bool sendRows(PanelHost& host, const QString& prefix, const QTableWidget* grid, int n,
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
    QStringList commands;
    for (int i = 0; i < n; ++i)
        commands << rowCommand(prefix, grid, n, i);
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
