// morvane-cli's memory commands end to end against the simulated instrument on
// a pseudo-terminal: reading a slot into a file, to stdout and as JSON, what
// went over the line, an empty slot, a wrong slot, and reads that stop (Ctrl+C,
// SIGTERM, an instrument that falls silent).
#include "CliRun.h"
#include "MemorySlots.h"
#include "PanelFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <csignal>

namespace {

// The readings the simulator keeps in slot s, as its replies give them.
QStringList slotReadings(const CliFixture& fx, int s)
{
    QStringList readings;
    for (double r : fx.sim.snapshot().memorySlots().at(s - 1))
        readings << QString::number(r, 'f', 3);
    return readings;
}

// The memory text the Memory page holds after reading Readings: a line a block.
QStringList memoryText(const QStringList& readings)
{
    QStringList lines;
    for (int i = 0; i < readings.size(); i += MemoryBlockEntries)
        lines << MemoryTextLine(readings.mid(i, MemoryBlockEntries));
    return lines;
}

// The bytes of the file the Memory page's Save writes for Lines.
QByteArray savedBytes(const QTemporaryDir& dir, const QStringList& lines)
{
    const QString name = dir.filePath(QStringLiteral("Mem panel.txt"));
    WriteTextLines(name, lines);
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not written)");
}

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// Milliseconds from each "DU" to the next, as they reached the instrument.
QList<qint64> dumpGapsMs(const PtySimulator& sim)
{
    QList<qint64> gaps;
    qint64 previous = -1;
    for (const PtySimulator::Event& e : sim.events()) {
        if (e.kind != PtySimulator::Event::CommandLine || !e.text.startsWith("DU "))
            continue;
        if (previous >= 0)
            gaps << (e.steadyNs - previous) / 1000000;
        previous = e.steadyNs;
    }
    return gaps;
}

QStringList outLines(const CliRun& run)
{
    return run.out.split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCliMemory : public QObject {
    Q_OBJECT
private slots:
    void readSlot_data();
    void readSlot();
    void fileInThePanelsForm();
    void emptySlot();
    void wrongArguments_data();
    void wrongArguments();
    void stoppedReadLeavesTheFile_data();
    void stoppedReadLeavesTheFile();
    void stoppedBeforeAnyEntry();
};

void TestCliMemory::readSlot_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("dumps");
    QTest::addColumn<QStringList>("progress");
    QTest::newRow("20 entries in slot 3")
        << 3 << 20 << QStringList{"DU 3 1 8", "DU 3 9 8", "DU 3 17 4"}
        << QStringList{"Reading entries 1 to 8 of 20", "Reading entries 9 to 16 of 20",
                       "Reading entries 17 to 20 of 20"};
    QTest::newRow("one block exactly")
        << 15 << 8 << QStringList{"DU 15 1 8"} << QStringList{"Reading entries 1 to 8 of 8"};
    QTest::newRow("one entry past a block")
        << 1 << 9 << QStringList{"DU 1 1 8", "DU 1 9 1"}
        << QStringList{"Reading entries 1 to 8 of 9", "Reading entry 9 of 9"};
    QTest::newRow("one entry") << 7 << 1 << QStringList{"DU 7 1 1"}
                               << QStringList{"Reading entry 1 of 1"};
}

