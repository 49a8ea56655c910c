// Trend: reads a saved log file ("Log <stamp>.txt") into a series. A line is
// "<date and time>,<value>": the date and time as the Log page writes them in
// the given locale, or the numeric day/month/year form. Lines that do not read
// are counted, never fatal; values that are no numbers are counted apart.
#pragma once

#include "TrendSeries.h"

#include <QDate>
#include <QLocale>
#include <QStringView>
#include <QTime>
#include <memory>

// A date or time format compiled once, read fast. Knows the numeric fields
// (d dd M MM yy yyyy h hh H HH m mm s ss z zzz) and AP/ap/A/a; a format with
// anything else (month or day names) is read by the locale, slowly.
class DateTimePattern {
public:
    DateTimePattern(const QString& format, const QLocale& locale);
    // Reads the whole text; false when it does not fit. Fields not in the
    // format keep the values given. Two-digit years are 2000 to 2099.
    bool read(QStringView text, QDate& date, QTime& time) const;

private:
    enum class Kind { Literal, Day, Month, Year2, Year4, Hour, Minute, Second, Millis, AmPm };
    struct Token {
        Kind kind;
        QString literal;
    };
    QString m_format;
    QLocale m_locale;
    QList<Token> m_tokens;
    bool m_fast = true;
    bool m_twelveHour = false;
    bool m_hasDate = false;
    bool m_hasTime = false;
};

struct TrendLogFile {
    std::unique_ptr<TrendSeries> series;
    int lines = 0;    // lines with any text
    int badLines = 0; // lines whose date and time or layout do not read
};

// Reads the file; throws FileError when it cannot be opened or read.
TrendLogFile ReadTrendLog(const QString& fileName, const QLocale& locale);
// Reads the text of a log file (tests and benchmark).
TrendLogFile ReadTrendLogText(const QString& text, const QString& label, const QLocale& locale);
