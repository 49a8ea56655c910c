#include "TrendLogReader.h"

#include "PanelFiles.h"

#include "Errors.h"
#include "LogPage.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

DateTimePattern::DateTimePattern(const QString& format, const QLocale& locale)
    : m_format(format), m_locale(locale)
{
    int i = 0;
    const int n = format.size();
    auto addLiteral = [&](const QString& text) {
        if (!m_tokens.isEmpty() && m_tokens.last().kind == Kind::Literal)
            m_tokens.last().literal += text;
        else
            m_tokens.append({Kind::Literal, text});
    };
    while (i < n) {
        const QChar c = format[i];
        int run = 1;
        while (i + run < n && format[i + run] == c)
            ++run;
        if (c == QLatin1Char('\'')) {
            // Quoted text; '' is a quote.
            if (run >= 2 && run % 2 == 0) {
                addLiteral(QString(run / 2, c));
                i += run;
                continue;
            }
            int j = i + 1;
            QString text;
            while (j < n) {
                if (format[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && format[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += format[j++];
            }
            addLiteral(text);
            i = j + 1;
            continue;
        }
        const char16_t u = c.unicode();
        Kind kind = Kind::Literal;
        bool known = true;
        switch (u) {
        case u'd':
            kind = Kind::Day;
            known = run <= 2;
            break;
        case u'M':
            kind = Kind::Month;
            known = run <= 2;
            break;
        case u'y':
            kind = run == 2 ? Kind::Year2 : Kind::Year4;
            known = run == 2 || run == 4;
            break;
        case u'h':
        case u'H':
            kind = Kind::Hour;
            known = run <= 2;
            break;
        case u'm':
            kind = Kind::Minute;
            known = run <= 2;
            break;
        case u's':
            kind = Kind::Second;
            known = run <= 2;
            break;
        case u'z':
            kind = Kind::Millis;
            known = run == 1 || run == 3;
            break;
        case u'A':
        case u'a':
            kind = Kind::AmPm;
            if (i + 1 < n &&
                (format[i + 1] == QLatin1Char('P') || format[i + 1] == QLatin1Char('p')))
                run = 2;
            else
                run = 1;
            break;
        default:
            if (c.isLetter())
                known = false; // names, eras, time zones: the locale reads them
            break;
        }
        if (!known)
            m_fast = false;
        if (kind == Kind::Literal)
            addLiteral(QString(run, c));
        else
            m_tokens.append({kind, QString()});
        if (kind == Kind::AmPm)
            m_twelveHour = true;
        if (kind == Kind::Day || kind == Kind::Month || kind == Kind::Year2 || kind == Kind::Year4)
            m_hasDate = true;
        if (kind == Kind::Hour || kind == Kind::Minute || kind == Kind::Second)
            m_hasTime = true;
        i += run;
    }
}

namespace {
// Up to maxDigits decimal digits at pos; false when there is none.
bool readNumber(QStringView text, int& pos, int maxDigits, int& value)
{
    const int start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos].isDigit()) {
        value = value * 10 + text[pos].digitValue();
        ++pos;
    }
    return pos > start;
}

bool startsWithAt(QStringView text, int pos, QStringView part)
{
    return !part.isEmpty() && text.mid(pos).startsWith(part, Qt::CaseInsensitive);
}
} // namespace

bool DateTimePattern::read(QStringView text, QDate& date, QTime& time) const
{
    if (!m_fast) {
        // Month or day names and the like: the locale reads the text.
        if (m_hasDate && m_hasTime) {
            const QDateTime dt = m_locale.toDateTime(text.toString(), m_format);
            date = dt.date();
            time = dt.time();
            return dt.isValid();
        }
        if (m_hasDate) {
            date = m_locale.toDate(text.toString(), m_format);
            return date.isValid();
        }
        time = m_locale.toTime(text.toString(), m_format);
        return time.isValid();
    }
    int day = date.isValid() ? date.day() : 1;
    int month = date.isValid() ? date.month() : 1;
    int year = date.isValid() ? date.year() : 2000;
    int hour = time.isValid() ? time.hour() : 0;
    int minute = time.isValid() ? time.minute() : 0;
    int second = time.isValid() ? time.second() : 0;
    int millis = 0;
    int pm = -1;
    int pos = 0;
    for (const Token& t : m_tokens) {
        bool ok = true;
        switch (t.kind) {
        case Kind::Literal:
            // A blank in the format matches any one blank (the locale's may be
            // a no-break space where the file has a plain one).
            for (QChar f : t.literal) {
                if (pos >= text.size())
                    return false;
                const QChar g = text[pos];
                if (!(g == f || (f.isSpace() && g.isSpace())))
                    return false;
                ++pos;
            }
            break;
        case Kind::Day:
            ok = readNumber(text, pos, 2, day);
            break;
        case Kind::Month:
            ok = readNumber(text, pos, 2, month);
            break;
        case Kind::Year2:
            ok = readNumber(text, pos, 2, year);
            year += 2000;
            break;
        case Kind::Year4:
            ok = readNumber(text, pos, 4, year);
            break;
        case Kind::Hour:
            ok = readNumber(text, pos, 2, hour);
            break;
        case Kind::Minute:
            ok = readNumber(text, pos, 2, minute);
            break;
        case Kind::Second:
            ok = readNumber(text, pos, 2, second);
            break;
        case Kind::Millis:
            ok = readNumber(text, pos, 3, millis);
            break;
        case Kind::AmPm:
            if (startsWithAt(text, pos, m_locale.amText())) {
                pm = 0;
                pos += int(m_locale.amText().size());
            } else if (startsWithAt(text, pos, m_locale.pmText())) {
                pm = 1;
                pos += int(m_locale.pmText().size());
            } else {
                ok = false;
            }
            break;
        }
        if (!ok)
            return false;
    }
    if (pos != text.size())
        return false;
    if (m_twelveHour) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm == 1 ? 12 : 0);
    }
    if (m_hasDate) {
        date = QDate(year, month, day);
        if (!date.isValid())
            return false;
    }
    if (m_hasTime) {
        time = QTime(hour, minute, second, millis);
        if (!time.isValid())
            return false;
    }
    return true;
}

