// The port probe: each port asked for "ID" in turn, who answered where, a found
// instrument handed back to local control, and a silent port given up at its
// deadline on the program's clock (stepped here: no test waits for it).
#include "ClockDoubles.h"
#include "PortProbe.h"
#include "PtySimulator.h"
#include "TestPty.h"

#include <QtTest>

namespace {

// What a probe said, one line a signal.
struct ProbeRecord {
    explicit ProbeRecord(PortProbe& probe)
    {
        QObject::connect(
            &probe, &PortProbe::progress, &probe,
            [this](const QString& port, int index, int count) {
                lines << QStringLiteral("asking %1 %2/%3").arg(port).arg(index + 1).arg(count);
            });
        QObject::connect(
            &probe, &PortProbe::found, &probe, [this](const QString& port, const InstrumentId& id) {
                lines << QStringLiteral("found %1 %2").arg(port, DescribeInstrument(id));
            });
        QObject::connect(&probe, &PortProbe::silent, &probe,
                         [this](const QString& port, const QString& why) {
                             lines << QStringLiteral("silent %1 %2").arg(port, why);
                         });
        QObject::connect(&probe, &PortProbe::finished, &probe,
                         [this] { lines << QStringLiteral("finished"); });
    }
    bool finished() const { return lines.contains(QStringLiteral("finished")); }
    QStringList lines;
};

const QString kMissing = QStringLiteral("/dev/ttyNoSuchPortForTheProbe");

} // namespace

class TestPortProbe : public QObject {
    Q_OBJECT
private slots:
    void asksEachPortInTurn();
    void decodesTheAnswer_data();
    void decodesTheAnswer();
    void newRunReplacesTheOneGoing();
};

// An instrument, a port that never answers and a port that is not there:
// each is asked once, in order, and the silent one is let go exactly at its
// deadline. The instrument found is back in local control afterwards.
void TestPortProbe::asksEachPortInTurn()
{
    SteppedClock clock;
    const ScopedClock useClock(&clock);
    PtySimulator::Options options;
    options.model = SimInstrument::Model::QZ7731;
    PtySimulator sim(options);
    QVERIFY(sim.start());
    Pty quiet;
    QVERIFY(quiet.ok());

    PortProbe probe;
    ProbeRecord record(probe);
    probe.start({sim.portName(), quiet.path(), kMissing});
    QVERIFY(probe.running());
    QCOMPARE(quiet.takeAtLeast(3, 5000), QByteArray("ID\r"));
    clock.advance(PortProbe::AnswerMs - 10);
    QTest::qWait(20);
    QCOMPARE(record.lines.size(), 3); // still waiting for the quiet port
    clock.advance(10);
    QTRY_VERIFY(record.finished());

    QCOMPARE(record.lines.mid(0, 5),
             (QStringList{"asking " + sim.portName() + " 1/3",
                          "found " + sim.portName() + " QZ7731 V1.12/03125",
                          "asking " + quiet.path() + " 2/3",
                          "silent " + quiet.path() + " no answer within 1 s",
                          "asking " + kMissing + " 3/3"}));
    QVERIFY2(record.lines.value(5).startsWith("silent " + kMissing + " "),
             qPrintable(record.lines.value(5)));
    QVERIFY(record.lines.value(5).size() > QString("silent " + kMissing + " ").size());
    QCOMPARE(record.lines.size(), 7);
    QVERIFY(!probe.running());
    QCOMPARE(sim.commands(), (QList<QByteArray>{"ID", "LO"}));
    QVERIFY(!sim.snapshot().remote());
    QCOMPARE(quiet.take(), QByteArray()); // nothing after "ID"
}