// The same read into a file, to stdout and as JSON: the file as the panel
// saves the memory text, stdout its lines, JSON every entry numbered.
void TestCliMemory::readSlot()
{
    QFETCH(int, slot);
    QFETCH(int, count);
    QFETCH(QStringList, dumps);
    QFETCH(QStringList, progress);
    CliFixture fx;
    QVERIFY(fx.started);
    fx.sim.withInstrument([=](SimInstrument& i) { i.fillMemorySlot(slot, count); });
    const QStringList readings = slotReadings(fx, slot);
    QCOMPARE(readings.size(), count);
    const QStringList sent = QStringList{"LM"} + dumps + QStringList{"LO"};

    const QString name = fx.dir.filePath("Mem cli.txt");
    const CliRun toFile = fx.run({"memory", "read", QString::number(slot), name});
    QCOMPARE(toFile.status, 0);
    QVERIFY(toFile.out.isEmpty());
    QCOMPARE(fileBytes(name), savedBytes(fx.dir, memoryText(readings)));
    QTRY_COMPARE(fx.commands(), sent);
    // The instrument gets its pause between two "DU".
    for (qint64 gap : dumpGapsMs(fx.sim))
        QVERIFY2(gap >= MemoryBlockPauseMs, qPrintable(QString::number(gap)));
    // Progress: a line a block, before it goes.
    QCOMPARE(toFile.err.split('\n').filter(QRegularExpression("^Reading")), progress);
    QVERIFY2(toFile.err.contains(QStringLiteral("Slot %1 read: %2 of %2 blocks, %3 received.")
                                     .arg(slot)
                                     .arg(dumps.size())
                                     .arg(count == 1 ? QStringLiteral("1 entry")
                                                     : QStringLiteral("%1 entries").arg(count))),
             qPrintable(toFile.err));

    const CliRun printed = fx.run({"memory", "read", QString::number(slot)});
    QCOMPARE(printed.status, 0);
    QCOMPARE(outLines(printed), memoryText(readings));

    const CliRun json = fx.run({"memory", "read", QString::number(slot), "--json"});
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("slot").toInt(), slot);
    QCOMPARE(object.value("count").toInt(), count);
    QCOMPARE(object.value("complete").toBool(), true);
    // The values as JSON numbers.
    const QJsonArray entries = object.value("entries").toArray();
    QCOMPARE(entries.size(), readings.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].toObject().value("entry").toInt(), i + 1);
        QCOMPARE(entries[i].toObject().value("value"), QJsonValue(readings[i].toDouble()));
    }
    QTRY_COMPARE(fx.commands(), sent + sent + sent);
}

// The file's bytes themselves: readings joined by commas, 8 a line, CR LF.
void TestCliMemory::fileInThePanelsForm()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const QVector<double> readings{21.5,  -0.25, 3,     100.125, 7.5,   8.25,
                                   9.125, 10,    11.75, 0.002,   -40.5, 0.999};
    fx.sim.withInstrument([&](SimInstrument& i) { i.setMemorySlot(2, readings); });
    const QString name = fx.dir.filePath("Mem two.txt");
    const CliRun run = fx.run({"memory", "read", "2", name});
    QCOMPARE(run.status, 0);
    QCOMPARE(fileBytes(name), QByteArray("21.500,-0.250,3.000,100.125,7.500,8.250,9.125,10.000\r\n"
                                         "11.750,0.002,-40.500,0.999\r\n"));
}

void TestCliMemory::emptySlot()
{
    CliFixture fx;
    QVERIFY(fx.started);
    fx.sim.withInstrument([](SimInstrument& i) { i.setMemorySlot(4, {}); });
    // A file of an earlier read does not stay behind as if read now.
    const QString name = fx.writeFile("Mem empty.txt", "21.100,21.128\r\n");
    QVERIFY(!name.isEmpty());
    const CliRun toFile = fx.run({"memory", "read", "4", name});
    QCOMPARE(toFile.status, 0);
    QVERIFY2(toFile.err.contains("Memory slot 4 is empty."), qPrintable(toFile.err));
    QCOMPARE(QFileInfo(name).size(), 0);

    const CliRun printed = fx.run({"memory", "read", "4"});
    QCOMPARE(printed.status, 0);
    QVERIFY(printed.out.isEmpty());

    const CliRun json = fx.run({"memory", "read", "4", "--json"});
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("slot").toInt(), 4);
    QVERIFY(object.value("entries").isArray());
    QVERIFY(object.value("entries").toArray().isEmpty());
    QTRY_COMPARE(fx.commands(), (QStringList{"LM", "LO", "LM", "LO", "LM", "LO"}));
}

void TestCliMemory::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString range = "SLOT is a memory slot from 1 to 15";
    QTest::newRow("slot 0") << QStringList{"memory", "read", "0"} << range;
    QTest::newRow("slot 16") << QStringList{"memory", "read", "16", "out.txt"} << range;
    QTest::newRow("not a number") << QStringList{"memory", "read", "three"} << range;
    QTest::newRow("hexadecimal") << QStringList{"memory", "read", "$3"} << range;
    QTest::newRow("no slot") << QStringList{"memory", "read"} << "memory read SLOT [FILE]";
    QTest::newRow("one too many") << QStringList{"memory", "read", "3", "a.txt", "b.txt"}
                                  << "memory read SLOT [FILE]";
    QTest::newRow("unknown") << QStringList{"memory", "erase"} << "memory read SLOT [FILE]";
    QTest::newRow("file cannot be written")
        << QStringList{"memory", "read", "3", "/nonexistent/Mem.txt"}
        << "Cannot write file \"/nonexistent/Mem.txt\": its folder /nonexistent does not exist. "
           "Nothing was read.";
    QTest::newRow("file of the system") << QStringList{"memory", "read", "3", "/proc/version"}
                                        << "Cannot write file \"/proc/version\": ";
}

