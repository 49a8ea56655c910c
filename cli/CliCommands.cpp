/*
 * Parses the command line, checks every argument before a serial port opens, and runs the chosen
 * command. runCli installs the interrupt handling and builds the option set. runSaid maps file
 * errors and undecodable replies to CliFailure statuses. runArguments handles help, the version,
 * the settings-file override and "ports". onInstrument validates each remaining command, opens one
 * InstrumentSession and runs the command on it. Every failure travels as a CliFailure up to
 * runCli, which writes its text on stderr and returns its status.
 */
#include "CliCommands.h"

#include "CliCalibrate.h"
#include "CliHelp.h"
#include "CliOutput.h"
#include "CliReadings.h"
#include "CoefficientRead.h"
#include "Coefficients.h"
#include "Errors.h"
#include "InstrumentSession.h"
#include "InstrumentSettings.h"
#include "InstrumentState.h"
#include "IntegerText.h"
#include "PanelFiles.h"
#include "PortProbe.h"
#include "Registry.h"
#include "SerialPortNG.h"
#include "TextUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// The parser and its options live together because isSet() and value() are later asked with these
// same option objects. The constructor registers all of them, calibrate's options included.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Use serial port <port> instead of the stored one."),
                            QStringLiteral("port")};
    QCommandLineOption settings{
        QStringLiteral("settings"),
        QStringLiteral("Read the stored settings from <file> (an INI file), as the panel's "
                       "--settings."),
        QStringLiteral("file")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print the result as JSON: one object, or one a "
                                           "reading (measure, log).")};
    QCommandLineOption probe{QStringLiteral("probe"),
                             QStringLiteral("ports: ask each port for \"ID\".")};
    // The default "1" means value() gives "1" when -n is not given, so measure takes a single
    // reading.
    QCommandLineOption count{QStringList{QStringLiteral("n"), QStringLiteral("count")},
                             QStringLiteral("measure: take <n> readings (0: until Ctrl+C)."),
                             QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("measure, log: seconds between readings."),
                                QStringLiteral("s")};
    QCommandLineOption duration{
        QStringLiteral("duration"),
        QStringLiteral("log: seconds to log (until Ctrl+C when not given)."), QStringLiteral("d")};
    QCommandLineOption header{QStringLiteral("header"),
                              QStringLiteral("log: a header line first in a new or empty file.")};
    QCommandLineOption noHeader{QStringLiteral("no-header"),
                                QStringLiteral("log: no header line.")};
    QCommandLineOption iso{QStringLiteral("iso"),
                           QStringLiteral("log: ISO 8601 times, UTF-8 (CSV for other programs).")};
    QCommandLineOption noIso{QStringLiteral("no-iso"),
                             QStringLiteral("log: the Log page's default format.")};

    Options()
    {
        parser.setApplicationDescription(cliDescription());
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions(
            {port, settings, json, probe, count, interval, duration, header, noHeader, iso, noIso});
        parser.addOptions(calibrateOptions());
        parser.addPositionalArgument(QStringLiteral("command"),
                                     QStringLiteral("What to do (see Commands)."));
    }
};

// The longest --interval and --duration, in seconds: a day, 366 days.
constexpr double kMaxIntervalSeconds = 86400;
// 366 × 86400 = 31,622,400 seconds.
constexpr double kMaxDurationSeconds = 366 * 86400.0;

// The seconds of the option as whole milliseconds (Fallback seconds when it is
// not given): a number above 0 and at most Max, else a usage failure.
qint64 secondsOption(const Options& o, const QCommandLineOption& option, double fallback,
                     double max)
{
    // Fallback and Max are in seconds; for example, a fallback of 10 gives 10000 ms.
    if (!o.parser.isSet(option))
        return qRound64(fallback * 1000);
    const QString text = o.parser.value(option);
    // Text that is not a number becomes 0 and fails the range test below. The negated test also
    // rejects a NaN. For example, "--interval 0.5" gives 500 ms, while "--interval 90000" is more
    // than a day and fails.
    const double value = IsNumber(text) ? ParseReal(text) : 0;
    if (!(value > 0 && value <= max))
        throw cliUsage(QStringLiteral("--%1 needs a positive number of seconds up to %2, "
                                      "not \"%3\".")
                           .arg(option.names().constLast())
                           .arg(max, 0, 'f', 0)
                           .arg(text));
    return qRound64(value * 1000);
}

