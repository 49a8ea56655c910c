// morvane-cli under faults, against the simulated instrument on a
// pseudo-terminal: Ctrl+C and SIGTERM during a send, a reader that goes away,
// a file-size limit, a log that loses lines or gets no reading, arguments
// that are refused; and the pacing of readings on a pinned clock.
#include "CliRun.h"
#include "ClockDoubles.h"
#include "ReadingPacer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// In the started program, before it runs: the dispositions a shell gives
// (a closed pipe and a file-size limit end a program that does not see to
// them), and, when Limit is 0 or more, no file grows past Limit bytes.
std::function<void()> asFromAShell(qint64 limit = -1)
{
    return [limit] {
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        if (limit >= 0) {
            const rlimit tight{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &tight);
        }
    };
}

// Whole lines of Bytes, each ending with End, each matching Form; their number.
int wholeLines(const QByteArray& bytes, const QByteArray& end, const QRegularExpression& form)
{
    if (!bytes.isEmpty() && !bytes.endsWith(end))
        return -1;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int n = 0; n + 1 < lines.size(); ++n)
        if (!form.match(QString::fromLatin1(lines[n])).hasMatch())
            return -1;
    return int(lines.size()) - 1;
}

const QRegularExpression kLogLine("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d,-?\\d+\\.\\d+\\r$");
const QRegularExpression kMeasureLine("^\\d{4}-\\d\\d-\\d\\dT[^,]+,-?\\d+\\.\\d+$");

} // namespace

class TestCliFaults : public QObject {
    Q_OBJECT
private slots:
    void refusedArguments_data();
    void refusedArguments();
    void sendStopsOnSignal_data();
    void sendStopsOnSignal();
    void closedPipe();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void logWithoutReadings_data();
    void logWithoutReadings();
    void logReadingsLate();
    void jsonMeasureKeepsReadingsOnLostPort();
    void logAcrossALostPort_data();
    void logAcrossALostPort();
    void pacing_data();
    void pacing();
};

void TestCliFaults::refusedArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString count = "-n needs a whole number from 0 (0: until Ctrl+C), not";
    const QString interval = "--interval needs a positive number of seconds up to 86400, not";
    QTest::newRow("count 0.5") << QStringList{"measure", "-n", "0.5"} << count + " \"0.5\"";
    QTest::newRow("count 1.5") << QStringList{"measure", "-n", "1.5"} << count + " \"1.5\"";
    QTest::newRow("count inf") << QStringList{"measure", "--count", "inf"} << count + " \"inf\"";
    QTest::newRow("count -1") << QStringList{"measure", "-n", "-1"} << count + " \"-1\"";
    QTest::newRow("header and no header") << QStringList{"log", "x.txt", "--header", "--no-header"}
                                          << "Give --header or --no-header, not both.";
    QTest::newRow("count beyond 32 bits")
        << QStringList{"measure", "-n", "4294967297"} << count + " \"4294967297\"";
    QTest::newRow("interval inf") << QStringList{"measure", "--interval", "inf"}
                                  << interval + " \"inf\"";
    QTest::newRow("interval nan") << QStringList{"log", "x.txt", "--interval", "nan"}
                                  << interval + " \"nan\"";
    QTest::newRow("interval 1e16")
        << QStringList{"measure", "--interval", "1e16"} << interval + " \"1e16\"";
    QTest::newRow("interval 1e300")
        << QStringList{"log", "x.txt", "--interval", "1e300"} << interval + " \"1e300\"";
    QTest::newRow("interval 0") << QStringList{"measure", "--interval", "0"} << interval;
    QTest::newRow("duration 1e300")
        << QStringList{"log", "x.txt", "--duration", "1e300"}
        << "--duration needs a positive number of seconds up to 31622400, not \"1e300\"";
    QTest::newRow("raw beyond 8 bits") << QStringList{"raw", "ME\u20AC"}
                                       << "Cannot send \"ME\u20AC\": \"\u20AC\" is not 8-bit text.";
    QTest::newRow("raw two lines") << QStringList{"raw", "ME\rLO"} << "a command is one line";
}

// Each is refused with words and status 2 before anything is sent.
void TestCliFaults::refusedArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    InFolder folder;
    const CliRun run = fx.run(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QTest::qWait(200);
    QVERIFY(fx.commands().isEmpty());
    QVERIFY(!QFile::exists("x.txt"));
}

