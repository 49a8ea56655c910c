#include "TrendLogReader.h"

#include "PanelFiles.h"

#include "Errors.h"
#include "LogPage.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Up to maxDigits decimal digits at pos, in any script (a locale may write
// its own digits, some of them outside the 16-bit range); returns how many
// were read.
int readNumber(QStringView text, qsizetype& pos, int maxDigits, int& value)
{
    int digits = 0;
    value = 0;
    while (pos < text.size() && digits < maxDigits) {
        char32_t c = text[pos].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && pos + 1 < text.size() && text[pos + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[pos], text[pos + 1]);
            units = 2;
        }
        if (!QChar::isDigit(c))
            break;
        value = value * 10 + QChar::digitValue(c);
        pos += units;
        ++digits;
    }
    return digits;
}

bool startsWithAt(QStringView text, qsizetype pos, QStringView part)
{
    return !part.isEmpty() && text.mid(pos).startsWith(part, Qt::CaseInsensitive);
}

// Index of the longest of Names found at pos (-1 when none), and pos past it.
int readName(QStringView text, qsizetype& pos, const QStringList& names)
{
    int best = -1;
    for (int k = 0; k < names.size(); ++k) {
        if (startsWithAt(text, pos, names[k]) && (best < 0 || names[k].size() > names[best].size()))
            best = k;
    }
    if (best >= 0)
        pos += names[best].size();
    return best;
}

} // namespace

DateTimePattern::DateTimePattern(const QString& format, const QLocale& locale)
    : m_am(locale.amText()), m_pm(locale.pmText())
{
    auto addLiteral = [&](const QString& text) {
        if (!m_tokens.isEmpty() && m_tokens.last().kind == Kind::Literal)
            m_tokens.last().literal += text;
        else
            m_tokens.append({Kind::Literal, text});
    };
    const int n = int(format.size());
    int i = 0;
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
        // How many characters of the run one field takes, as QLocale writes them.
        Kind kind = Kind::Literal;
        int used = run;
        switch (c.unicode()) {
        case u'd':
            used = qMin(run, 4);
            kind = used <= 2 ? Kind::Day : Kind::DayName;
            break;
        case u'M':
            used = qMin(run, 4);
            kind = used <= 2 ? Kind::Month : Kind::MonthName;
            break;
        case u'y':
            // A single y is text.
            if (run >= 2) {
                used = run >= 4 ? 4 : 2;
                kind = used == 4 ? Kind::Year4 : Kind::Year2;
            }
            break;
        case u'h':
        case u'H':
            used = qMin(run, 2);
            kind = Kind::Hour;
            break;
        case u'm':
            used = qMin(run, 2);
            kind = Kind::Minute;
            break;
        case u's':
            used = qMin(run, 2);
            kind = Kind::Second;
            break;
        case u'z':
            used = run >= 3 ? 3 : 1;
            kind = Kind::Millis;
            break;
        case u'A':
        case u'a':
            used = i + 1 < n &&
                           (format[i + 1] == QLatin1Char('P') || format[i + 1] == QLatin1Char('p'))
                       ? 2
                       : 1;
            kind = Kind::AmPm;
            break;
        default:
            break;
        }
        if (kind == Kind::Literal)
            addLiteral(QString(used, c));
        else
            m_tokens.append({kind, QString()});
        if (kind == Kind::AmPm)
            m_twelveHour = true;
        if (kind == Kind::MonthName && m_monthNames.isEmpty()) {
            for (int month = 1; month <= 12; ++month)
                m_monthNames << locale.monthName(month, QLocale::ShortFormat)
                             << locale.monthName(month, QLocale::LongFormat);
        }
        if (kind == Kind::DayName && m_dayNames.isEmpty()) {
            for (int day = 1; day <= 7; ++day)
                m_dayNames << locale.dayName(day, QLocale::ShortFormat)
                           << locale.dayName(day, QLocale::LongFormat);
        }
        if (kind == Kind::Day || kind == Kind::DayName || kind == Kind::Month ||
            kind == Kind::MonthName || kind == Kind::Year2 || kind == Kind::Year4)
            m_hasDate = true;
        if (kind == Kind::Hour || kind == Kind::Minute || kind == Kind::Second)
            m_hasTime = true;
        i += used;
    }
}

