/*
 * Builds the program's help text. The whole description joins three fixed parts with the help
 * lines of the table, probe and memory command groups. One command's help is cut out of that same
 * listing. Cutting depends on the listing's layout: an entry line starts with two blanks and the
 * command name, its follow-on lines start with four or more blanks, and description text starts
 * after a 29-character margin. entriesOf finds the command's entries, usageOf takes the first
 * column of each, and optionsFor keeps only the option lines that apply to it.
 */
#include "CliHelp.h"

#include "CliOutput.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// First part of cliDescription. It ends with a newline, so the listing's leading empty line leaves
// a blank line before "Commands:".
const char* const kIntro = "Drives a QZ7731 or QZ7732 precision thermometer from the command "
                           "line.\n\"morvane-cli help COMMAND\" or \"morvane-cli COMMAND --help\" "
                           "shows one command's help.\n";

// entriesOf and usageOf parse this text. Each entry line starts with exactly two blanks and then
// its command word. Usage lines that carry on start with four blanks. Description-only lines start
// with 29 blanks. A new entry that breaks this layout would be split or cut wrongly in per-command
// help. The text ends with a newline, so the first group's entry starts on a line of its own.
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
  calibrate --points LIST [--bath-port B] [--window S] [--pairs N]
    [--reference A|B] [--reference-cvd R0,A,B,C]
    [--reference-its90 RTPW,SUBRANGE,COEFFS] [--run FILE]
    [--end-point T] [--tolerance K] [--point-limit MIN] [--sd-limit MK]
    [--drift-limit MK] [--budget-file FILE] [--cert-u MK] [--cert-k K]
    [--drift MK] [--uniformity MK] [--self-heating MK]
    [--reference-function MK] [--resolution-step OHM]
    [--probe-fit cvd|its90:SUBRANGE] [--probe-rtpw OHMS]
                             Runs the calibration plan unattended, as the
                             Calibration window's run of all points: for
                             each set point of LIST (Celsius, in order; one
                             given twice is run twice and kept as two) the
                             bath controller on port B (the stored one when
                             not given) is set, the run waits until the
                             bath is within K (0.5) of it and the readings
                             are stable over S seconds (300; sd MK 10,
                             drift MK/min 10), records N pairs (10) and
                             goes on. A point not recorded within MIN
                             minutes (30) is left unrecorded with the
                             reason. The reference is on channel A or B
                             (the stored Calibration set-up's, else A),
                             with coefficients R0,A,B,C (else the stored
                             set-up's, else the nominal curve), or a
                             standard thermometer by its ITS-90
                             certificate: Rtpw, the sub-range (such as
                             water-zinc) and its coefficients (else the
                             stored set-up's certificate when it
                             describes the reference by one). Every
                             reading goes to FILE (a new file; "Cal
                             YYYYMMDDhhmmss.csv" when not given) as the
                             window writes it. Progress on stderr. At the
                             end the bath is set to T when given, and the
                             run file, the fit (what was fitted, the
                             coefficients, the range, the degrees of
                             freedom) and each point with its residual go
                             to stdout; with --json one object, a point not
                             recorded with null values, the flag "not
                             recorded" and its reason. A plan outside the
                             controller's limits, or a bad number, is
                             refused before anything is sent (status 2).
                             Ctrl+C or SIGTERM stops at once: the bath is
                             left where it is, the instrument's units and
                             input are put back. Status 7 when a point was
                             left unrecorded or no fit could be made.
                             Each point has an uncertainty budget (GUM):
                             the Type A of both channels' means, the
                             bath's stability over the recording, the
                             resolution, and what is entered: the
                             certificate's U (MK) and its k, half-widths
                             (MK) of the reference's drift, the bath's
                             uniformity and the self-heating, the ITS-90
                             reference function's standard uncertainty,
                             and one step of the ohms reading (OHM; else
                             the resolution's). They come from the
                             options, else FILE's "name = value" lines
                             (the options' names, such as cert-u = 1.5;
                             "#" comments), else the stored Calibration
                             budget. The probe is fitted by CVD or, for a
                             standard thermometer, by the ITS-90 deviation
                             function of SUBRANGE (its Rtpw OHMS, else
                             from a point at 0.01 °C). The output adds
                             each point's U (k = 2), the curve's U over
                             its range and the conformity to a tolerance
                             class; --json each point's "U_mk", "u_mk",
                             "k", "effective_dof" and "budget", and
                             "budget_inputs", "curve", "conformity" and
                             the fit's kind.
  help [COMMAND]             This help, or the help of COMMAND.
)";

// Last part of cliDescription. It is decoded as UTF-8 there because the JSON example holds a
// degree sign. It starts with a newline, which gives a blank line after the last command entry.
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
or a standard output that cannot be written, and a calibration plan or
set-up that is refused); 3 the port cannot be opened (or none is chosen),
or a calibration run's bath controller port cannot be opened, goes or stops
answering; 4 the instrument did not answer; 5 the instrument refused a
command; 6 another instrument answers on a log's port that came back; 7 a
calibration run left a point unrecorded (it never became stable in time) or
made no fit; 130 (Ctrl+C) and 143 (SIGTERM) a measure, read, send or
calibration stopped short. "LO" (local control) is always sent last when anything was
sent.)";

// Every command's lines of the Commands part, in order.
QString commandsText()
{
    // The groups' help strings are parsed together with kCommands by entriesOf, so each must keep
    // the same two-blank, four-blank and 29-column layout.
    return QString::fromLatin1(kCommands) + QString::fromLatin1(tableGroup().help) +
           QString::fromLatin1(probeGroup().help) + QString::fromLatin1(memoryGroup().help);
}

// The lines of Text that begin an entry ("  name ...", two blanks, then the
// usage) belong with those after them up to the next entry.
QStringList entriesOf(const QString& command)
{
    // Each entry collects its first line plus the lines that carry it on. A command with several
    // entry lines, such as "coef read" and "coef send", yields several entries.
    QStringList entries;
    // Whether the current line belongs to an entry of Command.
    bool mine = false;
    for (const QString& line : commandsText().split(QLatin1Char('\n'))) {
        // An entry begins with exactly two blanks and then a non-blank character. The size check
        // keeps at(2) within the line.
        const bool starts = line.startsWith(QLatin1String("  ")) && line.size() > 2 &&
                            line.at(2) != QLatin1Char(' ');
        // The entry's name is its first word, so "  set units ohms|mv|C|K|F ..." gives "set", and
        // every "set ..." entry belongs to command "set".
        if (starts)
            mine = line.mid(2).section(QLatin1Char(' '), 0, 0) == command;
        else if (!line.startsWith(QLatin1String("    ")))
            mine = false;
        // mine turns true only on a starting line, which appends first. So entries is never empty
        // when a follow-on line is added to last().
        if (mine && starts)
            entries << line;
        else if (mine)
            entries.last() += QLatin1Char('\n') + line;
    }
    // This is empty when no entry names Command, and cliCommandHelp then returns an empty string.
    return entries;
}

// The usage of an entry: its first column ("measure [-n N] [--interval S]"),
// the lines that go on with it included.
QString usageOf(const QString& entry)
{
    // Two or more blanks separate the usage column from the description, while usage words are
    // separated by single blanks.
    static const QRegularExpression columnGap(QStringLiteral("\\s{2,}"));
    QString usage;
    // The first line always adds to usage, because it begins with a non-blank after two blanks.
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        // A line that is blank for its first 29 characters is description only, so the usage stops
        // there. With "  measure [-n N] [--interval S]" followed by "
        // N readings ...", the usage is "measure [-n N] [--interval S]".
        if (!usage.isEmpty() && line.left(29).trimmed().isEmpty())
            break;
        // Each line is trimmed and cut at its first wide gap. Follow-on usage lines are joined
        // with one blank. "  ports [--probe] [PORT...]  List the serial ports; ..." gives "ports
        // [--probe] [PORT...]", and calibrate's "    [--reference A|B] ..." lines are appended to
        // its first line.
        usage += (usage.isEmpty() ? QString() : QStringLiteral(" ")) +
                 line.trimmed().section(columnGap, 0, 0);
    }
    return usage;
}

