// morvane-cli end to end against the simulated instrument on a
// pseudo-terminal: each command's output and what went over the line, the
// exit statuses, and "LO" last whenever anything was sent.
#include "CliRun.h"
#include "InstrumentSession.h"
#include "PtySimulator.h"
#include "SerialPortNG.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Each test starts the command-line tool against a simulated instrument through CliFixture, then
// checks the exit status, stdout or stderr, and the commands the simulator logged.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void readCommands_data();
    void readCommands();
    void measureTakesReadings();
    void setChangesTheInstrument();
    void setSendsTheSettingCommand_data();
    void setSendsTheSettingCommand();
    void probeFindsTheInstrument();
    void logWritesWholeLines();
    void logEndsOnInterrupt();
    void coefficientFileRoundTrip();
    void uploadStoppedMidway_data();
    void uploadStoppedMidway();
    void coefficientFileNotNumbersSendsNothing();
    void failures_data();
    void failures();
    void portInUse();
    void openFailureNamesTheCause();
};

// Each row holds the simulator's model, the tool's arguments, a pattern for the whole of stdout,
// and the commands expected on the line, LO included.
void TestCli::readCommands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output"); // a regular expression for all of stdout
    QTest::addColumn<QStringList>("sent");

    const QStringList idLo = {"ID", "LO"};
    QTest::newRow("id QZ7732") << "QZ7732" << QStringList{"id"}
                               << "model QZ7732, firmware \\S+, serial \\S+\n"
                               << idLo;
    QTest::newRow("id QZ7731") << "QZ7731" << QStringList{"id"}
                               << "model QZ7731, firmware \\S+, serial \\S+\n"
                               << idLo;
    // The settings command sends ID before SU, so the ID step shows up in the sent list even
    // though it prints nothing.
    QTest::newRow("settings") << "QZ7732" << QStringList{"settings"}
                              << "input=A\nsensorA=Pt100\nsensorB=Pt100\ncjcA=Internal\n"
                                 "cjcB=Internal\nunits=\u00B0C\nresolution=HI\n"
                                 "coefficients=OFF\ncorrections=OFF\n"
                              << QStringList{"ID", "SU", "LO"};
    // The group must repeat exactly 15 times, so one missing or extra slot fails the row; "1
    // entry" and "N entries" are both accepted.
    QTest::newRow("memory list") << "QZ7732" << QStringList{"memory", "list"}
                                 << "(slot ([1-9]|1[0-5]): (1 entry|\\d+ entries)\n){15}"
                                 << QStringList{"LM", "LO"};
    QTest::newRow("probe serial") << "QZ7732" << QStringList{"probe", "serial"} << "\\d+\n"
                                  << QStringList{"S@", "LO"};
    // Raw output is the reply's fields joined with commas: a 0 status, a number, then nine more
    // fields.
    QTest::newRow("raw") << "QZ7732" << QStringList{"raw", "SU"} << "0,\\d+(,[^,\n]+){9}\n"
                         << QStringList{"SU", "LO"};
}

void TestCli::readCommands()
{
    QFETCH(QString, model);
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(QStringList, sent);
    // Each row has its own fixture, so the simulator's state and command log start fresh.
    CliFixture fx(Fault::None, model);
    QVERIFY(fx.started);
    const CliRun run = fx.run(args);
    QCOMPARE(run.status, 0);
    // \A and \z anchor the pattern to all of stdout, so stray extra lines or text fail the match.
    QVERIFY2(QRegularExpression("\\A" + output + "\\z").match(run.out).hasMatch(),
             qPrintable(run.out));
    // QTRY_COMPARE retries because the simulator may log the last command, LO, after the tool has
    // already exited.
    QTRY_COMPARE(fx.commands(), sent);

    // --json: one object with the same values.
    const CliRun json = fx.run(args + QStringList{"--json"});
    QCOMPARE(json.status, 0);
    // fromJson returns an empty document on a parse error, so the isEmpty check below also catches
    // output that is not JSON.
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QVERIFY2(!object.isEmpty(), qPrintable(json.out));
    if (args.first() == "id")
        QCOMPARE(object.value("model").toString(), model);
    if (args.first() == "settings")
        QCOMPARE(object.value("units").toString(), QString("\u00B0C"));
    // toInt(-1) turns a missing or non-integer serial into -1, which can never match the plain
    // output's digits.
    if (args.first() == "probe")
        QCOMPARE(QString::number(object.value("serial").toInt(-1)) + "\n", run.out);
    if (args.first() == "memory") {
        const QJsonArray counts = object.value("slots").toArray();
        QCOMPARE(counts.size(), 15);
        // Each slot's count in the JSON must equal the number printed after "slot N:" in the plain
        // run, which ties the two outputs to the same reading.
        for (int s = 0; s < 15; ++s)
            QVERIFY2(run.out.contains(QString("slot %1: %2 ").arg(s + 1).arg(counts[s].toInt(-1))),
                     qPrintable(run.out));
    }
    if (args.first() == "raw") {
        QCOMPARE(object.value("reply").toString() + "\n", run.out);
        QCOMPARE(object.value("status"), QJsonValue(0));
    }
}