bool DateTimePattern::read(QStringView text, QDate& date, QTime& time) const
{
    int day = date.isValid() ? date.day() : 1;
    int month = date.isValid() ? date.month() : 1;
    int year = date.isValid() ? date.year() : 2000;
    int hour = time.isValid() ? time.hour() : 0;
    int minute = time.isValid() ? time.minute() : 0;
    int second = time.isValid() ? time.second() : 0;
    int millis = 0;
    int pm = -1;
    qsizetype pos = 0;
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
            ok = readNumber(text, pos, 2, day) > 0;
            break;
        case Kind::DayName:
            ok = readName(text, pos, m_dayNames) >= 0; // the date alone says which day
            break;
        case Kind::Month:
            ok = readNumber(text, pos, 2, month) > 0;
            break;
        case Kind::MonthName: {
            const int k = readName(text, pos, m_monthNames);
            ok = k >= 0;
            month = k / 2 + 1;
            break;
        }
        case Kind::Year2:
            ok = readNumber(text, pos, 2, year) > 0;
            year += 2000;
            break;
        case Kind::Year4:
            ok = readNumber(text, pos, 4, year) > 0;
            break;
        case Kind::Hour:
            ok = readNumber(text, pos, 2, hour) > 0;
            break;
        case Kind::Minute:
            ok = readNumber(text, pos, 2, minute) > 0;
            break;
        case Kind::Second:
            ok = readNumber(text, pos, 2, second) > 0;
            break;
        case Kind::Millis: {
            // A fraction of the second: "5" is 500 ms.
            const int digits = readNumber(text, pos, 3, millis);
            ok = digits > 0;
            for (int k = digits; k < 3; ++k)
                millis *= 10;
            break;
        }
        case Kind::AmPm: {
            // The longer text first, should one begin with the other.
            const bool am = startsWithAt(text, pos, m_am);
            const bool isPm = startsWithAt(text, pos, m_pm);
            if (am && (!isPm || m_am.size() >= m_pm.size())) {
                pm = 0;
                pos += m_am.size();
            } else if (isPm) {
                pm = 1;
                pos += m_pm.size();
            } else {
                ok = false;
            }
            break;
        }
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
        // ISO 8601 ("2013-11-06T14:23:05+01:00"; local time without the offset).
        if (text.size() >= 19 && text[4] == QLatin1Char('-') && text[10] == QLatin1Char('T')) {
            const QDateTime when = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
            if (!when.isValid())
                return false;
            seconds = double(when.toMSecsSinceEpoch()) / 1000.0;
            return true;
        }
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

// The series a header line names: "Value in <units> (<what>)" gives the
// units and "<label> - <what>"; any other text is shown after the label.
std::unique_ptr<TrendSeries> headerSeries(QStringView header, const QString& label)
{
    const QLatin1String valueIn("Value in ");
    if (!header.startsWith(valueIn))
        return std::make_unique<TrendSeries>(QString(),
                                             label + QStringLiteral(" - ") + header.toString());
    QStringView units = header.mid(valueIn.size());
    QStringView what;
    const qsizetype open = units.indexOf(QStringLiteral(" ("));
    if (open >= 0 && units.endsWith(QLatin1Char(')'))) {
        what = units.mid(open + 2, units.size() - open - 3);
        units = units.left(open);
    }
    QString name = label;
    if (!what.isEmpty())
        name += QStringLiteral(" - ") + what.toString();
    return std::make_unique<TrendSeries>(units.trimmed().toString(), name);
}

} // namespace

TrendLogFile ReadTrendLogText(const QString& text, const QString& label, const QLocale& locale)
{
    TrendLogFile out;
    out.series = std::make_unique<TrendSeries>(QString(), label);
    LineDateReader dates(locale);
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype next = 0;
        const qsizetype end = LineEnd(all, start, next);
        const QStringView line = all.mid(start, end - start).trimmed();
        start = next;
        if (line.isEmpty())
            continue;
        ++out.lines;
        if (out.lines == 1 && line.startsWith(QLatin1String("Time,"))) {
            // The header names the series and gives its units.
            out.series = headerSeries(line.mid(5).trimmed(), label);
            continue;
        }
        // The value is the text after the last comma; it holds no comma itself.
        const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
        double seconds = 0;
        if (comma <= 0 || !dates.read(line.left(comma).trimmed(), seconds)) {
            ++out.badLines;
            continue;
        }
        const QString value = line.mid(comma + 1).trimmed().toString();
        if (IsNumber(value)) {
            out.series->append(seconds, ParseReal(value));
            out.series->noteValueText(value);
        } else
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
    // The default log is 8-bit text, one byte a character; the ISO 8601 log
    // is UTF-8. Bytes that are not valid UTF-8 are 8-bit text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return ReadTrendLogText(text, QFileInfo(fileName).fileName(), locale);
}