// The count of "measure": a whole number from 0 (until Ctrl+C), else a usage
// failure.
qint64 countOption(const Options& o)
{
    const QString text = o.parser.value(o.count);
    int32_t value = 0;
    // Stored integer syntax, with negatives refused; 0 stays allowed because measure treats it as
    // "until Ctrl+C".
    if (!ParseIntegerText(text, value, IntegerSyntax::Stored) || value < 0)
        throw cliUsage(
            QStringLiteral("-n needs a whole number from 0 (0: until Ctrl+C), not \"%1\".")
                .arg(text));
    return value;
}

// A log choice: On or Off when given (not both), else the panel's stored
// choice Name of section "Log" (off when the settings cannot be read).
bool logChoice(const Options& o, const QCommandLineOption& on, const QCommandLineOption& off,
               const char* name)
{
    // Giving both switches is a usage failure, and either one alone decides. Otherwise the stored
    // Log value is read with a default of 0 (off), so an absent key means off.
    if (o.parser.isSet(on) && o.parser.isSet(off))
        throw cliUsage(QStringLiteral("Give --%1 or --%2, not both.")
                           .arg(on.names().constFirst(), off.names().constFirst()));
    if (o.parser.isSet(on) || o.parser.isSet(off))
        return o.parser.isSet(on);
    try {
        const Registry registry;
        return registry.readInteger(QStringLiteral("Log"), QString::fromLatin1(name), 0) != 0;
    } catch (const RegistryError&) {
        return false;
    }
}

// What "measure" or "log" was asked for; usage failures before the port
// opens.
ReadingRequest readingRequest(const Options& o, bool log)
{
    // measure takes the count and an interval defaulting to 1 s. log takes an interval defaulting
    // to 10 s and a duration of -1 (until Ctrl+C) when --duration is absent. secondsOption's
    // fallback of 0 is never used for the duration, because it is called only when the option is
    // set.
    ReadingRequest r;
    r.json = o.parser.isSet(o.json);
    if (!log) {
        r.count = countOption(o);
        r.intervalMs = secondsOption(o, o.interval, 1, kMaxIntervalSeconds);
        return r;
    }
    r.intervalMs = secondsOption(o, o.interval, 10, kMaxIntervalSeconds);
    r.durationMs =
        o.parser.isSet(o.duration) ? secondsOption(o, o.duration, 0, kMaxDurationSeconds) : -1;
    r.header = logChoice(o, o.header, o.noHeader, "SaveHeader");
    r.iso = logChoice(o, o.iso, o.noIso, "IsoTime");
    return r;
}

QJsonObject idObject(const InstrumentId& id)
{
    // The model is given by name, or as its numeric code when ModelName has no name for it.
    return {{QStringLiteral("model"),
             ModelName(id.model).isEmpty() ? QString::number(id.model) : ModelName(id.model)},
            {QStringLiteral("firmware"), id.firmware},
            {QStringLiteral("serial"), id.serial}};
}

QString idLine(const InstrumentId& id)
{
    // Reusing idObject keeps the model text in the text line the same as in the JSON.
    const QJsonObject o = idObject(id);
    return QStringLiteral("model %1, firmware %2, serial %3")
        .arg(o.value(QStringLiteral("model")).toString(), id.firmware, id.serial);
}

