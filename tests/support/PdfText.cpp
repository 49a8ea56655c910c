/*
 * Reads PDFs back through poppler's pdftotext and pdfinfo run as child processes: pdfWords parses
 * the -bbox output of pdftotext, pdfPageCount reads pdfinfo's Pages line, and pdfLines groups
 * pdfWords' result into lines. A missing tool, a crash, a nonzero exit or a wait past 60 s gives
 * empty output, hence an empty list or -1.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Standard output of a poppler tool; empty when it fails.
QString run(const QString& tool, const QStringList& arguments)
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

bool pdfToolsInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

QList<PdfWord> pdfWords(const QString& pdf)
{
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The alternation also matches each page tag, which only advances the page number; xMax is
    // matched but not captured.
    static const QRegularExpression re(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            // Page starts at 0, so words after the first page tag get page 1.
            ++page;
            continue;
        }
        QString text = m.captured(4);
        // &amp; is replaced last so that "&amp;lt;" becomes "&lt;" and not "<".
        text.replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({page, text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble()});
    }
    return words;
}

int pdfPageCount(const QString& pdf)
{
    static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = re.match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList pdfLines(const QString& pdf)
{
    QList<PdfWord> words = pdfWords(pdf);
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        return a.page != b.page ? a.page < b.page : a.yMin < b.yMin;
    });
    QStringList lines;
    for (int first = 0; first < words.size();) {
        int end = first + 1;
        // Words join the line while on the same page and within 1 point below its first word: with
        // a first yMin of 100.0, 100.8 joins and 101.2 starts the next line.
        while (end < words.size() && words[end].page == words[first].page &&
               words[end].yMin - words[first].yMin <= 1.0)
            ++end;
        QList<PdfWord> line = words.mid(first, end - first);
        // The stable sort keeps the earlier order for words at equal xMin.
        std::stable_sort(line.begin(), line.end(),
                         [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
        QStringList texts;
        for (const PdfWord& w : line)
            texts << w.text;
        lines << texts.join(QLatin1Char(' '));
        first = end;
    }
    return lines;
}
