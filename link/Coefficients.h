// Link: the instrument's four coefficients A, B, C and Rt0 as every front end
// handles them: the commands that read them, the text a reply gives, the
// file of four lines and the nine lines of an upload.
#pragma once

#include "TextUtils.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// "X@", "Y@", "Z@", "R@": the read commands of A, B, C and Rt0, in the order
// of the coefficient file.
QStringList CoefficientReadCommands();

// The text a coefficient reply's field 1 gives, by the read command's first
// character C1 (upper case): X, Y and Z as it stands; R with 6 decimals; A, B
// and D divided by 1000000 with 6 decimals (the instrument gives those in
// millionths). Numbers read by Rule: with ReplyNumbers::Strict X, Y and Z
// must be numbers too, and a field that is not one throws ConversionError.
QString CoefficientText(QChar c1, const QString& field, ReplyNumbers rule = ReplyNumbers::Shown);

// The coefficient file holds four lines, A, B, C and Rt0 (WriteTextLines
// writes it). Reading takes its first four lines as they stand (a missing
// line reads as empty); throws FileError naming the file.
QStringList ReadCoefficientFile(const QString& fileName);
// The four values of a coefficient file as they go to the instrument: each
// line checked as every file's numbers are, and sent as checked
// (CheckedFileNumber). Throws FileError naming the file when it cannot be
// read, or naming the first line that is not such a number and its text.
QStringList ReadCoefficientValues(const QString& fileName);

// One line of the coefficient upload: what it is (for progress) and the text
// sent.
struct UploadLine {
    QString what;
    QString command;
};
// The nine lines that upload Texts (A, B, C, Rt0): "X!", A, "Y!", B, "Z!",
// C, "R!", Rt0, "&R". Each after the first goes out once a block from the
// instrument answered the one before.
QList<UploadLine> CoefficientUploadLines(const QStringList& texts);