void TestCliFaults::sendStopsOnSignal_data()
{
    QTest::addColumn<QStringList>("args"); // FILE: the file of the send
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("signalAt"); // the command the signal comes with
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray coefficients = "1\r\n2\r\n3\r\n4\r\n";
    // The instrument is never left awaiting a value: "X!" is followed by A.
    QTest::newRow("coef send, Ctrl+C at X!")
        << QStringList{"coef", "send", "FILE"} << coefficients << QByteArray("X!") << SIGINT
        << QStringList{"X!", "1", "LO"} << 130
        << "Upload stopped after line 2 of 9: Ctrl+C came. The last line the instrument "
           "acknowledged was line 2 of 9 (A = 1); its coefficients may be partly written.";
    QTest::newRow("coef send, SIGTERM at B")
        << QStringList{"coef", "send", "FILE"} << coefficients << QByteArray("2") << SIGTERM
        << QStringList{"X!", "1", "Y!", "2", "LO"} << 143
        << "Upload stopped after line 4 of 9: SIGTERM came. The last line the instrument "
           "acknowledged was line 4 of 9 (B = 2)";
    const QByteArray table = "100.05 0\r\n119.4 50\r\n138.51 100\r\n";
    QTest::newRow("table send, SIGTERM at row 2")
        << QStringList{"table", "send", "FILE"} << table << QByteArray("E1 3 1") << SIGTERM
        << QStringList{"E1", "E1", "LO"} << 143
        << "Send stopped after row 2 of 3: SIGTERM came. The last row the instrument "
           "acknowledged was row 2 of 3; the correction table may be partly written.";
    QTest::newRow("probe send, Ctrl+C at row 1")
        << QStringList{"probe", "send", "FILE"} << table << QByteArray("E2 3 0") << SIGINT
        << QStringList{"E2", "LO"} << 130
        << "Send stopped after row 1 of 3: Ctrl+C came. The last row the instrument "
           "acknowledged was row 1 of 3; the probe table may be partly written.";
}

// The signal is said at once and the send stops at the next line boundary,
// in the words of a lost port, with the signal's status; "LO" goes last.
void TestCliFaults::sendStopsOnSignal()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, signalAt);
    QFETCH(int, signal);
    QFETCH(QStringList, sent);
    QFETCH(int, status);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    args.replace(args.indexOf("FILE"), fx.writeFile("send.txt", file));
    std::atomic<qint64> pid{0};
    // The signal comes as the instrument receives the command.
    fx.faultAfter([&pid, signalAt, signal](const QByteArray& line) {
        if (line.startsWith(signalAt) && pid > 0)
            ::kill(pid_t(pid.exchange(0)), signal);
        return false;
    });
    QProcess process;
    fx.start(process, args);
    QVERIFY(process.waitForStarted());
    pid = process.processId();
    const CliRun run = CliFixture::finish(process, 60000);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains("\nStopping once the instrument has answered the"),
             qPrintable(run.err));
    // The table rows by their command's name.
    const auto heads = [&fx] {
        QStringList list;
        for (const QString& command : fx.commands())
            list << (command.startsWith("E") ? command.left(2) : command);
        return list;
    };
    QTRY_COMPARE(heads(), sent);
}

// "measure -n 100 | head -1": the reader goes after one line; the program
// ends as a write error does, with "LO" sent.
void TestCliFaults::closedPipe()
{
    CliFixture fx;
    QVERIFY(fx.started);
    QProcess head;
    QProcess cli;
    cli.setStandardOutputProcess(&head);
    head.start("head", {"-1"});
    fx.start(cli, {"measure", "-n", "100", "--interval", "0.05"}, asFromAShell());
    QVERIFY(head.waitForFinished(20000));
    QVERIFY(wholeLines(head.readAllStandardOutput(), "\n", kMeasureLine) == 1);
    const CliRun run = CliFixture::finish(cli);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("Cannot write to the standard output: Broken pipe."),
             qPrintable(run.err));
    QTRY_COMPARE(fx.commands().last(), QString("LO"));
    QVERIFY(fx.commands().count("ME") < 10);
}

void TestCliFaults::fileSizeLimit_data()
{
    QTest::addColumn<QStringList>("args"); // FILE: the file written
    QTest::addColumn<int>("earlier");      // stdout: lines of 31 bytes it holds already
    QTest::addColumn<int>("lines");        // whole lines in the file at the end
    QTest::addColumn<QString>("message");
    // The port's lock file must fit in the limit: 256 bytes. A log line is
    // 28 bytes: 9 fit.
    QTest::newRow("log") << QStringList{"log", "FILE", "--interval", "0.1", "--duration", "8"} << -1
                         << 9 << "9 line\\(s\\) written to \\S+, [1-9]\\d* lost";
    // Stdout is a file appended to: two more lines fit, or none.
    const QString message = "Cannot write to the standard output: File too large.";
    QTest::newRow("measure into a file")
        << QStringList{"measure", "-n", "5", "--interval", "0.1"} << 6 << 8 << message;
    QTest::newRow("measure into a full file")
        << QStringList{"measure", "-n", "5", "--interval", "0.1"} << 8 << 8 << message;
}

