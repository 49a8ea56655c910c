#include "Dialogs.h"

#include "Errors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

bool PrintLines(QPrinter& printer, const QStringList& lines, const QImage& picture)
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
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = metrics.height();
    // The page's height below the corner of its printable area, where y = 0.
    const int pageHeight = printer.height();
    int n = 0; // the line's number on its page
    for (const QString& line : lines) {
        // A line that would not fit starts a new page; the first line of a
        // page is printed even on a page too short for it.
        if (n > 0 && 200 + (n + 1) * height > pageHeight) {
            if (!printer.newPage())
                throw FileError(
                    QStringLiteral("Printing failed on \"%1\": no new page.").arg(printerName));
            n = 0;
        }
        // The line's top edge stands at y; drawText places the baseline.
        painter.drawText(200, 200 + n * height + metrics.ascent(), line);
        ++n;
    }
    if (!picture.isNull()) {
        int top = 200 + (n + 1) * height;
        if (pageHeight - top < pageHeight / 3) {
            if (!printer.newPage())
                throw FileError(
                    QStringLiteral("Printing failed on \"%1\": no new page.").arg(printerName));
            top = 200;
        }
        QSize size = picture.size();
        size.scale(printer.width() - 400, pageHeight - 200 - top, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(200, top), size), picture);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw FileError(QStringLiteral("Printing failed on \"%1\".").arg(printerName));
    return true;
}
