#include "CliCommands.h"

#include "CliOutput.h"
#include "Clock.h"
#include "Coefficients.h"
#include "Errors.h"
#include "InstrumentSession.h"
#include "InstrumentSettings.h"
#include "InstrumentState.h"
#include "IntegerText.h"
#include "LogLines.h"
#include "PanelFiles.h"
#include "ReadingPacer.h"
#include "Registry.h"
#include "SerialPortNG.h"
#include "TextUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

namespace {

const char* const kCommands = R"(
Commands:
  ports [--probe] [PORT...]  List the serial ports; --probe asks each (and
                             each PORT named) for "ID" and prints the model,
                             firmware and serial number of those that answer.
  id                         The instrument's model, firmware and serial.
  settings                   The measurement settings ("SU") as named values.
  measure [-n N] [--interval S]
                             N readings (1), S seconds apart (1, up to a
                             day), one a line: ISO 8601 time, a comma, the
                             value. Ctrl+C ends.
  raw COMMAND                Sends COMMAND, prints the reply as received.
  log FILE [--interval S] [--duration D]
                             Logs a reading every S seconds (10, up to a
                             day) to FILE in the Log page's format, for D
                             seconds (up to 366 days) or until Ctrl+C. A
                             log that lost a line or got no reading fails.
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
  set corrections OFF|A|B|AB Sets the channels the correction table applies to.
)";

const char* const kTrailer = R"(
The port and its line settings are the panel's stored ones (section "Comms"),
at 38400 baud; --port takes another port. --json prints one JSON object.

Exit status: 0 done; 2 usage (also a file that cannot be read or written,
or a standard output that cannot be written); 3 the port cannot be opened;
4 the instrument did not answer; 5 the instrument refused a command; 130
(Ctrl+C) and 143 (SIGTERM) a read or send stopped short. "LO" (local
control) is always sent last when anything was sent.)";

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
                            QStringLiteral("Print the result as one JSON object.")};
    QCommandLineOption probe{QStringLiteral("probe"),
                             QStringLiteral("ports: ask each port for \"ID\".")};
    QCommandLineOption count{QStringList{QStringLiteral("n"), QStringLiteral("count")},
                             QStringLiteral("measure: take <n> readings."), QStringLiteral("n"),
                             QStringLiteral("1")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("measure, log: seconds between readings."),
                                QStringLiteral("s")};
    QCommandLineOption duration{
        QStringLiteral("duration"),
        QStringLiteral("log: seconds to log (until Ctrl+C when not given)."), QStringLiteral("d")};

    Options()
    {
        parser.setApplicationDescription(
            QStringLiteral("Drives a QZ7731 or QZ7732 precision thermometer from the command "
                           "line.") +
            QString::fromLatin1(kCommands) + QString::fromLatin1(tableGroup().help) +
            QString::fromLatin1(probeGroup().help) + QString::fromLatin1(memoryGroup().help) +
            QString::fromLatin1(kTrailer));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({port, settings, json, probe, count, interval, duration});
        parser.addPositionalArgument(QStringLiteral("command"),
                                     QStringLiteral("What to do (see Commands)."));
    }
};

// The longest --interval and --duration, in seconds: a day, 366 days.
constexpr double kMaxIntervalSeconds = 86400;
constexpr double kMaxDurationSeconds = 366 * 86400.0;

// The seconds of the option as whole milliseconds (Fallback seconds when it is
// not given): a number above 0 and at most Max, else a usage failure.
qint64 secondsOption(const Options& o, const QCommandLineOption& option, double fallback,
                     double max)
{
    if (!o.parser.isSet(option))
        return qRound64(fallback * 1000);
    const QString text = o.parser.value(option);
    const double value = IsNumber(text) ? ParseReal(text) : 0;
    if (!(value > 0 && value <= max))
        throw cliUsage(QStringLiteral("--%1 needs a positive number of seconds up to %2, "
                                      "not \"%3\".")
                           .arg(option.names().constLast())
                           .arg(max, 0, 'f', 0)
                           .arg(text));
    return qRound64(value * 1000);
}