int ports(const Options& o)
{
    QStringList list;
    // Without --probe, the system's ports are printed, then the ports named on the command line,
    // with nothing opened.
    TSerialPortNG::FillPortList(list);
    const QStringList named = o.parser.positionalArguments().mid(1);
    if (!o.parser.isSet(o.probe)) {
        for (const QString& port : list + named)
            cliOut(port);
        return CliDone;
    }
    // With --probe, a named port already in the system list is not added again.
    for (const QString& port : named)
        if (!list.contains(port))
            list.append(port);
    // A port that does not open or answer holds no instrument: it is not
    // listed.
    PortProbe probe;
    // Each port that answers is printed as soon as the probe finds it. runLocally is given
    // cliInterrupted as its stop check.
    QObject::connect(&probe, &PortProbe::found, &probe,
                     [](const QString& port, const InstrumentId& id) {
                         cliOut(port + QStringLiteral(": ") + idLine(id));
                     });
    probe.runLocally(list, [] { return cliInterrupted(); });
    // An interrupt still ends with a failure status, even though the ports found so far have
    // already been printed.
    if (cliInterrupted())
        throw cliInterruptFailure(QStringLiteral("Probing stopped by %1.").arg(cliInterruptName()));
    return CliDone;
}

void printSettings(const Options& o, const InstrumentState& state)
{
    // In JSON, the setting names become keys; QJsonObject::insert replaces, so a repeated name
    // keeps its last value.
    const auto values = SetupValues(state);
    if (o.parser.isSet(o.json)) {
        QJsonObject object;
        for (const auto& value : values)
            object.insert(value.first, value.second);
        cliOutJson(object);
        return;
    }
    for (const auto& value : values)
        cliOut(value.first + QLatin1Char('=') + value.second);
}

// The command that sets What to Value, as the Main page sends it.
QString setCommand(const QString& what, const QString& value)
{
    // Values are matched case-insensitively through toUpper, while What is compared exactly. For
    // example, "units k" gives index 1 and so UnitsCommand(2, false).
    const QString v = value.toUpper();
    if (what == QLatin1String("input")) {
        for (int code = 0; code <= 2; ++code)
            if (v == InputName(code))
                return InputCommand(code);
    }
    if (what == QLatin1String("units")) {
        if (v == QLatin1String("OHMS") || v == QLatin1String("OH"))
            return UnitsCommand(0, false);
        if (v == QLatin1String("MV") || v == QLatin1String("UV"))
            return UnitsCommand(0, true);
        const int index = int(
            QStringList{QStringLiteral("C"), QStringLiteral("K"), QStringLiteral("F")}.indexOf(v));
        if (index >= 0)
            return UnitsCommand(index + 1, false);
    }
    if (what == QLatin1String("sensor")) {
        if (v == QLatin1String("PRT") || v == QLatin1String("PT100"))
            return SensorCommand(0);
        for (int code = 1; code <= 8; ++code)
            if (v == SensorName(code).toUpper())
                return SensorCommand(code);
    }
    if (what == QLatin1String("resolution") &&
        (v == QLatin1String("LO") || v == QLatin1String("HI")))
        return v == QLatin1String("LO") ? QStringLiteral("LR") : QStringLiteral("HR");
    const QStringList modes = {QStringLiteral("OFF"), QStringLiteral("A"), QStringLiteral("B"),
                               QStringLiteral("AB")};
    // A value such as "A" sets only coefficients or corrections. Any other pairing, or an
    // unmatched value for input, units or sensor, falls through to the usage failure.
    if (modes.contains(v)) {
        if (what == QLatin1String("coefficients"))
            return ModeCommand("CM ", int(modes.indexOf(v)));
        if (what == QLatin1String("corrections"))
            return ModeCommand("CO ", int(modes.indexOf(v)));
    }
    throw cliUsage(QStringLiteral("Cannot set \"%1\" to \"%2\".").arg(what, value));
}

