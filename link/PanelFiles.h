// Link: the one writer and reader of the panel's files, for every front end.
#pragma once

#include <QByteArray>
#include <QStringList>

class QFile;

// Writes Bytes to FileName, replacing a file of that name. Every byte reaches
// the file or nothing changes: on a failure (a full disk, a file-size limit)
// the file as it was stays, no partial file is left, and FileError names the
// file (its whole path) and the reason.
void WriteFileBytes(const QString& fileName, const QByteArray& bytes);

// Writes Lines to FileName as 8-bit text, one byte a character (Latin-1), each
// line followed by CR LF, as WriteFileBytes does. A character that 8-bit text
// cannot hold (beyond U+00FF) is refused: FileError names the file, the line
// and the character, and nothing is written.
void WriteTextLines(const QString& fileName, const QStringList& lines);

// Opens File for reading; throws FileError naming the file (its whole path)
// and the reason when that fails.
void OpenForReading(QFile& file);
