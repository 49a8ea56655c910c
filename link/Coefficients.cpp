#include "Coefficients.h"

#include "PanelFiles.h"
#include "TextUtils.h"

#include <QFile>

QStringList CoefficientReadCommands()
{
    return {QStringLiteral("X@"), QStringLiteral("Y@"), QStringLiteral("Z@"), QStringLiteral("R@")};
}

QString CoefficientText(QChar c1, const QString& field)
{
    switch (c1.unicode()) {
    case 'R':
        return FormatFixed(ParseReal(field), 6);
    case 'A':
    case 'B':
    case 'D':
        return FormatFixed(ParseReal(field) / 1000000.0, 6);
    default:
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

QList<UploadLine> CoefficientUploadLines(const QStringList& texts)
{
    QList<UploadLine> lines;
    const char* const names[] = {"A", "B", "C", "Rt0"};
    const char* const heads[] = {"X!", "Y!", "Z!", "R!"};
    for (int n = 0; n < 4; ++n) {
        const QString text = texts.value(n);
        lines.append({QString::fromLatin1(heads[n]), QString::fromLatin1(heads[n])});
        lines.append({QString::fromLatin1(names[n]) + QStringLiteral(" = ") +
                          (text.isEmpty() ? QStringLiteral("(empty)") : text),
                      text});
    }
    lines.append({QStringLiteral("&R"), QStringLiteral("&R")});
    return lines;
}