// The values of a coefficient file that can go out: read whole, each line a
// number the instrument holds, and sent as checked (without the blanks around
// it). A file that cannot be read, or a value the instrument would refuse,
// sends nothing.
QStringList coefficientValues(const QString& fileName)
{
    // A FileError becomes a usage failure saying nothing was sent. onInstrument calls this before
    // the port opens as a check, and coefficients calls it again to get the values.
    try {
        return ReadCoefficientValues(fileName);
    } catch (const FileError& e) {
        throw CliFailure(
            CliUsage,
            QStringLiteral("Cannot send \"%1\": %2 Nothing was sent.").arg(fileName, e.text()));
    }
}

int coefficients(const Options& o, InstrumentSession& session, const QStringList& args)
{
    // The notice lives only in the inner block, so it covers just the uploadCoefficients call.
    // Each progress line goes to stderr.
    if (args.at(1) == QLatin1String("send")) {
        const QStringList texts = coefficientValues(args.at(2));
        {
            const CliInterruptNotice notice(
                "\nStopping once the instrument has answered the value line in flight (a few "
                "seconds), so that it awaits no value.\n");
            session.uploadCoefficients(texts, [](const QString& line) { cliErr(line); });
        }
        cliErr(QStringLiteral("Upload ended: 9 of 9 lines sent."));
        return CliDone;
    }
    // Each End of the strict read maps to an exit status: NotSent and PortClosed to CliPortFailed,
    // NoAnswer to CliNoAnswer, Refused and NotNumber to CliRefused.
    CoefficientRead read(session.instrument(), ReplyNumbers::Strict);
    switch (read.run()) {
    case CoefficientRead::End::Done:
        break;
    case CoefficientRead::End::NotSent:
    case CoefficientRead::End::PortClosed:
        throw CliFailure(CliPortFailed, read.endText());
    case CoefficientRead::End::NoAnswer:
        throw CliFailure(CliNoAnswer, read.endText());
    case CoefficientRead::End::Refused:
    case CoefficientRead::End::NotNumber:
        throw CliFailure(CliRefused, read.endText());
    }
    const QStringList texts = read.texts();
    // With a file argument (checked before the port opened) the values are written there.
    // Otherwise they are printed as JSON, with the first four named A, B, C and Rt0, or printed
    // one per line.
    if (args.size() > 2) {
        WriteTextLines(args.at(2), texts);
    } else if (o.parser.isSet(o.json)) {
        cliOutJson({{QStringLiteral("A"), jsonNumber(texts[0])},
                    {QStringLiteral("B"), jsonNumber(texts[1])},
                    {QStringLiteral("C"), jsonNumber(texts[2])},
                    {QStringLiteral("Rt0"), jsonNumber(texts[3])}});
    } else {
        for (const QString& text : texts)
            cliOut(text);
    }
    return CliDone;
}

// A command for "raw": one line of 8-bit text, as the instrument takes it.
void checkRawCommand(const QString& command)
{
    // Each character must fit in 8 bits and must not be CR or LF. For example, "é" (U+00E9)
    // passes, while "€" (U+20AC) fails.
    for (const QChar c : command) {
        if (c.unicode() > 0xFF)
            throw cliUsage(QStringLiteral("Cannot send \"%1\": \"%2\" is not 8-bit text.")
                               .arg(command, QString(c)));
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            throw cliUsage(
                QStringLiteral("Cannot send \"%1\": a command is one line.").arg(command));
    }
}

