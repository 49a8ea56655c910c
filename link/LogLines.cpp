/*
 * Builds the lines of the two kinds of measurement log, a locale-formatted 8-bit log and an ISO
 * 8601 UTF-8 log, plus the header that names their columns. The text helpers compose the date,
 * time and value, and LogFileLine encodes the text and adds CR LF. AppendWholeLine writes the
 * bytes and cuts the file back when a write fails, so a caller builds a line first and then
 * appends it.
 */
#include "LogLines.h"

#include "TextUtils.h"

#include <QFile>

#include <algorithm>

namespace {

// The time format without its time-zone part (unquoted runs of "t" and the
// blanks before them): the log shows local wall-clock time only.
QString withoutTimeZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t'))
                ++i;
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        } else {
            out += c;
        }
    }
    // Trimming removes the blank that a leading zone leaves behind: "t HH:mm" gives "HH:mm".
    return out.trimmed();
}

} // namespace

QString LogDateFormat(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QStringLiteral("dd/MM/yyyy")
                                           : locale.dateFormat(QLocale::ShortFormat);
}

QString LogTimeFormat(const QLocale& locale)
{
    return locale.language() == QLocale::C
               ? QStringLiteral("HH:mm:ss")
               : withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QString LogDateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QTime time = when.time();
    QString text = locale.toString(when.date(), LogDateFormat(locale));
    // Only a time of exactly 00:00:00 is dropped; one second past midnight still prints the time.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + locale.toString(time, LogTimeFormat(locale));
    const bool oneByteEach =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    // The comparison with the C locale ends the recursion, because the C formats yield only
    // one-byte digits and separators, so the second call returns its text.
    if (!oneByteEach && locale != QLocale::c())
        return LogDateTimeText(when, QLocale::c());
    return text;
}

QByteArray LogFileLine(const QString& text, LogEncoding encoding)
{
    return (encoding == LogEncoding::Utf8 ? text.toUtf8() : text.toLatin1()) + "\r\n";
}

QString LogHeaderText(const QString& instrument, const QString& input, const QString& sensor,
                      const QString& units)
{
    // One comma only: the header names the two columns of the file.
    auto part = [](const QString& text) {
        // simplified() turns line breaks and runs of blanks into single blanks, and commas then
        // become blanks, so the header keeps exactly one comma. A part made only of blanks becomes
        // "unknown".
        const QString known = text.simplified().replace(QLatin1Char(','), QLatin1Char(' '));
        return known.isEmpty() ? QStringLiteral("unknown") : known;
    };
    return QStringLiteral("Time,Value in %1 (%2; input %3; sensor %4)")
        .arg(part(units), part(instrument), part(input), part(sensor));
}

QByteArray LogLineBytes(const QDateTime& when, const QLocale& locale, const QString& value)
{
    // The value goes in as the bytes the instrument sent.
    return LogFileLine(LogDateTimeText(when, locale) + QLatin1Char(',') + value,
                       LogEncoding::EightBit);
}

QString IsoDateTimeText(const QDateTime& when)
{
    // offsetFromUtc() is in seconds: 19800 gives 330 minutes, written "+05:30", and -3600 gives
    // "-01:00".
    const int offset = when.offsetFromUtc() / 60;
    const int minutes = offset < 0 ? -offset : offset;
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QLatin1Char(offset < 0 ? '-' : '+') + TwoDigits(minutes / 60) + QLatin1Char(':') +
           TwoDigits(minutes % 60);
}

QByteArray IsoLogLineBytes(const QDateTime& when, const QString& value)
{
    return LogFileLine(IsoDateTimeText(when) + QLatin1Char(',') + value, LogEncoding::Utf8);
}

QString AppendWholeLine(QFile& file, const QByteArray& line)
{
    const qint64 before = file.pos();
    if (file.write(line) == line.size() && file.flush())
        return QString();
    // A short write that sets no error, and an empty or "Unknown error" text, are both reported as
    // a full disk.
    QString error = file.error() == QFileDevice::NoError ? QStringLiteral("the disk is full")
                                                         : file.errorString();
    if (error.isEmpty() || error == QLatin1String("Unknown error"))
        error = QStringLiteral("the disk is full");
    // The error state is cleared before the file is cut back to its length before the write. The
    // position returns there only if the cut succeeded.
    file.unsetError();
    if (file.resize(before))
        file.seek(before);
    return error;
}
