// The files and printouts of the calibration pages: a Save on a disk that
// fills up (a file-size limit) shows the error and keeps the file saved
// before; the files are 8-bit text, saved again byte for byte after a Load;
// a full memory slot prints on as many pages as it needs, read back from the
// PDF.
#include "CoefficientsPage.h"
#include "Dialogs.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "GridRows.h"
#include "LivePageDoubles.h"
#include "MemoryPage.h"
#include "PdfText.h"
#include "ProbePage.h"
#include "TablesPage.h"
#include "TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kOlder("older contents\r\n");

// The four pages in a folder of their own, at a pinned time.
struct Pages {
    InFolder folder;
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    PinnedClock clock{QDateTime(QDate(2013, 11, 6), QTime(14, 23, 5))};
    ScopedClock scopedClock{&clock};
    FakeHost host;
    CoefficientsPage coefficients{host};
    TablesPage tables{host};
    ProbePage probe{host};
    MemoryPage memory{host};

    Pages()
    {
        tables.putHeaders();
        probe.putHeaders();
        const char* names[] = {"eCoeff_A", "eCoeff_B", "eCoeff_C", "eCoeff_R"};
        const char* texts[] = {"3.9083E-03", "-5.775E-07", "-4.183E-12", "100.000000"};
        for (int i = 0; i < 4; ++i)
            coefficients.findChild<QLineEdit*>(names[i])->setText(texts[i]);
        putRows(tables.SGTable(), {"100.0|0.0", "138.5|100.0"});
        putRows(probe.SGPTable(), {"100.0|0.0", "138.5|100.0"});
        memory.findChild<QPlainTextEdit*>("mMemory")->setPlainText(fullSlotLines().join('\n'));
    }
    void click(const QString& button)
    {
        for (QWidget* page : {static_cast<QWidget*>(&coefficients), static_cast<QWidget*>(&tables),
                              static_cast<QWidget*>(&probe), static_cast<QWidget*>(&memory)}) {
            if (auto* b = page->findChild<QPushButton*>(button)) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable(button));
    }

    // The text of a full slot read: 1024 entries, 8 to a line, each different.
    static QStringList fullSlotLines()
    {
        QStringList lines;
        for (int line = 0; line < 128; ++line) {
            QStringList values;
            for (int i = 0; i < MemoryPage::BlockEntries; ++i)
                values << QString::number(20.0 + (line * 8 + i) / 1000.0, 'f', 3);
            lines << values.join(',');
        }
        return lines;
    }
};

} // namespace

class TstCalibrationFiles : public QObject {
    Q_OBJECT

private slots:
    void saveOnAFullDisk_data();
    void saveOnAFullDisk();
    void loadThenSaveKeepsTheBytes_data();
    void loadThenSaveKeepsTheBytes();
    void printFullSlotOnEveryPage_data();
    void printFullSlotOnEveryPage();
    void pagesNumberedAndFixedPitch();
};

void TstCalibrationFiles::saveOnAFullDisk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("room");
    QTest::newRow("Coefficients") << "bCoeff_Save"
                                  << "Coef 20131106142305.txt" << 12;
    QTest::newRow("Tables") << "bTables_Save"
                            << "Cor 20131106142305.txt" << 8;
    QTest::newRow("Probe") << "lProbeSave"
                           << "Cor 20131106142305.txt" << 8;
    QTest::newRow("Memory, no room") << "bMemory_Save"
                                     << "Mem 20131106142305.txt" << 0;
    // About 7000 bytes, with room for 4096 of them.
    QTest::newRow("Memory, one page of a full slot") << "bMemory_Save"
                                                     << "Mem 20131106142305.txt" << 4096;
}