// The count of "measure": a whole number from 1, else a usage failure.
qint64 countOption(const Options& o)
{
    const QString text = o.parser.value(o.count);
    int32_t value = 0;
    if (!ParseIntegerText(text, value, IntegerSyntax::Stored) || value < 1)
        throw cliUsage(QStringLiteral("-n needs a whole positive number, not \"%1\".").arg(text));
    return value;
}

QJsonObject idObject(const InstrumentId& id)
{
    return {{QStringLiteral("model"),
             ModelName(id.model).isEmpty() ? QString::number(id.model) : ModelName(id.model)},
            {QStringLiteral("firmware"), id.firmware},
            {QStringLiteral("serial"), id.serial}};
}

QString idLine(const InstrumentId& id)
{
    const QJsonObject o = idObject(id);
    return QStringLiteral("model %1, firmware %2, serial %3")
        .arg(o.value(QStringLiteral("model")).toString(), id.firmware, id.serial);
}

int ports(const Options& o)
{
    QStringList list;
    TSerialPortNG::FillPortList(list);
    const QStringList named = o.parser.positionalArguments().mid(1);
    if (!o.parser.isSet(o.probe)) {
        for (const QString& port : list + named)
            cliOut(port);
        return CliDone;
    }
    for (const QString& port : named)
        if (!list.contains(port))
            list.append(port);
    for (const QString& port : list) {
        try {
            InstrumentSession session;
            session.open(port);
            cliOut(port + QStringLiteral(": ") +
                   idLine(DecodeIdReply(session.exchange(QStringLiteral("ID")))));
        } catch (const std::exception&) {
            // A port that does not open or answer holds no instrument.
        }
    }
    return CliDone;
}