// A wrong command sends nothing: the port is not even opened.
void TestCliMemory::wrongArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    const CliRun run = fx.run(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QTest::qWait(200);
    QVERIFY(fx.commands().isEmpty());
}

void TestCliMemory::stoppedReadLeavesTheFile_data()
{
    QTest::addColumn<int>("signal"); // 0: the instrument falls silent instead
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString read = "Slot 12 stopped: 3 of 128 blocks, 24 entries received; ";
    QTest::newRow("Ctrl+C") << SIGINT << 130 << read + "Ctrl+C came.\n";
    QTest::newRow("SIGTERM") << SIGTERM << 143 << read + "SIGTERM came.\n";
    QTest::newRow("silence") << 0 << 4 << read + "the instrument did not answer \"DU 12 25 8\".\n";
}

// A read that stops after three blocks leaves the complete file of an earlier
// read as it was; what was read goes beside it, and says so; the status is
// no success.
void TestCliMemory::stoppedReadLeavesTheFile()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    QFETCH(QString, message);
    CliFixture fx;
    QVERIFY(fx.started);
    fx.sim.withInstrument([](SimInstrument& i) { i.fillMemorySlot(12, 1024); });
    const QByteArray earlier = "21.100,21.128\r\n";
    const QString name = fx.writeFile("Mem 12.txt", earlier);
    QVERIFY(!name.isEmpty());
    std::atomic<qint64> pid{0};
    if (signal != 0) {
        // The signal comes as the instrument receives the third block's "DU".
        fx.faultAfter([&pid, signal](const QByteArray& line) {
            if (line == "DU 12 17 8" && pid > 0)
                ::kill(pid_t(pid.exchange(0)), signal);
            return false;
        });
    } else {
        // It answers the third block, then falls silent.
        fx.faultAfter([](const QByteArray& line) { return line == "DU 12 17 8"; });
    }
    QProcess process;
    fx.start(process, {"memory", "read", "12", name});
    QVERIFY(process.waitForStarted());
    pid = process.processId();
    const CliRun run = CliFixture::finish(process);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message) &&
                 run.err.contains("The 24 entries read were written to " + name + ".part; " + name +
                                  " was left as it was.\n"),
             qPrintable(run.err));
    QCOMPARE(fileBytes(name), earlier);
    const QStringList lines = memoryText(slotReadings(fx, 12)).mid(0, 3);
    QCOMPARE(fileBytes(name + ".part"), savedBytes(fx.dir, lines));
    QTRY_COMPARE(fx.commands().last(), QString("LO"));
    QCOMPARE(fx.commands().filter("DU ").size(), signal != 0 ? 3 : 4);
}

// Stopped with nothing read, and to stdout: the file stays, no part is kept;
// what was printed is marked incomplete.
void TestCliMemory::stoppedBeforeAnyEntry()
{
    CliFixture fx;
    QVERIFY(fx.started);
    fx.sim.withInstrument([](SimInstrument& i) { i.fillMemorySlot(2, 20); });
    // It answers "LM", then falls silent.
    fx.faultAfter([](const QByteArray& line) { return line == "LM"; });
    const QString name = fx.writeFile("Mem 2.txt", "1.000\r\n");
    const CliRun run = fx.run({"memory", "read", "2", name});
    QCOMPARE(run.status, 4);
    QVERIFY2(run.err.contains("No entry was read; " + name + " was left as it was."),
             qPrintable(run.err));
    QCOMPARE(fileBytes(name), QByteArray("1.000\r\n"));
    QVERIFY(!QFile::exists(name + ".part"));

    fx.sim.setFault(Fault::None);
    const CliRun json = fx.run({"memory", "read", "2", "--json"});
    QCOMPARE(json.status, 4);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("complete").toBool(true), false);
    QVERIFY(object.value("entries").toArray().isEmpty());
}

QTEST_GUILESS_MAIN(TestCliMemory)
#include "tst_cli_memory.moc"