// Times in the panel's ISO log form: local time with its offset, never "Z".
// Readings that take longer than the interval are said once, and each then
// starts at once.
void TestCli::measureTakesReadings()
{
    CliFixture fx;
    QVERIFY(fx.started);
    // TZ is saved, set for the run, and restored before any check, so a failing comparison cannot
    // leave the changed zone to later tests.
    const QByteArray tz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Instants in UTC: local time changes with TZ here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const CliRun run = fx.run({"measure", "-n", "3", "--interval", "0.2"});
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    tz.isNull() ? qunsetenv("TZ") : qputenv("TZ", tz);
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QDateTime previous = before;
    const QRegularExpression form(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+0[12]:00,-?\\d+\\.\\d+$");
    for (const QString& line : lines) {
        QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
        // ISODate keeps the offset, so comparing with the UTC bounds compares instants, and the
        // times must rise or stay level line by line.
        const QDateTime when = QDateTime::fromString(line.section(',', 0, 0), Qt::ISODate);
        QVERIFY2(when >= previous && when <= after, qPrintable(line));
        previous = when;
    }
    // With readings slower than 0.2 s, each interval overruns, yet the warning must appear exactly
    // once in stderr.
    QCOMPARE(run.err.count("took longer than the interval of 0.2 s"), 1);
    QTRY_COMPARE(fx.commands(), (QStringList{"ME", "ME", "ME", "LO"}));
}

void TestCli::setChangesTheInstrument()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const CliRun units = fx.run({"set", "units", "K"});
    QCOMPARE(units.status, 0);
    QVERIFY2(units.out.contains("units=Kelvin\n"), qPrintable(units.out));
    // The snapshot reads the simulator's own state, so the check does not rely on the tool's
    // printout alone.
    QCOMPARE(fx.sim.snapshot().units(), 2);
    const CliRun input = fx.run({"set", "input", "a-b"});
    QCOMPARE(input.status, 0);
    QVERIFY2(input.out.startsWith("input=A-B\n"), qPrintable(input.out));
    // Each set run sends its setting command, then ID and SU to print the new settings, and LO
    // last; "a-b" goes out upper-cased.
    QTRY_COMPARE(fx.commands(),
                 (QStringList{"UN K", "ID", "SU", "LO", "IN A-B", "ID", "SU", "LO"}));
}

void TestCli::setSendsTheSettingCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown");
    // Values are accepted in any case and sent upper-cased; "Pt100" goes out as "SE PRT" but is
    // shown as Pt100.
    QTest::newRow("resolution") << QStringList{"set", "resolution", "HI"} << "HR"
                                << "resolution=HI";
    QTest::newRow("coefficients") << QStringList{"set", "coefficients", "ab"} << "CM AB"
                                  << "coefficients=AB";
    QTest::newRow("corrections") << QStringList{"set", "corrections", "B"} << "CO B"
                                 << "corrections=B";
    // Only "=K" is checked because which sensor line it lands on depends on the selected input.
    QTest::newRow("sensor") << QStringList{"set", "sensor", "k"} << "SE K"
                            << "=K";
    QTest::newRow("platinum") << QStringList{"set", "sensor", "Pt100"} << "SE PRT"
                              << "=Pt100";
}

// Each setting goes out as the Main page sends it, then the settings as they
// stand are printed.
void TestCli::setSendsTheSettingCommand()
{
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(QString, shown);
    CliFixture fx;
    QVERIFY(fx.started);
    const CliRun run = fx.run(args);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(shown + "\n"), qPrintable(run.out));
    QTRY_COMPARE(fx.commands(), (QStringList{command, "ID", "SU", "LO"}));
}

void TestCli::probeFindsTheInstrument()
{
    CliFixture fx;
    QVERIFY(fx.started);
    // MultilineOption lets ^ match the probed port's line wherever it sits among the listed ports.
    const CliRun run = fx.run({"ports", "--probe", fx.sim.portName()});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QRegularExpression(
                 "^" + QRegularExpression::escape(fx.sim.portName()) + ": model QZ7732, ",
                 QRegularExpression::MultilineOption)),
             qPrintable(run.out));
}