void printSettings(const Options& o, const InstrumentState& state)
{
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

// "ID" then "SU": the settings need the model for the units' names.
InstrumentState readState(InstrumentSession& session)
{
    InstrumentState state;
    state.ModelIndex = DecodeIdReply(session.exchange(QStringLiteral("ID"))).model;
    DecodeSetupReply(session.exchange(QStringLiteral("SU")), state);
    return state;
}

// The command that sets What to Value, as the Main page sends it.
QString setCommand(const QString& what, const QString& value)
{
    const QString v = value.toUpper();
    if (what == QLatin1String("input") &&
        (v == QLatin1String("A") || v == QLatin1String("B") || v == QLatin1String("A-B")))
        return QStringLiteral("IN ") + v;
    if (what == QLatin1String("units")) {
        if (v == QLatin1String("OHMS") || v == QLatin1String("OH"))
            return QStringLiteral("UN OH");
        if (v == QLatin1String("MV") || v == QLatin1String("UV"))
            return QStringLiteral("UN mV");
        if (v == QLatin1String("C") || v == QLatin1String("K") || v == QLatin1String("F"))
            return QStringLiteral("UN ") + v;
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
    if (modes.contains(v)) {
        if (what == QLatin1String("coefficients"))
            return ModeCommand("CM ", int(modes.indexOf(v)));
        if (what == QLatin1String("corrections"))
            return ModeCommand("CO ", int(modes.indexOf(v)));
    }
    throw cliUsage(QStringLiteral("Cannot set \"%1\" to \"%2\".").arg(what, value));
}

// The time of a reading taken now: ISO 8601 with milliseconds and the offset.
QString readingTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

int measure(const Options& o, InstrumentSession& session)
{
    const qint64 count = countOption(o);
    const bool json = o.parser.isSet(o.json);
    ReadingPacer pacer(appClock(), secondsOption(o, o.interval, 1, kMaxIntervalSeconds));
    QJsonArray readings;
    const auto printJson = [&readings](bool complete) {
        cliOutJson(
            {{QStringLiteral("readings"), readings}, {QStringLiteral("complete"), complete}});
    };
    try {
        for (qint64 n = 0; n < count && pacer.awaitNext(cliInterrupted); ++n) {
            const QString value = fieldAt(session.exchange(QStringLiteral("ME")), 1);
            if (json)
                readings.append(QJsonObject{{QStringLiteral("time"), readingTime()},
                                            {QStringLiteral("value"), value}});
            else
                cliOut(readingTime() + QLatin1Char(',') + value);
        }
    } catch (const CliFailure&) {
        // The readings taken are printed, then the failure is said.
        if (json)
            printJson(false);
        throw;
    }
    if (json)
        printJson(readings.size() == count);
    return CliDone;
}

// Logs readings to FileName as the Log page does, one line a reading that
// came; a reading that does not come writes no line. A log that lost a line
// (status 2) or got no reading at all (the status of the last failure) ends
// with a failure after its summary.
int logReadings(const Options& o, InstrumentSession& session, const QString& fileName)
{
    const qint64 interval = secondsOption(o, o.interval, 10, kMaxIntervalSeconds);
    const qint64 duration =
        o.parser.isSet(o.duration) ? secondsOption(o, o.duration, 0, kMaxDurationSeconds) : -1;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw CliFailure(CliUsage,
                         QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
    int written = 0;
    int lost = 0;
    int missed = 0;
    CliFailure lastMiss(CliDone, QString());
    const auto summary = [&] {
        QString text = QStringLiteral("%1 line(s) written to %2").arg(written).arg(fileName);
        if (lost > 0)
            text += QStringLiteral(", %1 lost").arg(lost);
        if (missed > 0)
            text += QStringLiteral(", %1 reading(s) not taken").arg(missed);
        cliErr(text);
    };
    ReadingPacer pacer(appClock(), interval, duration);
    while (pacer.awaitNext(cliInterrupted)) {
        QString value;
        try {
            value = fieldAt(session.exchange(QStringLiteral("ME")), 1);
        } catch (const CliFailure& e) {
            if (e.status() == CliPortFailed) {
                summary();
                throw;
            }
            cliErr(e.text());
            ++missed;
            lastMiss = e;
            continue;
        }
        const QString error = AppendWholeLine(
            file, LogLineBytes(QDateTime::currentDateTime(), QLocale::system(), value));
        if (error.isEmpty()) {
            ++written;
        } else {
            ++lost;
            cliErr(QStringLiteral("A line could not be written to %1: %2").arg(fileName, error));
        }
    }
    file.close();
    summary();
    if (lost > 0)
        throw CliFailure(CliUsage, QStringLiteral("The log %1 is missing %2 line(s) that could "
                                                  "not be written.")
                                       .arg(fileName)
                                       .arg(lost));
    if (written > 0)
        return CliDone;
    if (lastMiss.status() != CliDone)
        throw CliFailure(lastMiss.status(),
                         QStringLiteral("No reading came: %1").arg(lastMiss.text()));
    throw cliInterruptFailure(
        QStringLiteral("Stopped by %1 before any reading came.").arg(cliInterruptName()));
}

// The values of a coefficient file that can go out: read whole, each line a
// number the instrument holds, and sent as checked (without the blanks around
// it). A file that cannot be read, or a value the instrument would refuse,
// sends nothing.
QStringList coefficientValues(const QString& fileName)
{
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
    if (args.at(1) == QLatin1String("send")) {
        const QStringList texts = coefficientValues(args.at(2));
        setCliInterruptNotice("\nStopping once the instrument has answered the value line in "
                              "flight (a few seconds), so that it awaits no value.\n");
        session.uploadCoefficients(texts, [](const QString& line) { cliErr(line); });
        setCliInterruptNotice(nullptr);
        cliErr(QStringLiteral("Upload ended: 9 of 9 lines sent."));
        return CliDone;
    }
    QStringList texts;
    for (const QString& command : CoefficientReadCommands())
        texts << CoefficientText(command.at(0), fieldAt(session.exchange(command), 1),
                                 ReplyNumbers::Strict);
    if (args.size() > 2) {
        WriteTextLines(args.at(2), texts);
    } else if (o.parser.isSet(o.json)) {
        cliOutJson({{QStringLiteral("A"), texts[0]},
                    {QStringLiteral("B"), texts[1]},
                    {QStringLiteral("C"), texts[2]},
                    {QStringLiteral("Rt0"), texts[3]}});
    } else {
        for (const QString& text : texts)
            cliOut(text);
    }
    return CliDone;
}

// A command for "raw": one line of 8-bit text, as the instrument takes it.
void checkRawCommand(const QString& command)
{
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
    const auto needArgs = [&](int n) {
        if (args.size() != n + 1)
            throw cliUsage(QStringLiteral("\"%1\" takes %2 argument(s).").arg(command).arg(n));
    };
    // Arguments are checked before the port opens.
    const CliGroup* group = nullptr;
    for (const CliGroup* g : {&tableGroup(), &probeGroup(), &memoryGroup()})
        if (command == QLatin1String(g->name))
            group = g;
    QString setting;
    if (command == QLatin1String("set")) {
        needArgs(2);
        setting = setCommand(args.at(1), args.at(2));
    } else if (command == QLatin1String("raw")) {
        needArgs(1);
        checkRawCommand(args.at(1));
    } else if (command == QLatin1String("log")) {
        needArgs(1);
    } else if (group) {
        group->check(args);
    } else if (command == QLatin1String("coef")) {
        const QString what = args.value(1);
        if (!(what == QLatin1String("read") && args.size() <= 3) &&
            !(what == QLatin1String("send") && args.size() == 3))
            throw cliUsage(QStringLiteral("Use \"coef read [FILE]\" or \"coef send FILE\"."));
        if (what == QLatin1String("send"))
            coefficientValues(args.at(2));
    } else if (command == QLatin1String("id") || command == QLatin1String("settings") ||
               command == QLatin1String("measure")) {
        needArgs(0);
    } else {
        throw cliUsage(QStringLiteral("Unknown command \"%1\".").arg(command));
    }

    InstrumentSession session;
    session.open(o.parser.value(o.port));
    if (group)
        return group->run(CliContext{o.parser.isSet(o.json)}, session, args);
    if (command == QLatin1String("id")) {
        const InstrumentId id = DecodeIdReply(session.exchange(QStringLiteral("ID")));
        o.parser.isSet(o.json) ? cliOutJson(idObject(id)) : cliOut(idLine(id));
    } else if (command == QLatin1String("settings")) {
        printSettings(o, readState(session));
    } else if (command == QLatin1String("measure")) {
        return measure(o, session);
    } else if (command == QLatin1String("coef")) {
        return coefficients(o, session, args);
    } else if (command == QLatin1String("log")) {
        return logReadings(o, session, args.at(1));
    } else if (command == QLatin1String("raw")) {
        CliFailure refused(CliDone, QString());
        try {
            session.exchange(args.at(1));
        } catch (const CliFailure& e) {
            if (e.status() != CliRefused)
                throw;
            refused = e;
        }
        const QString reply = QString::fromLatin1(session.lastReply());
        o.parser.isSet(o.json) ? cliOutJson({{QStringLiteral("reply"), reply}}) : cliOut(reply);
        if (refused.status() != CliDone)
            throw refused;
    } else if (command == QLatin1String("set")) {
        session.exchange(setting);
        QThread::msleep(100); // as the panel: a pause before "SU"
        printSettings(o, readState(session));
    }
    return CliDone;
}

// Everything up to the command's end: the help and the version too go to a
// stdout that may be closed.
int runArguments(const Options& o)
{
    if (o.parser.isSet(QStringLiteral("help"))) {
        cliOut(o.parser.helpText());
        return CliDone;
    }
    if (o.parser.isSet(QStringLiteral("version"))) {
        cliOut(QStringLiteral("morvane-cli 1.3"));
        return CliDone;
    }
    const QStringList args = o.parser.positionalArguments();
    if (args.isEmpty()) {
        cliErr(QStringLiteral("No command given.\nTry \"morvane-cli --help\"."));
        return CliUsage;
    }
    if (o.parser.isSet(o.settings))
        Registry::setFileOverride(o.parser.value(o.settings));
    if (args.at(0) == QLatin1String("ports"))
        return ports(o);
    return onInstrument(o, args);
}

} // namespace

int runCli(const QStringList& arguments)
{
    installCliInterrupt();
    Options o;
    if (!o.parser.parse(arguments)) {
        cliErr(o.parser.errorText() + QStringLiteral("\nTry \"morvane-cli --help\"."));
        return CliUsage;
    }
    try {
        return runArguments(o);
    } catch (const CliFailure& e) {
        cliErr(e.text());
        return e.status();
    } catch (const FileError& e) {
        cliErr(e.text());
        return CliUsage;
    } catch (const std::exception& e) {
        // A reply that does not decode: the instrument answered, but not as
        // expected.
        cliErr(QStringLiteral("Unexpected reply: %1").arg(QString::fromLocal8Bit(e.what())));
        return CliRefused;
    }
}
