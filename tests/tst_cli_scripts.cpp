// morvane-cli as scripts and the programs that read its output use it: one
// command's help, JSON numbers and units, JSON Lines, the log appended to
// with the stored header and time choices, a log on stdout, readings until
// Ctrl+C, and a port that is not chosen.
#include "CliRun.h"
#include "ClockDoubles.h"
#include "FileBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// The ISO 8601 form of a reading's time: local time with its offset.
const QString kIsoTime =
    QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d");

// The fixture's settings file with Extra after the port.
void storeSettings(const CliFixture& fx, const QByteArray& extra)
{
    QVERIFY(!fx.writeFile("settings.ini",
                          "[Comms]\nCommPort=" + fx.sim.portName().toLatin1() + "\n" + extra)
                 .isEmpty());
}

// Each line of Text a JSON reading: its time, a number, Unit.
void verifyJsonReadings(const QString& text, int count, const QString& unit)
{
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count);
    for (const QString& line : lines) {
        const QJsonObject reading = QJsonDocument::fromJson(line.toUtf8()).object();
        QVERIFY2(QRegularExpression("\\A" + kIsoTime + "\\z")
                     .match(reading.value("time").toString())
                     .hasMatch(),
                 qPrintable(line));
        QVERIFY2(reading.value("value").isDouble(), qPrintable(line));
        QCOMPARE(reading.value("unit").toString(), unit);
    }
}

} // namespace

class TestCliScripts : public QObject {
    Q_OBJECT
private slots:
    void commandHelp_data();
    void commandHelp();
    void readingsCarryTheirUnit_data();
    void readingsCarryTheirUnit();
    void logChoices_data();
    void logChoices();
    void logToStandardOutput();
    void measureUntilStopped_data();
    void measureUntilStopped();
    void noPortChosen_data();
    void noPortChosen();
};

void TestCliScripts::commandHelp_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    const QStringList measure = {"Usage: morvane-cli [options] measure [-n N] [--interval S]\n",
                                 "0: until Ctrl+C", "--interval <s>", "--port <port>"};
    const QStringList notMeasure = {"coef send", "memory read", "--header", "--duration",
                                    "Exit status"};
    QTest::newRow("help measure") << QStringList{"help", "measure"} << measure << notMeasure;
    QTest::newRow("measure --help") << QStringList{"measure", "--help"} << measure << notMeasure;
    QTest::newRow("log --help")
        << QStringList{"log", "--help"}
        << QStringList{"log FILE [--interval S] [--duration D] [--header] [--iso]", "--no-header",
                       "--no-iso", "--duration <d>", "never overwritten"}
        << QStringList{"-n, --count", "--probe", "coef read"};
    QTest::newRow("help coef") << QStringList{"help", "coef"}
                               << QStringList{"Usage: morvane-cli [options] coef read [FILE]\n"
                                              "       morvane-cli [options] coef send FILE\n",
                                              "--json"}
                               << QStringList{"--interval", "memory list"};
    QTest::newRow("help memory") << QStringList{"help", "memory"}
                                 << QStringList{"memory list", "memory read SLOT [FILE]",
                                                "FILE.part"}
                                 << QStringList{"table send", "--interval"};
    // The whole help: every command, the time form, JSON, exit statuses.
    QTest::newRow("--help") << QStringList{"--help"}
                            << QStringList{"Usage: morvane-cli [options] COMMAND [ARGUMENTS]\n",
                                           "coef send FILE",
                                           "memory read SLOT",
                                           "2013-11-06T14:23:05+01:00",
                                           "JSON Lines",
                                           "Exit status",
                                           "--no-header"}
                            << QStringList{};
}

// A command's help alone, by either spelling, to stdout with status 0.
void TestCliScripts::commandHelp()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    QProcess process;
    process.start(MORVANE_CLI, args);
    const CliRun run = CliFixture::finish(process);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    for (const QString& text : shown)
        QVERIFY2(run.out.contains(text), qPrintable(text + "\n---\n" + run.out));
    for (const QString& text : notShown)
        QVERIFY2(!run.out.contains(text), qPrintable(text + "\n---\n" + run.out));

    process.start(MORVANE_CLI, {"help", "fly"});
    const CliRun unknown = CliFixture::finish(process);
    QCOMPARE(unknown.status, 2);
    QVERIFY2(unknown.err.contains("Unknown command \"fly\""), qPrintable(unknown.err));
}

