// Link: the one writer of the panel's text files and the one printing helper
// that every page uses for its report.
#pragma once

#include <QStringList>

class QFile;
class QPrinter;

// Writes Lines to FileName, each followed by CR LF, replacing a file of that
// name. The file is written whole or not at all. Throws FileError naming the
// file and the reason.
void WriteTextLines(const QString& fileName, const QStringList& lines);

// Opens File for reading; throws FileError naming the file (its whole path)
// and the reason when that fails.
void OpenForReading(QFile& file);

// Shows the printer set-up dialog on Printer; when the user accepts it, prints
// one page with line n (from 0) at x = 200, y = 200 + n * h in the printer's
// device units, h the text height of the first line in the printer's font.
// Returns false when the user cancelled (nothing printed). Throws FileError
// when the printer cannot be used.
bool PrintLines(QPrinter& printer, const QStringList& lines);