// A file-size limit (a full disk alike) leaves whole lines only, "LO" goes
// last, and the status is that of a write error.
void TestCliFaults::fileSizeLimit()
{
    QFETCH(QStringList, args);
    QFETCH(int, earlier);
    QFETCH(int, lines);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    const bool toStdout = earlier >= 0;
    const QString name = fx.writeFile(
        "out.txt", QByteArray("2026-01-01T00:00:00.000Z,1.000\n").repeated(qMax(earlier, 0)));
    if (args.contains("FILE"))
        args.replace(args.indexOf("FILE"), name);
    QProcess process;
    if (toStdout)
        process.setStandardOutputFile(name, QIODevice::Append);
    fx.start(process, args, asFromAShell(256));
    const CliRun run = CliFixture::finish(process);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(QRegularExpression(message)), qPrintable(run.err));
    const QByteArray bytes = fileBytes(name);
    QCOMPARE(wholeLines(bytes, toStdout ? "\n" : "\r\n", toStdout ? kMeasureLine : kLogLine),
             lines);
    QTRY_COMPARE(fx.commands().last(), QString("LO"));
}

void TestCliFaults::logWithoutReadings_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("silent") << int(Fault::NoReply) << 4
                            << "No reading came: The instrument on PORT did not answer \"ME\".";
    QTest::newRow("refusing") << int(Fault::BadStatus) << 5
                              << "No reading came: The instrument refused \"ME\": status 1.";
}

// A log that got no reading is no success.
void TestCliFaults::logWithoutReadings()
{
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(QString, message);
    CliFixture fx{Fault(fault)};
    QVERIFY(fx.started);
    const QString name = fx.dir.filePath("log.txt");
    const CliRun run = fx.run({"log", name, "--interval", "0.2", "--duration", "0.3"});
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message.replace("PORT", fx.sim.portName())) &&
                 run.err.contains("0 line(s) written to " + name + ", "),
             qPrintable(run.err));
    QCOMPARE(fileBytes(name), QByteArray());
    QTRY_COMPARE(fx.commands().last(), QString("LO"));
}

// Readings a little short of the interval apart: the log ends when its time
// is up, the readings as they came.
void TestCliFaults::logReadingsLate()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const QString name = fx.dir.filePath("log.txt");
    QElapsedTimer took;
    took.start();
    const CliRun run = fx.run({"log", name, "--interval", "0.3996", "--duration", "2"}, 15000);
    QCOMPARE(run.status, 0);
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(wholeLines(fileBytes(name), "\r\n", kLogLine) >= 2);
}

// The readings taken before the port went are printed, one JSON object a
// line, then the failure, also as one JSON object ending stderr.
void TestCliFaults::jsonMeasureKeepsReadingsOnLostPort()
{
    CliFixture fx;
    QVERIFY(fx.started);
    QProcess process;
    fx.start(process, {"measure", "-n", "20", "--interval", "0.5", "--json"});
    // The third "ME" goes once the second reading was taken.
    QTRY_VERIFY_WITH_TIMEOUT(fx.commands().count("ME") >= 3, 10000);
    fx.sim.stop();
    const CliRun run = CliFixture::finish(process);
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("closed"), qPrintable(run.err));
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 2 && lines.size() < 20, qPrintable(run.out));
    for (const QString& line : lines)
        QVERIFY2(QJsonDocument::fromJson(line.toUtf8()).object().value("value").isDouble(),
                 qPrintable(line));
    const QJsonObject failure =
        QJsonDocument::fromJson(run.err.split('\n', Qt::SkipEmptyParts).last().toUtf8()).object();
    QCOMPARE(failure.value("status").toInt(), 3);
    QVERIFY2(failure.value("error").toString().contains("closed"), qPrintable(run.err));
}

void TestCliFaults::logAcrossALostPort_data()
{
    QTest::addColumn<QByteArray>("serial"); // of the instrument that comes back
    QTest::addColumn<int>("status");
    QTest::newRow("the same instrument") << QByteArray() << 0;
    QTest::newRow("another instrument") << QByteArray("09999") << 6;
}