int onInstrument(const Options& o, const QStringList& args)
{
    const QString& command = args.at(0);
    // n counts the arguments after the command; for example, "set units C" has three positional
    // arguments, which is n + 1 for n = 2.
    const auto needArgs = [&](int n) {
        if (args.size() != n + 1)
            throw cliUsage(QStringLiteral("\"%1\" takes %2 argument(s).").arg(command).arg(n));
    };
    // Arguments are checked before the port opens.
    const CliGroup* group = nullptr;
    // The table, probe and memory groups are matched by name, and a matched group checks its own
    // arguments before the port opens.
    for (const CliGroup* g : {&tableGroup(), &probeGroup(), &memoryGroup()})
        if (command == QLatin1String(g->name))
            group = g;
    QString setting;
    ReadingRequest readings;
    CalibrateRequest calibration;
    if (command == QLatin1String("set")) {
        needArgs(2);
        setting = setCommand(args.at(1), args.at(2));
    } else if (command == QLatin1String("raw")) {
        needArgs(1);
        checkRawCommand(args.at(1));
    } else if (command == QLatin1String("log")) {
        needArgs(1);
        readings = readingRequest(o, true);
    } else if (command == QLatin1String("measure")) {
        needArgs(0);
        readings = readingRequest(o, false);
    } else if (group) {
        group->check(args);
    } else if (command == QLatin1String("calibrate")) {
        calibration = calibrateRequest(o.parser, args);
    } else if (command == QLatin1String("coef")) {
        const QString what = args.value(1);
        // Accepted forms: "coef read", "coef read FILE" and "coef send FILE". A send file is read
        // now, so a bad file fails before any port opens.
        if (!(what == QLatin1String("read") && args.size() <= 3) &&
            !(what == QLatin1String("send") && args.size() == 3))
            throw cliUsage(QStringLiteral("Use \"coef read [FILE]\" or \"coef send FILE\"."));
        if (what == QLatin1String("send"))
            coefficientValues(args.at(2));
        else if (args.size() == 3)
            checkOutputFile(args.at(2), QStringLiteral("Nothing was read."));
    } else if (command == QLatin1String("id") || command == QLatin1String("settings")) {
        needArgs(0);
    } else {
        throw cliUsage(QStringLiteral("Unknown command \"%1\".").arg(command));
    }

    // The session is opened only after every check above has passed, on the port given by --port.
    InstrumentSession session;
    session.open(o.parser.value(o.port));
    if (command == QLatin1String("measure"))
        return measureReadings(session, readings);
    if (command == QLatin1String("log"))
        return logReadings(session, readings, args.at(1));
    if (group)
        return group->run(CliContext{o.parser.isSet(o.json)}, session, args);
    if (command == QLatin1String("calibrate"))
        return runCalibration(session, calibration);
    if (command == QLatin1String("id")) {
        const InstrumentId id = DecodeIdReply(session.exchange(QStringLiteral("ID")));
        o.parser.isSet(o.json) ? cliOutJson(idObject(id)) : cliOut(idLine(id));
    } else if (command == QLatin1String("settings")) {
        printSettings(o, readState(session));
    } else if (command == QLatin1String("coef")) {
        return coefficients(o, session, args);
    } else if (command == QLatin1String("raw")) {
        // A CliDone status marks "no refusal". A refusal is held so the reply can still be printed
        // and is rethrown afterwards, while any other failure propagates at once.
        CliFailure refused(CliDone, QString());
        try {
            session.exchange(args.at(1));
        } catch (const CliFailure& e) {
            if (e.status() != CliRefused)
                throw;
            refused = e;
        }
        const QString reply = QString::fromLatin1(session.lastReply());
        if (o.parser.isSet(o.json)) {
            // The reply's status too, a number when it is one.
            const QString status = reply.section(QLatin1Char(','), 0, 0);
            int32_t code = 0;
            cliOutJson({{QStringLiteral("reply"), reply},
                        {QStringLiteral("status"),
                         ParseIntegerText(status.trimmed(), code, IntegerSyntax::Stored)
                             ? QJsonValue(code)
                             : QJsonValue(status)}});
        } else {
            cliOut(reply);
        }
        if (refused.status() != CliDone)
            throw refused;
    } else if (command == QLatin1String("set")) {
        // After sending, the settings are read back and printed, so the output shows the
        // instrument's state after the change.
        session.exchange(setting);
        QThread::msleep(100); // as the panel: a pause before "SU"
        printSettings(o, readState(session));
    }
    return CliDone;
}

// The whole help, its usage line naming the program as it is installed.
QString helpText(const Options& o)
{
    // The parser's first line, its own usage line, is replaced, and the rest follows it trimmed.
    const QString text = o.parser.helpText();
    return QStringLiteral("Usage: morvane-cli [options] COMMAND [ARGUMENTS]\n") +
           text.mid(text.indexOf(QLatin1Char('\n')) + 1).trimmed();
}

