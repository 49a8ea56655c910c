#include "PanelFiles.h"

#include "Dialogs.h"
#include "Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

void WriteTextLines(const QString& fileName, const QStringList& lines)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
}

void OpenForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(QFileInfo(file.fileName()).absoluteFilePath(), file.errorString()));
}

bool PrintLines(QPrinter& printer, const QStringList& lines)
{
    if (!appDialogs().printerSetup(printer))
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        throw FileError(QStringLiteral("Printing failed: the printer \"%1\" cannot be used.")
                            .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                    : printer.outputFileName()));
    QFont font = painter.font();
    if (font.pixelSize() > 0) {
        // The window's font is sized in screen pixels, which would shrink to
        // a few printer dots: print it at the same size in points (96 dpi).
        font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
        painter.setFont(font);
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = metrics.height();
    for (int n = 0; n < lines.size(); ++n) {
        // The line's top edge stands at y; drawText places the baseline.
        painter.drawText(200, 200 + n * height + metrics.ascent(), lines.at(n));
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw FileError(QStringLiteral("Printing failed on \"%1\".")
                            .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                    : printer.outputFileName()));
    return true;
}
