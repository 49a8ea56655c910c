/*
 * Builds the fixed parts of coefficient handling: the read commands, the conversion of a reply
 * field to text, the reading and checking of the four-line file, and the nine upload lines. These
 * are free functions with no shared state. CoefficientRead uses CoefficientText on each reply, and
 * CoefficientUpload sends the lines that CoefficientUploadLines builds.
 */
#include "Coefficients.h"

#include "PanelFiles.h"
#include "TextUtils.h"

#include "Errors.h"

#include <QFile>

QStringList CoefficientReadCommands()
{
    return {QStringLiteral("X@"), QStringLiteral("Y@"), QStringLiteral("Z@"), QStringLiteral("R@")};
}

QString CoefficientText(QChar c1, const QString& field, ReplyNumbers rule)
{
    switch (c1.unicode()) {
    case 'R':
        // R is parsed by the rule and printed with six decimals.
        return FormatFixed(ReplyNumber(field, rule), 6);
    case 'A':
    case 'B':
    case 'D':
        // A field of 1500000 becomes 1.5 before formatting with six decimals.
        return FormatFixed(ReplyNumber(field, rule) / 1000000.0, 6);
    default:
        if (rule == ReplyNumbers::Strict)
            StrToFloat(field);
        return field;
    }
}

QStringList ReadCoefficientFile(const QString& fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    QStringList texts;
    for (int n = 0; n < 4; ++n)
        texts << ReadLine(file);
    return texts;
}

QStringList ReadCoefficientValues(const QString& fileName)
{
    const QStringList texts = ReadCoefficientFile(fileName);
    const char* const names[] = {"A", "B", "C", "Rt0"};
    QStringList values;
    for (int n = 0; n < 4; ++n) {
        // A missing line gives an empty text, so an empty result from CheckedFileNumber marks the
        // line as unusable.
        const QString value = CheckedFileNumber(texts.value(n));
        if (value.isEmpty())
            throw FileError(QStringLiteral("line %1 (%2) is \"%3\", not a number that the "
                                           "instrument holds (a 32-bit float).")
                                .arg(n + 1)
                                .arg(QLatin1String(names[n]), VisibleText(texts.value(n))));
        values << value;
    }
    return values;
}

QList<UploadLine> CoefficientUploadLines(const QStringList& texts)
{
    QList<UploadLine> lines;
    const char* const names[] = {"A", "B", "C", "Rt0"};
    const char* const heads[] = {"X!", "Y!", "Z!", "R!"};
    // Missing texts read as empty, and their value line shows "(empty)". There are always 4 × 2 +
    // 1 = 9 lines.
    for (int n = 0; n < 4; ++n) {
        const QString text = texts.value(n);
        // For head lines, the progress text and the command are the same string.
        lines.append({QString::fromLatin1(heads[n]), QString::fromLatin1(heads[n])});
        lines.append({QString::fromLatin1(names[n]) + QStringLiteral(" = ") +
                          (text.isEmpty() ? QStringLiteral("(empty)") : text),
                      text});
    }
    lines.append({QStringLiteral("&R"), QStringLiteral("&R")});
    return lines;
}
