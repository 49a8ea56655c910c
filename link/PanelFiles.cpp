#include "PanelFiles.h"

#include "Dialogs.h"
#include "Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

namespace {

QString wholePath(const QString& fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

// The file's own text: one byte a character, CR LF after each line.
QByteArray eightBitText(const QString& fileName, const QStringList& lines)
{
    QByteArray bytes;
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        for (int i = 0; i < line.size(); ++i) {
            if (line.at(i).unicode() > 0xFF)
                throw FileError(
                    QStringLiteral("Cannot write file \"%1\": line %2 holds \"%3\", which a file "
                                   "of 8-bit text cannot hold.")
                        .arg(wholePath(fileName))
                        .arg(n + 1)
                        .arg(line.mid(i, line.at(i).isHighSurrogate() ? 2 : 1)));
        }
        bytes += line.toLatin1() + "\r\n";
    }
    return bytes;
}

} // namespace

void WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    // The bytes go to a new file beside the old one, which replaces the old
    // one only once all of them are in it. Unbuffered, each write reports
    // what reached the file: a buffered write would only fail when flushed,
    // and commit() does not always see that failure. Until commit() the old
    // file is untouched, and the new one is removed when this object ends.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(wholePath(fileName), file.errorString()));
    const auto failure = [&file, &fileName] {
        return FileError(QStringLiteral("Cannot write file \"%1\". %2")
                             .arg(wholePath(fileName), file.errorString()));
    };
    // A write cut short (the disk filled up) takes what fitted; the next one
    // then fails with the reason.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            throw failure();
        done += written;
    }
    if (!file.commit())
        throw failure();
}

void WriteTextLines(const QString& fileName, const QStringList& lines)
{
    WriteFileBytes(fileName, eightBitText(fileName, lines));
}

void OpenForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(wholePath(file.fileName()), file.errorString()));
}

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

QString AppendWholeLine(QFile& file, const QByteArray& line)
{
    const qint64 before = file.pos();
    if (file.write(line) == line.size() && file.flush())
        return QString();
    QString reason = file.error() == QFileDevice::NoError ? QStringLiteral("the disk is full")
                                                          : file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = QStringLiteral("the disk is full");
    file.unsetError();
    if (file.resize(before))
        file.seek(before);
    return reason;
}