// The disk fills up during Save: no "Saved to" over a cut file, but one error
// box that names the file and the reason; the file saved before stays, and no
// part of the new one is left beside it.
void TstCalibrationFiles::saveOnAFullDisk()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(int, room);
    if (!FileSizeLimit::available())
        QSKIP("needs a file-size limit");
    Pages p;
    writeFile(name, kOlder);
    {
        FileSizeLimit full(room);
        QVERIFY(full.isSet());
        p.click(button);
    }
    QCOMPARE(p.dialogs.boxes.size(), 1);
    QCOMPARE(p.dialogs.boxes.at(0).kind, QStringLiteral("error"));
    const QString text = p.dialogs.boxes.at(0).text;
    QVERIFY2(text.contains(p.folder.dir.filePath(name)) && text.contains("File too large"),
             qPrintable(text));
    QCOMPARE(fileBytes(name), kOlder);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TstCalibrationFiles::loadThenSaveKeepsTheBytes_data()
{
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Coefficients") << "bCoeff_Load"
                                  << "bCoeff_Save"
                                  << "Coef 20131106142305.txt"
                                  << QByteArray(
                                         "3.9083E-03\r\ncaf\xe9\r\n\xb0\x7f\xff\r\n 25.5\r\n");
    // The Probe page takes the texts as they stand (the Tables page reads
    // numbers).
    QTest::newRow("Probe") << "bProbeLoad"
                           << "lProbeSave"
                           << "Cor 20131106142305.txt"
                           << QByteArray("caf\xe9 \xb0"
                                         "C\r\n138.5 \xff\x80\r\n");
}

void TstCalibrationFiles::loadThenSaveKeepsTheBytes()
{
    QFETCH(QString, load);
    QFETCH(QString, save);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    Pages p;
    writeFile("In.txt", bytes);
    p.dialogs.fileToOpen = p.folder.dir.filePath("In.txt");
    p.click(load);
    p.click(save);
    QCOMPARE(p.dialogs.texts(), QStringList{"Saved to " + name});
    QCOMPARE(fileBytes(name), bytes);
}

void TstCalibrationFiles::printFullSlotOnEveryPage_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pageSize"); // QPageSize::PageSizeId
    QTest::addColumn<bool>("pixelFont");
    QTest::newRow("screen resolution, A4") << 96 << int(QPageSize::A4) << false;
    // As the window prints: at the printer's resolution, in its pixel-sized font.
    QTest::newRow("1200 dpi, Letter, window font") << 1200 << int(QPageSize::Letter) << true;
}

// A full slot is more than a page: every line reaches the paper, each page
// starting again at y = 200, a page ending only where the next line would not
// fit.
void TstCalibrationFiles::printFullSlotOnEveryPage()
{
    QFETCH(int, dpi);
    QFETCH(int, pageSize);
    QFETCH(bool, pixelFont);
    if (!pdfToolsInstalled())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    const QFont appFont = QGuiApplication::font();
    auto restore = qScopeGuard([&] { QGuiApplication::setFont(appFont); });
    if (pixelFont) {
        QFont font = appFont;
        font.setPixelSize(11);
        QGuiApplication::setFont(font);
    }
    Pages p;
    QPrinter& printer = appPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(dpi);
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(pageSize)));
    const QString pdf = p.folder.dir.filePath(QStringLiteral("memory.pdf"));
    printer.setOutputFileName(pdf);
    p.dialogs.printerAnswer = true;
    p.click("bMemory_Print");
    QVERIFY(p.dialogs.boxes.isEmpty());

    const QList<PdfWord> words = pdfWords(pdf);
    QStringList printed;
    for (const PdfWord& w : words)
        printed << w.text;
    QCOMPARE(printed, Pages::fullSlotLines());
    const int pages = pdfPageCount(pdf);
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    QCOMPARE(words.last().page, pages);

    // In points from the page's top left corner; device units count from the
    // corner of the printable area.
    const double pt = 72.0 / printer.resolution();
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    const double left = (area.left() + 200) * pt;
    const double top = (area.top() + 200) * pt;
    const double bottom = (area.bottom() + 1) * pt;
    // The line height, from the first page.
    int firstOnPage2 = 0;
    while (words.at(firstOnPage2).page == 1)
        ++firstOnPage2;
    const double h = (words.at(firstOnPage2 - 1).yMin - words.at(0).yMin) / (firstOnPage2 - 1);
    QVERIFY2(h > 6 && h < 16, qPrintable(QStringLiteral("lines %1 pt apart").arg(h)));
    int page = 1;
    int n = 0; // the line's number on its page
    for (int i = 0; i < words.size(); ++i) {
        const PdfWord& w = words.at(i);
        if (w.page != page) {
            // A page ends only where one more line would not have fitted.
            QVERIFY2(top + (n + 1) * h > bottom - 0.5,
                     qPrintable(QStringLiteral("page %1 ends after %2 lines").arg(page).arg(n)));
            QCOMPARE(w.page, page + 1);
            page = w.page;
            n = 0;
        }
        const QString where = QStringLiteral("line %1 (page %2, line %3) at x %4, y %5")
                                  .arg(i)
                                  .arg(w.page)
                                  .arg(n)
                                  .arg(w.xMin)
                                  .arg(w.yMin);
        QVERIFY2(qAbs(w.xMin - left) < 1.0, qPrintable(where));
        QVERIFY2(qAbs(w.yMin - (top + n * h)) < 0.5, qPrintable(where));
        QVERIFY2(top + (n + 1) * h <= bottom + 0.5, qPrintable(where));
        ++n;
    }
}

