#include "LogLines.h"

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
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + locale.toString(time, LogTimeFormat(locale));
    const bool oneByteEach =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!oneByteEach && locale != QLocale::c())
        return LogDateTimeText(when, QLocale::c());
    return text;
}

QByteArray LogLineBytes(const QDateTime& when, const QLocale& locale, const QString& value)
{
    // The value goes in as the bytes the instrument sent.
    return (LogDateTimeText(when, locale) + QLatin1Char(',') + value).toLatin1() + "\r\n";
}

QString AppendWholeLine(QFile& file, const QByteArray& line)
{
    const qint64 before = file.pos();
    if (file.write(line) == line.size() && file.flush())
        return QString();
    QString error = file.error() == QFileDevice::NoError ? QStringLiteral("the disk is full")
                                                         : file.errorString();
    if (error.isEmpty() || error == QLatin1String("Unknown error"))
        error = QStringLiteral("the disk is full");
    file.unsetError();
    if (file.resize(before))
        file.seek(before);
    return error;
}
