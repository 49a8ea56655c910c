// Trend: reads a saved log file ("Log <stamp>.txt" or ".csv") into a series.
// A line is "<date and time>,<value>": the date and time as the Log page
// writes them in the given locale, the numeric day/month/year form, or ISO
// 8601. A first line "Time,Value in <units> (<instrument; input; sensor>)"
// (the log header) gives the series its units and name. Lines that do not
// read are counted, never fatal; values that are no numbers are counted apart.
#pragma once

#include "TrendSeries.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QStringView>
#include <QTime>
#include <memory>

// A date or time format compiled once and read fast, as QLocale writes it:
// the numbers (d dd M MM yy yyyy h hh H HH m mm s ss z zzz) in the digits of
// any script, the locale's month and day names (MMM MMMM ddd dddd) and its
// AM/PM texts (AP ap A a); quoted text and every other character, letters of
// any script too, stand for themselves.
class DateTimePattern {
public:
    DateTimePattern(const QString& format, const QLocale& locale);
    // Reads the whole text; false when it does not fit. Fields not in the
    // format keep the values given. Two-digit years are 2000 to 2099.
    bool read(QStringView text, QDate& date, QTime& time) const;

private:
    enum class Kind {
        Literal,
        Day,
        DayName,
        Month,
        MonthName,
        Year2,
        Year4,
        Hour,
        Minute,
        Second,
        Millis,
        AmPm
    };
    struct Token {
        Kind kind;
        QString literal;
    };
    QList<Token> m_tokens;
    QStringList m_monthNames; // short and long names of months 1 to 12, in turn
    QStringList m_dayNames;
    QString m_am;
    QString m_pm;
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