void TestCliScripts::readingsCarryTheirUnit_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("sensor"); // a "set sensor" first, when given
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("unit");
    QTest::newRow("Celsius") << "QZ7732" << QStringList{} << "C"
                             << "\u00B0C";
    QTest::newRow("Kelvin") << "QZ7732" << QStringList{} << "K"
                            << "K";
    QTest::newRow("Fahrenheit") << "QZ7731" << QStringList{} << "F"
                                << "\u00B0F";
    QTest::newRow("ohms") << "QZ7732" << QStringList{} << "ohms"
                          << "\u03A9";
    // A thermocouple on the QZ7732 reads microvolts; the QZ7731 reads ohms.
    QTest::newRow("thermocouple") << "QZ7732" << QStringList{"set", "sensor", "K"} << "mv"
                                  << "\u00B5V";
    QTest::newRow("QZ7731 ohms") << "QZ7731" << QStringList{} << "ohms"
                                 << "\u03A9";
}

// measure --json and log --json: one JSON object a line, the value a number,
// the unit as the window shows it.
void TestCliScripts::readingsCarryTheirUnit()
{
    QFETCH(QString, model);
    QFETCH(QStringList, sensor);
    QFETCH(QString, units);
    QFETCH(QString, unit);
    CliFixture fx(Fault::None, model);
    QVERIFY(fx.started);
    if (!sensor.isEmpty())
        QCOMPARE(fx.run(sensor).status, 0);
    QCOMPARE(fx.run({"set", "units", units}).status, 0);

    const CliRun measure = fx.run({"measure", "-n", "2", "--interval", "0.1", "--json"});
    QCOMPARE(measure.status, 0);
    verifyJsonReadings(measure.out, 2, unit);

    InFolder folder;
    const CliRun log = fx.run({"log", "-", "--json", "--duration", "0.1", "--header"});
    QCOMPARE(log.status, 0);
    verifyJsonReadings(log.out, 1, unit); // no header under --json
}

void TestCliScripts::logChoices_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Log] section
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("iso");
    const QByteArray both = "[Log]\nSaveHeader=1\nIsoTime=1\n";
    QTest::newRow("nothing stored") << QByteArray() << QStringList{} << false << false;
    QTest::newRow("stored choices") << both << QStringList{} << true << true;
    QTest::newRow("stored, turned off")
        << both << QStringList{"--no-header", "--no-iso"} << false << false;
    QTest::newRow("header alone") << QByteArray("[Log]\nSaveHeader=0\n") << QStringList{"--header"}
                                  << true << false;
    QTest::newRow("iso alone") << QByteArray() << QStringList{"--iso"} << false << true;
}

// The stored choices or the flags: the header (once, in the new file), the
// ISO time as UTF-8; a second log appends to the first.
void TestCliScripts::logChoices()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, args);
    QFETCH(bool, header);
    QFETCH(bool, iso);
    CliFixture fx;
    QVERIFY(fx.started);
    storeSettings(fx, stored);
    const QString name = fx.dir.filePath("log.csv");
    for (int run = 0; run < 2; ++run)
        QCOMPARE(fx.run(QStringList{"log", name, "--duration", "0.1"} + args).status, 0);

    QList<QByteArray> lines = fileBytes(name).split('\n');
    QVERIFY2(lines.takeLast().isEmpty(), "the last line ends");
    QCOMPARE(lines.size(), header ? 3 : 2);
    if (header) {
        // The degree sign as UTF-8 in the ISO log, one byte in the default.
        const QByteArray units = iso ? "\xC2\xB0"
                                       "C"
                                     : "\xB0"
                                       "C";
        QVERIFY2(lines.first().startsWith("Time,Value in " + units + " (QZ7732 ") &&
                     lines.first().endsWith("; input A; sensor Pt100)\r"),
                 lines.first().constData());
        lines.removeFirst();
    }
    const QRegularExpression form(
        "\\A" + (iso ? kIsoTime : QString("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d")) +
        ",-?\\d+\\.\\d+\\r\\z");
    for (const QByteArray& line : lines)
        QVERIFY2(form.match(QString::fromLatin1(line)).hasMatch(), line.constData());
}

