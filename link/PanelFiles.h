// Link: the one writer of the panel's files and the one printing helper that
// every page uses for its report.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

class QFile;
class QPrinter;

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

// Appends Line (its line end included) to File, open unbuffered for writing,
// in one write. The line is in the file whole or not at all: what a failed
// write (a full disk) left of it is cut off again, so the next line starts
// clean. Returns the reason of a failure; empty when the line is in.
QString AppendWholeLine(QFile& file, const QByteArray& line);

// Opens File for reading; throws FileError naming the file (its whole path)
// and the reason when that fails.
void OpenForReading(QFile& file);

// Shows the printer set-up dialog on Printer; when the user accepts it, prints
// line n of a page (from 0) at x = 200, y = 200 + n * h in the printer's
// device units, h the text height of the first line in the printer's font.
// A line that would reach past the bottom of the page goes on at the top of a
// new page (y = 200), so every line is printed. Returns false when the user
// cancelled (nothing printed). Throws FileError when the printer cannot be
// used.
// Picture, when not null, follows the lines at the page's printable width less
// the margins (at most its height's worth of what is left of the last page;
// on a new page when less than a third of a page is left).
bool PrintLines(QPrinter& printer, const QStringList& lines, const QImage& picture = QImage());