// The log's port goes away and comes back under its name: the same instrument
// is logged on into the same file; another ends the log, saying which.
void TestCliFaults::logAcrossALostPort()
{
    QFETCH(QByteArray, serial);
    QFETCH(int, status);
    CliFixture fx;
    QVERIFY(fx.started);
    const QString link = fx.dir.filePath("ttyInstrument");
    QVERIFY(QFile::link(fx.sim.portName(), link));
    const QString name = fx.dir.filePath("log.txt");
    QProcess process;
    fx.start(process, {"--port", link, "log", name, "--interval", "0.5", "--duration", "9"});
    QTRY_VERIFY_WITH_TIMEOUT(fx.commands().count("ME") >= 2, 10000);
    fx.sim.stop();
    PtySimulator second;
    QVERIFY(second.start());
    if (!serial.isEmpty())
        second.withInstrument([serial](SimInstrument& i) { i.setSerial(serial); });
    QFile::remove(link);
    QVERIFY(QFile::link(second.portName(), link));
    const CliRun run = CliFixture::finish(process, 20000);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains("The port " + link + " closed"), qPrintable(run.err));
    QVERIFY2(run.err.contains("The port " + link + " is open again."), qPrintable(run.err));
    QList<QByteArray> commands = second.commands();
    QCOMPARE(commands.mid(0, 2), QList<QByteArray>({"ID", "SU"}));
    QCOMPARE(commands.last(), QByteArray("LO"));
    if (status == 0) {
        QVERIFY(commands.count("ME") >= 2);
        return;
    }
    QVERIFY(!commands.contains("ME"));
    QVERIFY2(run.err.contains("Another instrument answers on " + link +
                              " (QZ7732 SN09999, was SN04711): logging stopped; start again for "
                              "a new file."),
             qPrintable(run.err));
}

void TestCliFaults::pacing_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QList<int>>("takes");  // ms each reading takes; the last repeats
    QTest::addColumn<QList<int>>("starts"); // when each reading starts, from the start
    QTest::addColumn<int>("sleptMs");       // the pauses in all
    QTest::addColumn<QList<int>>("late");   // the readings whose one before overran

    QTest::newRow("on time") << 400 << 1000 << QList<int>{100} << QList<int>{0, 400, 800} << 2 * 300
                             << QList<int>{};
    // The pause before each reading would be -1 ms: none, and no wait for
    // ever.
    QTest::newRow("a millisecond late")
        << 400 << 2000 << QList<int>{401} << QList<int>{0, 401, 802, 1203, 1604} << 0
        << QList<int>{1, 2, 3, 4};
    QTest::newRow("a millisecond short")
        << 400 << 2000 << QList<int>{399} << QList<int>{0, 400, 800, 1200, 1600, 2000} << 5
        << QList<int>{};
    // The duration is wall time, not a count of slots.
    QTest::newRow("slower than the interval")
        << 200 << 3000 << QList<int>{430} << QList<int>{0, 430, 860, 1290, 1720, 2150, 2580} << 0
        << QList<int>{1, 2, 3, 4, 5, 6};
    // The slots a slow reading spans are not made up in a burst.
    QTest::newRow("one slow reading") << 100 << 1000 << QList<int>{10, 350, 10}
                                      << QList<int>{0, 100, 450, 500, 600, 700, 800, 900, 1000}
                                      << 90 + 40 + 5 * 90 << QList<int>{2};
    QTest::newRow("no end") << 250 << -1 << QList<int>{0} << QList<int>{0, 250, 500, 750} << 750
                            << QList<int>{};
}

// ReadingPacer on a pinned clock: when each reading starts, the pauses, the end.
void TestCliFaults::pacing()
{
    QFETCH(int, intervalMs);
    QFETCH(int, durationMs);
    QFETCH(QList<int>, takes);
    QFETCH(QList<int>, starts);
    QFETCH(int, sleptMs);
    QFETCH(QList<int>, late);
    PinnedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    ReadingPacer pacer(clock, intervalMs, durationMs);
    const qint64 start = clock.steadyMs();
    QList<int> started;
    QList<int> overran;
    qint64 slept = 0;
    qint64 reading = 0;
    for (int n = 0; started.size() < starts.size() + 2 && pacer.awaitNext({}); ++n) {
        started << int(clock.steadyMs() - start);
        if (pacer.overran())
            overran << n;
        slept = clock.sleptMs - reading;
        reading += takes.value(n, takes.last());
        clock.sleep(takes.value(n, takes.last()));
        if (durationMs < 0 && started.size() == starts.size())
            break;
    }
    QCOMPARE(started, starts);
    QCOMPARE(slept, qint64(sleptMs));
    QCOMPARE(overran, late);
    // A stop asked for ends the wait.
    ReadingPacer stopped(clock, 1000);
    QVERIFY(stopped.awaitNext({}));
    QVERIFY(!stopped.awaitNext([] { return true; }));
}

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_cli_faults.moc"