// The "Options:" part of the help, up to the arguments.
QString optionsText(const Options& o)
{
    const QString text = o.parser.helpText();
    // The span runs from the "Options:" heading up to "Arguments:". With no Arguments part it runs
    // to the end, and with no Options part it is empty.
    const qsizetype from = text.indexOf(QLatin1String("\nOptions:\n"));
    const qsizetype to = text.indexOf(QLatin1String("\nArguments:\n"));
    return from < 0 ? QString() : text.mid(from + 1, to > from ? to - from : -1);
}

// Everything up to the command's end: the help and the version too go to a
// stdout that may be closed.
int runArguments(const Options& o)
{
    const QStringList args = o.parser.positionalArguments();
    const bool helpCommand = args.value(0) == QLatin1String("help");
    // "--help" and the "help" command share this path. "help" alone or "help help" prints the
    // whole help, and an unknown command is a usage failure.
    if (o.parser.isSet(QStringLiteral("help")) || helpCommand) {
        // "help COMMAND" and "COMMAND --help": that command's help alone.
        const QString command = args.value(helpCommand ? 1 : 0);
        // Only the "help" command is limited to one command name; extra arguments after "COMMAND
        // --help" are not checked.
        if (args.size() > (helpCommand ? 2 : 1) && helpCommand)
            throw cliUsage(QStringLiteral("\"help\" takes one command at most."));
        if (command.isEmpty() || command == QLatin1String("help")) {
            cliOut(helpText(o));
            return CliDone;
        }
        const QString text = cliCommandHelp(command, optionsText(o));
        if (text.isEmpty())
            throw cliUsage(QStringLiteral("Unknown command \"%1\".").arg(command));
        cliOut(text);
        return CliDone;
    }
    if (o.parser.isSet(QStringLiteral("version"))) {
        cliOut(QStringLiteral("morvane-cli ") + QCoreApplication::applicationVersion());
        return CliDone;
    }
    if (args.isEmpty())
        throw cliUsage(QStringLiteral("No command given."));
    // The override is set before ports or any instrument command runs, so stored-setting reads
    // such as logChoice use that file.
    if (o.parser.isSet(o.settings))
        Registry::setFileOverride(o.parser.value(o.settings));
    if (args.at(0) == QLatin1String("ports"))
        return ports(o);
    return onInstrument(o, args);
}

} // namespace

namespace {

// Runs the command; a failure is said on stderr and gives its status.
int runSaid(Options& o, const QStringList& arguments)
{
    // A parse failure, such as an unknown option, becomes a usage failure with the parser's own
    // error text.
    if (!o.parser.parse(arguments))
        throw cliUsage(o.parser.errorText());
    try {
        // A FileError becomes a usage failure, and a CliFailure passes unchanged. Any other
        // std::exception is taken as a reply that did not decode, with status CliRefused.
        return runArguments(o);
    } catch (const FileError& e) {
        throw CliFailure(CliUsage, e.text());
    } catch (const CliFailure&) {
        throw;
    } catch (const std::exception& e) {
        // A reply that does not decode: the instrument answered, but not as
        // expected.
        throw CliFailure(
            CliRefused,
            QStringLiteral("Unexpected reply: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

int runCli(const QStringList& arguments)
{
    // The interrupt handling is installed before any parsing, so an interrupt is noticed from the
    // first command on.
    installCliInterrupt();
    Options o;
    try {
        return runSaid(o, arguments);
    } catch (const CliFailure& e) {
        cliErr(e.text());
        // Under --json the failure also ends stderr as one JSON object.
        if (arguments.mid(1).contains(QLatin1String("--json")))
            cliErr(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("error"), e.text()},
                                          {QStringLiteral("status"), int(e.status())}})
                    .toJson(QJsonDocument::Compact)));
        return e.status();
    }
}