// The option lines that apply to Command: those whose text is not for named
// commands ("measure, log: ..."), and those naming it.
QString optionsFor(const QString& command, const QString& optionsText)
{
    // This matches an option line whose description, after the first gap of two or more blanks,
    // begins with lowercase command names and ": ". For "measure, log: ...", capture 1 is
    // "measure, log", which splits into "measure" and "log".
    static const QRegularExpression forCommands(QStringLiteral("^  -.*?\\s{2,}([a-z, ]+): "));
    QString out;
    bool keep = false;
    for (const QString& line : optionsText.split(QLatin1Char('\n'))) {
        // An option line decides keep for itself and for the indented lines that follow it. An
        // option that names no commands applies to every command.
        if (line.startsWith(QLatin1String("  -"))) {
            const QRegularExpressionMatch m = forCommands.match(line);
            keep = !m.hasMatch() || m.captured(1).split(QStringLiteral(", ")).contains(command);
        } else if (!line.startsWith(QLatin1String("    "))) {
            keep = true; // the heading
        }
        // Follow-on lines of an option inherit its decision.
        if (keep)
            out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace

QString cliDescription()
{
    // The fixed parts are joined with no separators of their own. The newlines at the ends and
    // starts of the parts give the blank lines between them.
    return QString::fromLatin1(kIntro) + commandsText() + QString::fromUtf8(kTrailer);
}

QString cliCommandHelp(const QString& command, const QString& optionsText)
{
    // An unknown command yields no entries, and the caller gets an empty string so it can say so
    // itself.
    const QStringList entries = entriesOf(command);
    if (entries.isEmpty())
        return QString();
    QString text;
    // The first usage line gets "Usage: ". Later ones get seven blanks, the width of "Usage: ", so
    // they line up. For "coef" the two lines are "Usage: morvane-cli [options] coef read [FILE]"
    // and "       morvane-cli [options] coef send FILE".
    for (const QString& entry : entries)
        text += (text.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                QStringLiteral("morvane-cli [options] ") + usageOf(entry) + QLatin1Char('\n');
    text += QStringLiteral("\n");
    // After the usage lines and a blank line, each entry is repeated in full, with its
    // description.
    for (const QString& entry : entries)
        text += entry + QLatin1Char('\n');
    // The kept options are trimmed so the blank lines around them do not pile up. The help ends
    // with a pointer to the whole help.
    return text + QLatin1Char('\n') + optionsFor(command, optionsText).trimmed() +
           QStringLiteral("\n\n\"morvane-cli --help\" tells the port, the times, JSON and the "
                          "exit statuses.");
}