// With page numbers every page says "Page n of m", the picture's page
// included, and no line reaches the foot where the number stands; in the
// fixed pitch "1" and "W" are as wide.
void TstCalibrationFiles::pagesNumberedAndFixedPitch()
{
    if (!pdfToolsInstalled())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    Pages p;
    QPrinter& printer = appPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(1200);
    const QString pdf = p.folder.dir.filePath(QStringLiteral("numbered.pdf"));
    printer.setOutputFileName(pdf);
    p.dialogs.printerAnswer = true;
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("line%1 11111 WWWWW").arg(i, 3, 10, QLatin1Char('0'));
    QImage picture(900, 450, QImage::Format_RGB32);
    picture.fill(Qt::white);
    PrintOptions options;
    options.fixedPitch = true;
    options.pageNumbers = true;
    QVERIFY(PrintLines(printer, lines, picture, options));
    const int pages = pdfPageCount(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    const QList<PdfWord> words = pdfWords(pdf);
    QStringList printed = pdfLines(pdf);
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(printed.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)),
                 qPrintable(printed.join('\n')));
    printed.removeIf([](const QString& l) { return l.startsWith(QLatin1String("Page ")); });
    QCOMPARE(printed, lines);
    for (int page = 1; page <= pages; ++page) {
        double foot = 0, lowest = 0;
        for (const PdfWord& w : words) {
            if (w.page == page && w.text == QLatin1String("Page"))
                foot = w.yMin;
        }
        for (const PdfWord& w : words) {
            if (w.page == page && w.yMin < foot - 1)
                lowest = std::max(lowest, w.yMax);
        }
        QVERIFY2(lowest < foot, qPrintable(QStringLiteral("page %1").arg(page)));
    }
    // In a fixed pitch "line000 " and "11111 " take as many widths of a
    // character as they have characters.
    double line = -1, ones = -1, ws = -1;
    for (const PdfWord& w : words) {
        if (w.text == QLatin1String("line000"))
            line = w.xMin;
        if (w.text == QLatin1String("11111") && ones < 0)
            ones = w.xMin;
        if (w.text == QLatin1String("WWWWW") && ws < 0)
            ws = w.xMin;
    }
    QVERIFY(line >= 0 && ones > line && ws > ones);
    QVERIFY2(std::fabs((ones - line) / 8 - (ws - ones) / 6) < 0.05,
             qPrintable(QStringLiteral("%1 %2 %3").arg(line).arg(ones).arg(ws)));
}

QTEST_MAIN(TstCalibrationFiles)
#include "tst_calibration_files.moc"