// "-" is the standard output: the log's lines there, no file named "-".
void TestCliScripts::logToStandardOutput()
{
    CliFixture fx;
    QVERIFY(fx.started);
    InFolder folder;
    const CliRun run =
        fx.run({"log", "-", "--duration", "0.5", "--interval", "0.5", "--no-iso", "--header"});
    QCOMPARE(run.status, 0);
    QVERIFY2(QRegularExpression("\\ATime,Value in .C \\(QZ7732 [^\n]*\\)\r\n"
                                "(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d,-?\\d+\\.\\d+\r\n){2}"
                                "\\z")
                 .match(run.out)
                 .hasMatch(),
             qPrintable(run.out));
    QVERIFY2(run.err.contains("2 line(s) written to the standard output"), qPrintable(run.err));
    QVERIFY(!QFile::exists("-"));
}

void TestCliScripts::measureUntilStopped_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    // -n 0 ends there as asked; a count not reached is a read stopped short.
    QTest::newRow("-n 0, Ctrl+C") << "0" << SIGINT << 0;
    QTest::newRow("-n 0, SIGTERM") << "0" << SIGTERM << 0;
    QTest::newRow("-n 50, Ctrl+C") << "50" << SIGINT << 130;
    QTest::newRow("-n 50, SIGTERM") << "50" << SIGTERM << 143;
}

void TestCliScripts::measureUntilStopped()
{
    QFETCH(QString, count);
    QFETCH(int, signal);
    QFETCH(int, status);
    CliFixture fx;
    QVERIFY(fx.started);
    QProcess process;
    fx.start(process, {"measure", "-n", count, "--interval", "0.2"});
    QTRY_VERIFY_WITH_TIMEOUT(fx.commands().count("ME") >= 3, 10000);
    ::kill(pid_t(process.processId()), signal);
    const CliRun run = CliFixture::finish(process);
    QCOMPARE(run.status, status);
    QVERIFY(run.out.count('\n') >= 2);
    QTRY_COMPARE(fx.commands().last(), QString("LO"));
    if (status != 0)
        QVERIFY2(run.err.contains(QRegularExpression("Stopped by \\S+ after \\d+ of 50 readings")),
                 qPrintable(run.err));
}

void TestCliScripts::noPortChosen_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("message");
    const QString choose = "Choose one with --port PORT (such as --port /dev/ttyUSB0); "
                           "\"morvane-cli ports --probe\" lists the ports where an instrument "
                           "answers.";
    QTest::newRow("none stored") << QByteArray("[Log]\nSaveHeader=1\n")
                                 << "No serial port is chosen. " + choose;
    // The panel stores its default at exit, even when nobody chose a port.
    QTest::newRow("the panel's default")
        << QByteArray("[Comms]\nCommPort=COM2\nActive=1\n")
        << "No serial port is chosen (the stored port COM2 is not on this system). " + choose;
    QTest::newRow("a stored device that is gone") << QByteArray("[Comms]\nCommPort=/dev/ttyUSB77\n")
                                                  << "Cannot open port /dev/ttyUSB77: not found. " +
                                                         QString(choose).replace("one", "another");
}

// Status 3 and the way to choose a port; under --json also as one object.
void TestCliScripts::noPortChosen()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    QVERIFY(!fx.writeFile("settings.ini", settings).isEmpty());
    const CliRun run = fx.run({"measure", "--json"});
    QCOMPARE(run.status, 3);
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), message);
    const QJsonObject failure = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    QCOMPARE(failure.value("error").toString(), message);
    QCOMPARE(failure.value("status"), QJsonValue(3));
    QCOMPARE(run.out, QString());
}

QTEST_GUILESS_MAIN(TestCliScripts)
#include "tst_cli_scripts.moc"
