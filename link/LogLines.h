// Link: the lines of a measurement log file, as the Log page and the command
// line write them: the date and time, a comma, the value as received, CR LF;
// each line in the file whole or not at all.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

class QFile;

// The date and time of a log line: the locale's short date, a blank and its
// long time (without time zone); the time is left out at exactly midnight. A
// locale without regional settings (the "C" locale) gives dd/MM/yyyy
// HH:mm:ss. The log is 8-bit text: a locale whose text holds a character
// beyond one byte gives that numeric form too, which readers of the file also
// take.
QString LogDateTimeText(const QDateTime& when, const QLocale& locale);
// The date and the time formats of those lines, for readers of the file.
QString LogDateFormat(const QLocale& locale);
QString LogTimeFormat(const QLocale& locale);

// How a log file's text becomes bytes: the default log is 8-bit text, one
// byte a character (Latin-1), like the serial line; the "CSV with ISO 8601
// time" log, for other programs, is UTF-8 (header included).
enum class LogEncoding { EightBit, Utf8 };

// A line of a log file (a reading or the header) in Encoding, CR LF after it.
QByteArray LogFileLine(const QString& text, LogEncoding encoding);

// The header line of a log (without its line end), naming the two columns:
// "Time,Value in Kelvin (QZ7732 1.30/4711; input A; sensor Pt100)". Each
// part is one line with no comma; an empty part is "unknown".
QString LogHeaderText(const QString& instrument, const QString& input, const QString& sensor,
                      const QString& units);

// One line of the log file, 8-bit text: date and time, ",", Value, CR LF.
QByteArray LogLineBytes(const QDateTime& when, const QLocale& locale, const QString& value);

// The ISO 8601 form of a log line's date and time: local time with its
// offset from UTC, "2013-11-06T14:23:05+01:00".
QString IsoDateTimeText(const QDateTime& when);
// One line of the ISO 8601 log, UTF-8: that time, ",", Value, CR LF.
QByteArray IsoLogLineBytes(const QDateTime& when, const QString& value);

// Appends Line to File (open unbuffered for writing) in one write. Returns an
// empty text when it is in the file; otherwise what a failed write left of it
// is cut off again, so the next line starts clean, and the reason is returned
// ("the disk is full" when the system gives none).
QString AppendWholeLine(QFile& file, const QByteArray& line);