void TestPortProbe::decodesTheAnswer_data()
{
    QTest::addColumn<QByteArrayList>("answer"); // sent in these parts
    QTest::addColumn<QString>("said");          // after the port's name

    QTest::newRow("QZ7732") << QByteArrayList{"0,0,V2.07,04711\r"} << "found QZ7732 V2.07/04711";
    QTest::newRow("in two parts") << QByteArrayList{"0,1,V1.", "12,03125\r\n"}
                                  << "found QZ7731 V1.12/03125";
    QTest::newRow("a model of another code")
        << QByteArrayList{"0,5,V9.00,00001\r"} << "found model 5 V9.00/00001";
    QTest::newRow("refused") << QByteArrayList{"1,0,V2.07,04711\r"}
                             << "silent answered \"1,0,V2.07,04711\", not as the instrument does";
    QTest::newRow("no serial number")
        << QByteArrayList{"0,0,V2.07\r"}
        << "silent answered \"0,0,V2.07\", not as the instrument does";
    QTest::newRow("model not a number")
        << QByteArrayList{"0,QZ,V2.07,04711\r"}
        << "silent answered \"0,QZ,V2.07,04711\", not as the instrument does";
    QTest::newRow("line noise") << QByteArrayList{QByteArrayLiteral("\x01\x7f?0zz\r")}
                                << "silent answered \"..?0zz\", not as the instrument does";
}

// A whole line answers; only an instrument's identity counts as found, and
// only a found instrument is sent "LO" (given up at the deadline when it
// does not answer that).
void TestPortProbe::decodesTheAnswer()
{
    QFETCH(QByteArrayList, answer);
    QFETCH(QString, said);
    SteppedClock clock;
    const ScopedClock useClock(&clock);
    Pty pty;
    QVERIFY(pty.ok());
    PortProbe probe;
    ProbeRecord record(probe);
    probe.start({pty.path()});
    QCOMPARE(pty.takeAtLeast(3, 5000), QByteArray("ID\r"));
    for (const QByteArray& part : answer) {
        QTest::qWait(20);
        QVERIFY2(record.lines.size() == 1,
                 qPrintable(record.lines.join(" | "))); // not before the CR
        pty.send(part);
    }
    QTRY_VERIFY2(record.lines.size() >= 2, qPrintable(record.lines.join(" | ")));
    QCOMPARE(record.lines.at(1),
             said.section(' ', 0, 0) + ' ' + pty.path() + ' ' + said.section(' ', 1));
    const bool found = said.startsWith("found");
    if (found) {
        QCOMPARE(pty.takeAtLeast(3, 5000), QByteArray("LO\r"));
        QVERIFY(probe.running());
        clock.advance(PortProbe::AnswerMs);
    }
    QTRY_VERIFY(record.finished());
    QCOMPARE(record.lines.size(), 3); // nothing said of an unanswered "LO"
    QCOMPARE(pty.take(), QByteArray());
}

// Starting again ends the run going without a word from it: its silent port
// is not reported when the clock passes its deadline, and the new run asks
// and finishes on its own. An empty list finishes at once.
void TestPortProbe::newRunReplacesTheOneGoing()
{
    SteppedClock clock;
    const ScopedClock useClock(&clock);
    Pty quiet;
    Pty other;
    QVERIFY(quiet.ok() && other.ok());
    PortProbe probe;
    ProbeRecord record(probe);
    probe.start({quiet.path(), kMissing});
    QCOMPARE(quiet.takeAtLeast(3, 5000), QByteArray("ID\r"));
    probe.start({other.path()});
    QCOMPARE(other.takeAtLeast(3, 5000), QByteArray("ID\r"));
    other.send("1\r");
    QTRY_VERIFY(record.finished());
    clock.advance(2 * PortProbe::AnswerMs);
    QTest::qWait(20);
    QCOMPARE(record.lines,
             (QStringList{"asking " + quiet.path() + " 1/2", "asking " + other.path() + " 1/1",
                          "silent " + other.path() + " answered \"1\", not as the instrument does",
                          "finished"}));

    record.lines.clear();
    probe.start({});
    QCOMPARE(record.lines, QStringList{"finished"});
    QVERIFY(!probe.running());
}

QTEST_GUILESS_MAIN(TestPortProbe)
#include "tst_portprobe.moc"
