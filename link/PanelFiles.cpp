#include "PanelFiles.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>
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
