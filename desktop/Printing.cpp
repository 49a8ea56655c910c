#include "Dialogs.h"

#include "Errors.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QVector>

#include <algorithm>

QPrinter& appPrinter()
{
    // Made on first use: a printer needs the application object.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool PrintLines(QPrinter& printer, const QStringList& lines, const QImage& picture,
                const PrintOptions& options)
{
    if (!appDialogs().printerSetup(printer))
        return false;
    const QString printerName =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    QPainter painter;
    if (!painter.begin(&printer))
        throw FileError(
            QStringLiteral("Printing failed: the printer \"%1\" cannot be used.").arg(printerName));
    QFont font = painter.font();
    if (font.pixelSize() > 0) {
        // The window's font is sized in screen pixels, which would shrink to
        // a few printer dots: print it at the same size in points (96 dpi).
        font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
        painter.setFont(font);
    }
    if (options.fixedPitch) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(std::min(9.0, painter.font().pointSizeF()));
        painter.setFont(fixed);
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = metrics.height();
    // The page's height below the corner of its printable area, where y = 0,
    // and where the lines end (above the page number).
    const int pageHeight = printer.height();
    const int bottom = pageHeight - (options.pageNumbers ? 2 * height : 0);

    // Where each line goes: a line that would not fit starts a new page; the
    // first line of a page is printed even on a page too short for it.
    QVector<int> pageOf(lines.size());
    QVector<int> rowOf(lines.size());
    int page = 0;
    int n = 0; // the line's number on its page
    for (int i = 0; i < lines.size(); ++i) {
        if (n > 0 && 200 + (n + 1) * height > bottom) {
            ++page;
            n = 0;
        }
        pageOf[i] = page;
        rowOf[i] = n++;
    }
    int picturePage = page;
    int pictureTop = 200 + (n + 1) * height;
    if (!picture.isNull() && bottom - pictureTop < pageHeight / 3) {
        picturePage = page + 1;
        pictureTop = 200;
    }
    const int pages = (picture.isNull() ? page : picturePage) + 1;

    int current = 0;
    auto footer = [&] {
        if (options.pageNumbers)
            painter.drawText(200, pageHeight - height + metrics.ascent(),
                             QStringLiteral("Page %1 of %2").arg(current + 1).arg(pages));
    };
    auto nextPage = [&] {
        if (!printer.newPage())
            throw FileError(
                QStringLiteral("Printing failed on \"%1\": no new page.").arg(printerName));
        ++current;
        footer();
    };
    footer();
    for (int i = 0; i < lines.size(); ++i) {
        if (pageOf[i] != current)
            nextPage();
        // The line's top edge stands at y; drawText places the baseline.
        painter.drawText(200, 200 + rowOf[i] * height + metrics.ascent(), lines[i]);
    }
    if (!picture.isNull()) {
        if (picturePage != current)
            nextPage();
        QSize size = picture.size();
        size.scale(printer.width() - 400, bottom - 200 - pictureTop, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(200, pictureTop), size), picture);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw FileError(QStringLiteral("Printing failed on \"%1\".").arg(printerName));
    return true;
}
