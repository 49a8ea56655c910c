// The text of a PDF file as poppler-utils read it back: each word with its
// page and its box in points (from the page's top left corner).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct PdfWord {
    int page; // from 1
    QString text;
    double xMin, yMin, yMax;
};

// True when pdftotext and pdfinfo can be run.
bool pdfToolsInstalled();
// The words in reading order, page by page; empty when the file cannot be read.
QList<PdfWord> pdfWords(const QString& pdf);
// The printed lines, page by page: the words of one height, left to right,
// one blank between them.
QStringList pdfLines(const QString& pdf);
// The number of pages; -1 when the file cannot be read.
int pdfPageCount(const QString& pdf);
