// morvane-cli's table commands against the simulated instrument on a
// pseudo-terminal: the correction table and the smart probe's table read,
// written to a file and sent back, the probe's serial number and its
// initialisation, arguments refused before anything is sent, and a send that
// stops part way.
#include "CliRun.h"
#include "CorrectionTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

using Table = QVector<QPair<double, double>>;

// Writes Bytes to Name in the fixture's folder; returns its path.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

Table tableOf(const SimInstrument& instrument, const QString& group)
{
    return group == "probe" ? instrument.probeTable() : instrument.correctionTable();
}

// A file as a user writes one: LF or CR LF, blanks before a number.
const QByteArray kFile = "100.05 0\r\n119.4 50\n  138.51 100\r\n";
const Table kTable{{100.05, 0.0}, {119.4, 50.0}, {138.51, 100.0}};
// The same rows as the instrument lists them and the panel writes them.
const QByteArray kWritten =
    "   100.050      0.000\r\n   119.400     50.000\r\n   138.510    100.000\r\n";

} // namespace

class TestCliTables : public QObject {
    Q_OBJECT
private slots:
    void sendThenRead_data();
    void sendThenRead();
    void probeSerialAndInit();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void sendStopsPartWay_data();
    void sendStopsPartWay();
    void portLostWhileSending();
};

void TestCliTables::sendThenRead_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("normalise"); // as the group's page loads a file

    QTest::newRow("correction table") << "table"
                                      << "LI"
                                      << "E1" << true;
    QTest::newRow("probe table") << "probe"
                                 << "LP"
                                 << "E2" << false;
}

// A file sent becomes the instrument's table; read back it gives the panel's
// own file, which sends the same row commands again.
void TestCliTables::sendThenRead()
{
    QFETCH(QString, group);
    QFETCH(QString, listing);
    QFETCH(QString, prefix);
    QFETCH(bool, normalise);
    CliFixture fx;
    QVERIFY(fx.started);
    const QString sent = fx.writeFile("sent.txt", kFile);

    const CliRun send = fx.run({group, "send", sent});
    QCOMPARE(send.status, 0);
    QCOMPARE(send.out, QString());
    QCOMPARE(send.err, QString("Sending row 1 of 3\nSending row 2 of 3\nSending row 3 of 3\n"
                               "Send ended: 3 of 3 rows sent.\n"));
    const QStringList rowCommands{prefix + " 3 0   100.050     0.000",
                                  prefix + " 3 1   119.400    50.000",
                                  prefix + " 3 2   138.510   100.000"};
    QTRY_COMPARE(fx.commands(), rowCommands + QStringList{"LO"});
    QCOMPARE(tableOf(fx.sim.snapshot(), group), kTable);

    const QString read = fx.dir.filePath("read.txt");
    const CliRun toFile = fx.run({group, "read", read});
    QCOMPARE(toFile.status, 0);
    QCOMPARE(readFile(read), kWritten);
    QCOMPARE(CorrectionTable::rowCommands(prefix, CorrectionTable::loadFile(read, normalise)),
             rowCommands);

    const CliRun printed = fx.run({group, "read"});
    QCOMPARE(printed.status, 0);
    QCOMPARE(printed.out.toLatin1(), QByteArray(kWritten).replace("\r\n", "\n"));

    const CliRun json = fx.run({group, "read", "--json"});
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("rows").toArray(),
             (QJsonArray{QJsonArray{100.05, 0}, QJsonArray{119.4, 50}, QJsonArray{138.51, 100}}));
    QTRY_COMPARE(fx.commands().mid(4), (QStringList{listing, "LO", listing, "LO", listing, "LO"}));
    // Reading changes nothing.
    QCOMPARE(tableOf(fx.sim.snapshot(), group), kTable);
}

// "probe serial NEW" sets the number as the Probe page does and prints it read
// back; "probe init" empties the probe's table and serial number.
void TestCliTables::probeSerialAndInit()
{
    CliFixture fx;
    QVERIFY(fx.started);
    QVERIFY(!fx.sim.snapshot().probeTable().isEmpty());
    const CliRun set = fx.run({"probe", "serial", "4711"});
    QCOMPARE(set.status, 0);
    QCOMPARE(set.out, QString("4711\n"));
    QTRY_COMPARE(fx.commands(), (QStringList{"S!", "4711", "S@", "LO"}));
    QCOMPARE(fx.sim.snapshot().probeSerial(), 4711);

    const CliRun init = fx.run({"probe", "init"});
    QCOMPARE(init.status, 0);
    QTRY_COMPARE(fx.commands().mid(4), (QStringList{"FP", "LO"}));
    QCOMPARE(fx.sim.snapshot().probeSerial(), 0);
    QVERIFY(fx.sim.snapshot().probeTable().isEmpty());

    // An empty table reads as no rows and writes an empty file.
    const CliRun json = fx.run({"probe", "read", "--json"});
    QCOMPARE(json.out, QString("{\"rows\":[]}\n"));
    const QString read = fx.dir.filePath("empty.txt");
    QCOMPARE(fx.run({"probe", "read", read}).status, 0);
    QCOMPARE(readFile(read), QByteArray());
}