namespace {
// A log line in the "C" locale's form: date, time, a comma, the value, CR LF.
void verifyLogLines(const QByteArray& bytes, int count)
{
    // The split leaves one empty element after a final newline, so count lines give count + 1
    // parts.
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), count + 1);
    QVERIFY(lines.last().isEmpty()); // the last line ends too
    // The trailing \r means each line must end with CR LF, not a bare LF.
    const QRegularExpression form("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d,-?\\d+\\.\\d+\\r$");
    for (int n = 0; n < count; ++n)
        QVERIFY2(form.match(QString::fromLatin1(lines[n])).hasMatch(), lines[n].constData());
}
} // namespace

void TestCli::logWritesWholeLines()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const QString name = fx.dir.filePath("Log cli.txt");
    // Readings at 0, 0.6 and 1.2 s (a reading takes about 0.4 s).
    const CliRun run = fx.run({"log", name, "--interval", "0.6", "--duration", "1.3"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains("3 line(s) written"), qPrintable(run.err));
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    verifyLogLines(file.readAll(), 3);
    // ID is sent once at the start, then one ME per line written.
    QTRY_COMPARE(fx.commands(), (QStringList{"ID", "ME", "ME", "ME", "LO"}));
}

void TestCli::logEndsOnInterrupt()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const QString name = fx.dir.filePath("Log cli.txt");
    // The tool is started directly with QProcess because a signal must reach it while it runs;
    // LC_ALL=C fixes the log's date and number form.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(MORVANE_CLI, {"--settings", fx.settings, "log", name, "--interval", "0.2"});
    // Waiting for two ME commands gives the file at least two readings before the interrupt.
    QTRY_VERIFY_WITH_TIMEOUT(fx.commands().count("ME") >= 2, 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE(fx.commands().last(), QString("LO"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The expected count comes from the file itself, so any number of lines passes, as long as
    // each one is whole.
    verifyLogLines(bytes, int(bytes.count('\n')));
    QVERIFY(bytes.count('\n') >= 2);
}

void TestCli::coefficientFileRoundTrip()
{
    CliFixture fx;
    QVERIFY(fx.started);
    // The panel's coefficient file: A, B, C, Rt0, 8-bit text, CR LF.
    const QByteArray file = "3.9083E-03\r\n-5.7750E-07\r\n-4.1830E-12\r\n100.002100\r\n";
    const QString sent = fx.writeFile("Coef sent.txt", file);
    QVERIFY(!sent.isEmpty());

    // An upload takes nine exchanges, so the run gets a 60 s limit.
    const CliRun send = fx.run({"coef", "send", sent}, 60000);
    QCOMPARE(send.status, 0);
    QVERIFY2(send.err.contains("Sending line 2 of 9: A = 3.9083E-03\n") &&
                 send.err.contains("Sending line 9 of 9: &R\n"),
             qPrintable(send.err));
    QTRY_COMPARE(fx.commands(), (QStringList{"X!", "3.9083E-03", "Y!", "-5.7750E-07", "Z!",
                                             "-4.1830E-12", "R!", "100.002100", "&R", "LO"}));
    QCOMPARE(fx.sim.snapshot().coefficient('C'), -4.1830E-12);

    const QString read = fx.dir.filePath("Coef read.txt");
    const CliRun back = fx.run({"coef", "read", read});
    QCOMPARE(back.status, 0);
    QFile in(read);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Reading back must give the sent file byte for byte, so the number format and CR LF endings
    // must survive the round trip.
    QCOMPARE(in.readAll(), file);

    const CliRun printed = fx.run({"coef", "read"});
    // Without a file name the values go to stdout with LF endings instead of CR LF.
    QCOMPARE(printed.out.toLatin1(), QByteArray(file).replace("\r\n", "\n"));
}

void TestCli::uploadStoppedMidway_data()
{
    QTest::addColumn<QByteArray>("after"); // the fault starts once this line came
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("sent");
    // The instrument answers "Y!" (line 3), then falls silent.
    QTest::newRow("silent after line 3")
        << QByteArray("Y!") << int(Fault::NoReply) << 4 << "acknowledged was line 3 of 9 (Y!)"
        << QStringList{"X!", "1", "Y!", "2", "LO"};
    // The last line's reply is examined as every line's is.
    QTest::newRow("last line refused")
        << QByteArray("4") << int(Fault::BadStatus) << 5
        << "Upload stopped at line 9 of 9: The instrument refused \"&R\": status 1. The last line "
           "the instrument acknowledged was line 8 of 9."
        << QStringList{"X!", "1", "Y!", "2", "Z!", "3", "R!", "4", "&R", "LO"};
}

void TestCli::uploadStoppedMidway()
{
    QFETCH(QByteArray, after);
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);
    CliFixture fx;
    QVERIFY(fx.started);
    // The predicate is checked against each line the simulator receives; the fault applies from
    // the first match onward.
    fx.faultAfter([after](const QByteArray& line) { return line == after; }, Fault(fault));
    // writeFile returns an empty name when the file cannot be written, which the next check
    // catches.
    const QString name = fx.writeFile("coef.txt", "1\r\n2\r\n3\r\n4\r\n");
    QVERIFY(!name.isEmpty());
    const CliRun run = fx.run({"coef", "send", name}, 60000);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QTRY_COMPARE(fx.commands(), sent);
}

// A value the instrument could not hold does not go out: nothing is sent.
void TestCli::coefficientFileNotNumbersSendsNothing()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const QString name =
        fx.writeFile("coef.txt", "3.9083E-03\r\n-5.7750E-07\r\nabc\r\n100.002100\r\n");
    QVERIFY(!name.isEmpty());
    const CliRun run = fx.run({"coef", "send", name});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("line 3 (C) is \"abc\", not a number that the instrument holds "
                              "(a 32-bit float). Nothing was sent."),
             qPrintable(run.err));
    QVERIFY(fx.commands().isEmpty());
}