namespace {

// The ways a line's date and time may be written, the last one that read tried first.
class LineDateReader {
public:
    explicit LineDateReader(const QLocale& locale)
    {
        const QString date = LogPage::logDateFormat(locale);
        const QString time = LogPage::logTimeFormat(locale);
        m_dateTimes.emplace_back(date + QLatin1Char(' ') + time, locale);
        m_dates.emplace_back(date, locale);
        // The numeric day/month/year form, with a 24-hour time.
        m_dateTimes.emplace_back(QStringLiteral("d/M/yyyy H:m:s"), QLocale::c());
        m_dates.emplace_back(QStringLiteral("d/M/yyyy"), QLocale::c());
    }

    // Seconds since the epoch of the local date and time text; false when it does not read.
    bool read(QStringView text, double& seconds)
    {
        QDate date;
        QTime time;
        bool hasTime = true;
        bool ok = readAny(m_dateTimes, m_preferredDateTime, text, date, time);
        if (!ok) {
            // Midnight is written without its time.
            hasTime = false;
            ok = readAny(m_dates, m_preferredDate, text, date, time);
        }
        if (!ok)
            return false;
        if (!hasTime)
            time = QTime(0, 0);
        seconds = double(toEpochMSecs(date, time)) / 1000.0;
        return true;
    }

private:
    static bool readAny(const std::vector<DateTimePattern>& patterns, int& preferred,
                        QStringView text, QDate& date, QTime& time)
    {
        if (patterns[size_t(preferred)].read(text, date, time))
            return true;
        for (size_t i = 0; i < patterns.size(); ++i) {
            if (int(i) != preferred && patterns[i].read(text, date, time)) {
                preferred = int(i);
                return true;
            }
        }
        return false;
    }

    // Local time to the epoch; the offset from UTC is taken once per day and
    // hour, which is all daylight saving needs.
    qint64 toEpochMSecs(const QDate& date, const QTime& time)
    {
        const QTime hourStart(time.hour(), 0);
        if (date != m_cachedDate || time.hour() != m_cachedHour) {
            m_cachedDate = date;
            m_cachedHour = time.hour();
            m_cachedEpoch = QDateTime(date, hourStart, Qt::LocalTime).toMSecsSinceEpoch();
        }
        return m_cachedEpoch + hourStart.msecsTo(time);
    }

    std::vector<DateTimePattern> m_dateTimes;
    std::vector<DateTimePattern> m_dates;
    int m_preferredDateTime = 0;
    int m_preferredDate = 0;
    QDate m_cachedDate;
    int m_cachedHour = -1;
    qint64 m_cachedEpoch = 0;
};

} // namespace

TrendLogFile ReadTrendLogText(const QString& text, const QString& label, const QLocale& locale)
{
    TrendLogFile out;
    out.series = std::make_unique<TrendSeries>(QString(), label);
    LineDateReader dates(locale);
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QStringView line = all.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        ++out.lines;
        // The value is the text after the last comma; it holds no comma itself.
        const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
        double seconds = 0;
        if (comma <= 0 || !dates.read(line.left(comma).trimmed(), seconds)) {
            ++out.badLines;
            continue;
        }
        const QString value = line.mid(comma + 1).trimmed().toString();
        if (IsNumber(value))
            out.series->append(seconds, ParseReal(value));
        else
            out.series->countNonNumeric();
    }
    // Local times repeat when daylight saving ends; a span needs them in order.
    out.series->sortByTime();
    return out;
}

TrendLogFile ReadTrendLog(const QString& fileName, const QLocale& locale)
{
    QFile file(fileName);
    OpenForReading(file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    // A log file is 8-bit text, written one byte a character.
    return ReadTrendLogText(QString::fromLatin1(bytes), QFileInfo(fileName).fileName(), locale);
}