void TestCliTables::refusedBeforeSending_data()
{
    QTest::addColumn<QStringList>("args"); // "FILE" stands for the file below
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    const QByteArray two = "1 2\r\n3 4\r\n";
    QTest::newRow("table alone") << QStringList{"table"} << two << "Use \"table read [FILE]\"";
    QTest::newRow("read, two files")
        << QStringList{"table", "read", "FILE", "FILE"} << two << "Use \"table read [FILE]\"";
    QTest::newRow("send, no file")
        << QStringList{"probe", "send"} << two << "Use \"probe read [FILE]\"";
    QTest::newRow("init, an argument")
        << QStringList{"probe", "init", "FILE"} << two << "Use \"probe read [FILE]\"";
    QTest::newRow("no such file") << QStringList{"table", "send", "/nonexistent/cor.txt"} << two
                                  << "Cannot open file \"/nonexistent/cor.txt\"";
    QTest::newRow("serial beyond 9999")
        << QStringList{"probe", "serial", "10000"} << two << "0 to 9999, not \"10000\"";
    QTest::newRow("serial not a number")
        << QStringList{"probe", "serial", "12a"} << two << "0 to 9999, not \"12a\"";
    // The pages' Clear empties only the window: no command clears a table.
    QTest::newRow("table clear") << QStringList{"table", "clear"} << two
                                 << "no command that clears it";
    QTest::newRow("probe clear") << QStringList{"probe", "clear"} << two
                                 << "\"probe init\" clears the probe's table";

    QByteArray eleven;
    for (int k = 1; k <= 11; ++k)
        eleven += QByteArray::number(k) + " 0\r\n";
    QTest::newRow("eleven rows") << QStringList{"table", "send", "FILE"} << eleven
                                 << "holds 11 table rows; the table has room for 10. Nothing "
                                    "was sent.";
    QTest::newRow("no rows") << QStringList{"table", "send", "FILE"} << QByteArray("\r\n  \r\n")
                             << "it holds no table rows. Nothing was sent.";
    QTest::newRow("no rows, probe") << QStringList{"probe", "send", "FILE"} << QByteArray()
                                    << "\"probe init\" clears the probe's table";
    // The Probe page keeps the tokens as they stand, so a row that is not two
    // numbers is refused; the Tables page reads a missing number as 0.
    QTest::newRow("probe row without degrees")
        << QStringList{"probe", "send", "FILE"} << QByteArray("1 2\r\n3\r\n")
        << "row 2 (\"3 \") is not two numbers";
    QTest::newRow("beyond a float")
        << QStringList{"table", "send", "FILE"} << QByteArray("1 2\r\n1e39 4\r\n")
        << "row 2 (\"1e39 4\") is not two numbers";
    // Text is not read as 0 where nobody sees the rows before they go out.
    QTest::newRow("decimal commas")
        << QStringList{"table", "send", "FILE"} << QByteArray("10,5 0,25\r\n20,5 0,5\r\n")
        << "row 1 (\"10,5 0,25\") is not two numbers";
    QTest::newRow("words") << QStringList{"table", "send", "FILE"}
                           << QByteArray("1 2\r\nabc def\r\n")
                           << "row 2 (\"abc def\") is not two numbers";
}

// Wrong arguments and files that cannot be sent end with status 2 before the
// port opens.
void TestCliTables::refusedBeforeSending()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    const QString path = fx.writeFile("table.txt", file);
    args.replaceInStrings(QRegularExpression("^FILE$"), path);
    const CliRun run = fx.run(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QTest::qWait(100);
    QCOMPARE(fx.commands(), QStringList());
}

void TestCliTables::sendStopsPartWay_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("answered"); // rows answered before the fault
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("silent after row 2")
        << int(Fault::NoReply) << 2 << 4
        << "Send stopped at row 3 of 3: the instrument did not answer \"E1 3 2 "
           "  138.510   100.000\". The last row the instrument acknowledged was row 2 of 3; the "
           "correction table may be partly written.";
    QTest::newRow("refused after row 1")
        << int(Fault::BadStatus) << 1 << 5
        << "Send stopped at row 2 of 3: the instrument refused \"E1 3 1   119.400    "
           "50.000\": status 1. The last row the instrument acknowledged was row 1 of 3";
    QTest::newRow("silent from the start")
        << int(Fault::NoReply) << 0 << 4
        << "Send stopped at row 1 of 3: the instrument did not answer \"E1 3 0   "
           "100.050     0.000\". The instrument acknowledged no row.";
}

// The send stops at the first row not acknowledged, and says which was the
// last that was.
void TestCliTables::sendStopsPartWay()
{
    QFETCH(int, fault);
    QFETCH(int, answered);
    QFETCH(int, status);
    QFETCH(QString, message);
    CliFixture fx(answered == 0 ? Fault(fault) : Fault::None);
    QVERIFY(fx.started);
    int rows = 0;
    fx.faultAfter(
        [&rows, answered](const QByteArray& line) {
            return line.startsWith("E1") && ++rows == answered;
        },
        Fault(fault));
    const CliRun run = fx.run({"table", "send", fx.writeFile("cor.txt", kFile)});
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains(QString("Sending row %1 of 3\n").arg(answered + 1)) &&
                 !run.err.contains(QString("Sending row %1 of 3\n").arg(answered + 2)),
             qPrintable(run.err));
    QTRY_COMPARE(fx.commands().size(), answered + 2);
    QCOMPARE(fx.commands().last(), QString("LO"));
}

// The port goes while a row awaits its answer: status 3, and the message
// still names the last row acknowledged.
void TestCliTables::portLostWhileSending()
{
    CliFixture fx;
    QVERIFY(fx.started);
    fx.faultAfter([](const QByteArray& line) { return line.startsWith("E2 3 1"); });
    QProcess process;
    process.start(MORVANE_CLI,
                  {"--settings", fx.settings, "probe", "send", fx.writeFile("probe.txt", kFile)});
    QTRY_VERIFY_WITH_TIMEOUT(fx.commands().size() == 3, 10000);
    fx.sim.stop();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(err.contains("Send stopped at row 3 of 3: the port closed.") &&
                 err.contains("The last row the instrument acknowledged was row 2 of 3; the "
                              "probe table may be partly written."),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCliTables)
#include "tst_cli_tables.moc"