// The exit statuses these rows use: 2 for usage and file problems, 3 when the port cannot be
// opened, 4 when the instrument does not answer, 5 when it refuses a command.
void TestCli::failures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("no such port") << int(Fault::None) << QStringList{"--port", "/dev/nope", "id"}
                                  << 3 << "Cannot open port /dev/nope: not found." << QStringList{};
    QTest::newRow("silent") << int(Fault::NoReply) << QStringList{"id"} << 4
                            << "did not answer \"ID\"" << QStringList{"ID", "LO"};
    QTest::newRow("refused") << int(Fault::BadStatus) << QStringList{"settings"} << 5
                             << "refused \"ID\": status 1" << QStringList{"ID", "LO"};
    QTest::newRow("raw refused") << int(Fault::BadStatus) << QStringList{"raw", "ME"} << 5
                                 << "status 1" << QStringList{"ME", "LO"};
    QTest::newRow("unknown command") << int(Fault::None) << QStringList{"fly"} << 2
                                     << "Unknown command \"fly\"" << QStringList{};
    QTest::newRow("bad count") << int(Fault::None) << QStringList{"measure", "-n", "x"} << 2
                               << "-n needs a whole number from 0" << QStringList{};
    QTest::newRow("bad units") << int(Fault::None) << QStringList{"set", "units", "Z"} << 2
                               << "Cannot set \"units\"" << QStringList{};
    QTest::newRow("no coefficient file")
        << int(Fault::None) << QStringList{"coef", "send", "/nonexistent/coef.txt"} << 2
        << "Cannot open file \"/nonexistent/coef.txt\"" << QStringList{};
    // A file that is there but cannot be replaced says why, before anything
    // is read.
    QTest::newRow("coefficients into a system file")
        << int(Fault::None) << QStringList{"coef", "read", "/proc/version"} << 2
        << "Cannot write file \"/proc/version\": " << QStringList{};
    QTest::newRow("no command") << int(Fault::None) << QStringList{} << 2 << "No command"
                                << QStringList{};
}

void TestCli::failures()
{
    QFETCH(int, fault);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);
    CliFixture fx{Fault(fault)};
    QVERIFY(fx.started);
    const CliRun run = fx.run(args);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The fault is set when the fixture is built, so it applies from the first command.
    QTRY_COMPARE(fx.commands(), sent);
}

void TestCli::portInUse()
{
    CliFixture fx;
    QVERIFY(fx.started);
    // The holder opens the port before the tool does, so the tool's own open fails as busy, with
    // status 3 and nothing sent.
    TSerialPortNG holder;
    holder.setCommPort(fx.sim.portName());
    holder.setActive(true);
    QVERIFY(holder.Active());
    const CliRun run = fx.run({"id"});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.startsWith("Cannot open port " + fx.sim.portName() + ": busy"),
             qPrintable(run.err));
    QVERIFY(fx.commands().isEmpty());
}

void TestCli::openFailureNamesTheCause()
{
    // Permission cannot be taken away from the user the tests run as (root):
    // the message is checked on its own.
    TSerialPortNG::OpenFailure refused{TSerialPortNG::OpenFailure::Refused, "Permission error"};
    // The third argument picks the busy wording; passed false, a Refused failure gives the
    // permission text.
    QCOMPARE(TSerialPortNG::openFailureText("/dev/ttyUSB0", refused, false),
             QString("Cannot open port /dev/ttyUSB0: permission denied (add your user to the "
                     "dialout group, then log in again)."));
    QVERIFY(TSerialPortNG::openFailureText("/dev/ttyUSB0", refused, true).contains("busy"));
}

// The tool runs as a separate process and the port holder needs no widgets, so a core application
// is enough.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
