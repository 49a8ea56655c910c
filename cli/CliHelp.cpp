#include "CliHelp.h"

#include "CliOutput.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const char* const kIntro = "Drives a QZ7731 or QZ7732 precision thermometer from the command "
                           "line.\n\"morvane-cli help COMMAND\" or \"morvane-cli COMMAND --help\" "
                           "shows one command's help.\n";

const char* const kCommands = R"(
Commands:
  ports [--probe] [PORT...]  List the serial ports; --probe asks each (and
                             each PORT named) for "ID" and prints the model,
                             firmware and serial number of those that answer.
  id                         The instrument's model, firmware and serial.
  settings                   The measurement settings ("SU") as named values.
  measure [-n N] [--interval S]
                             N readings (1; 0: until Ctrl+C), S seconds
                             apart, start to start (1, up to a day), one a
                             line: the time, a comma, the value. A reading
                             that takes longer than S is said once, and the
                             next starts at once. Ctrl+C before N readings
                             ends with status 130.
  raw COMMAND                Sends COMMAND, prints the reply as received.
  log FILE [--interval S] [--duration D] [--header] [--iso]
                             Appends a reading every S seconds (10, up to a
                             day) to FILE ("-": the standard output) in the
                             Log page's format, for D seconds (up to 366
                             days) or until Ctrl+C. An existing FILE is
                             never overwritten. --header first writes the
                             header line to a new or empty FILE; --iso
                             writes ISO 8601 times, UTF-8. Both default to
                             the panel's stored choices ("Save log header",
                             "CSV with ISO 8601 time"); --no-header and
                             --no-iso turn them off. Progress on stderr
                             when it is a terminal. A log that lost a line
                             or got no reading fails. A port that closes
                             is tried again every 3 s; the log goes on with
                             the same instrument, and another instrument on
                             it ends the log (status 6).
  coef read [FILE]           The four coefficients A, B, C, Rt0, one a line,
                             or into FILE in the panel's coefficient format.
  coef send FILE             Uploads the four coefficients of FILE (the
                             panel's format) in nine lines, about 25 s;
                             progress on stderr. Ctrl+C stops it once the
                             instrument has answered a value line.
  set input A|B|A-B          Sets the input channel, prints the settings.
  set units ohms|mv|C|K|F    Sets the units, prints the settings.
  set sensor PRT|R|S|B|J|T|E|K|N
                             Sets the sensor of the channel in use.
  set resolution LO|HI       Sets the resolution.
  set coefficients OFF|A|B|AB
                             Sets the channels the coefficients apply to.
  set corrections OFF|A|B|AB
                             Sets the channels the correction table applies
                             to.
  help [COMMAND]             This help, or the help of COMMAND.
)";

const char* const kTrailer = R"(
Times are local time with the offset from UTC, to the second, the form of
the panel's ISO 8601 log: 2013-11-06T14:23:05+01:00.

The port and its line settings are the panel's stored ones (section "Comms"),
at 38400 baud; --port takes another port for this run. With no port chosen,
"morvane-cli ports --probe" lists the ports where an instrument answers.

--json prints one JSON object; numbers the instrument gave are JSON numbers.
measure and log print one object a reading (JSON Lines), flushed each, with
the unit as the panel shows it, such as
  {"time":"2013-11-06T14:23:05+01:00","unit":"°C","value":22.703}
A failure also ends stderr with one object, {"error":"...","status":4}.

Exit status: 0 done; 2 usage (also a file that cannot be read or written,
or a standard output that cannot be written); 3 the port cannot be opened
(or none is chosen); 4 the instrument did not answer; 5 the instrument
refused a command; 6 another instrument answers on a log's port that came
back; 130 (Ctrl+C) and 143 (SIGTERM) a measure, read or send
stopped short. "LO" (local control) is always sent last when anything was
sent.)";

// Every command's lines of the Commands part, in order.
QString commandsText()
{
    return QString::fromLatin1(kCommands) + QString::fromLatin1(tableGroup().help) +
           QString::fromLatin1(probeGroup().help) + QString::fromLatin1(memoryGroup().help);
}

// The lines of Text that begin an entry ("  name ...", two blanks, then the
// usage) belong with those after them up to the next entry.
QStringList entriesOf(const QString& command)
{
    QStringList entries;
    bool mine = false;
    for (const QString& line : commandsText().split(QLatin1Char('\n'))) {
        const bool starts = line.startsWith(QLatin1String("  ")) && line.size() > 2 &&
                            line.at(2) != QLatin1Char(' ');
        if (starts)
            mine = line.mid(2).section(QLatin1Char(' '), 0, 0) == command;
        else if (!line.startsWith(QLatin1String("    ")))
            mine = false;
        if (mine && starts)
            entries << line;
        else if (mine)
            entries.last() += QLatin1Char('\n') + line;
    }
    return entries;
}

// The usage of an entry: its first column ("measure [-n N] [--interval S]"),
// the lines that go on with it included.
QString usageOf(const QString& entry)
{
    static const QRegularExpression columnGap(QStringLiteral("\\s{2,}"));
    QString usage;
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (!usage.isEmpty() && line.left(29).trimmed().isEmpty())
            break;
        usage += (usage.isEmpty() ? QString() : QStringLiteral(" ")) +
                 line.trimmed().section(columnGap, 0, 0);
    }
    return usage;
}

// The option lines that apply to Command: those whose text is not for named
// commands ("measure, log: ..."), and those naming it.
QString optionsFor(const QString& command, const QString& optionsText)
{
    static const QRegularExpression forCommands(QStringLiteral("^  -.*?\\s{2,}([a-z, ]+): "));
    QString out;
    bool keep = false;
    for (const QString& line : optionsText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  -"))) {
            const QRegularExpressionMatch m = forCommands.match(line);
            keep = !m.hasMatch() || m.captured(1).split(QStringLiteral(", ")).contains(command);
        } else if (!line.startsWith(QLatin1String("    "))) {
            keep = true; // the heading
        }
        if (keep)
            out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace

QString cliDescription()
{
    return QString::fromLatin1(kIntro) + commandsText() + QString::fromUtf8(kTrailer);
}

QString cliCommandHelp(const QString& command, const QString& optionsText)
{
    const QStringList entries = entriesOf(command);
    if (entries.isEmpty())
        return QString();
    QString text;
    for (const QString& entry : entries)
        text += (text.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                QStringLiteral("morvane-cli [options] ") + usageOf(entry) + QLatin1Char('\n');
    text += QStringLiteral("\n");
    for (const QString& entry : entries)
        text += entry + QLatin1Char('\n');
    return text + QLatin1Char('\n') + optionsFor(command, optionsText).trimmed() +
           QStringLiteral("\n\n\"morvane-cli --help\" tells the port, the times, JSON and the "
                          "exit statuses.");
}
