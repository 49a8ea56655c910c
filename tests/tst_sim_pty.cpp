// The simulated thermometer served on a pseudo-terminal: it answers what
// the panel sends, its faults as the line shows them, and a prompt hang-up.
#include "PtySimulator.h"
#include "SimInstrument.h"
#include "SimPtyClient.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Fault = PtySimulator::Fault;

} // namespace

class TestSimPty : public QObject {
    Q_OBJECT
private slots:
    void ptyServesCommands();
    void ptyFaults_data();
    void ptyFaults();
    void ptyStopHangsUpPromptly();
};

void TestSimPty::ptyServesCommands()
{
    PtySimulator sim;
    QVERIFY(sim.start());
    QVERIFY(sim.portName().startsWith("/dev/pts/"));
    const QByteArray id = SimInstrument().respond("ID");
    {
        PtyClient client(sim.portName());
        QVERIFY(client.fd() >= 0);
        QVERIFY(client.send("ID\r"));
        QCOMPARE(client.readLine(), id);
        // An LF after the CR is ignored; two commands in one write get two replies.
        QVERIFY(client.send("un k\r\nSU\r"));
        QCOMPARE(client.readLine(), QByteArray("0\r"));
        QCOMPARE(client.readLine().split(',').value(2), QByteArray("2"));
    }
    QCOMPARE(sim.commands(), (QList<QByteArray>{"ID", "un k", "SU"}));
    QCOMPARE(sim.snapshot().units(), 2);

    using E = PtySimulator::Event;
    // The last reply's event is recorded just after its bytes went out.
    QTRY_COMPARE(sim.events().size(), 9);
    const QList<E> events = sim.events();
    QCOMPARE(events[0].kind, E::CommandFirstByte);
    QCOMPARE(events[1].kind, E::CommandLine);
    QCOMPARE(events[1].text, QByteArray("ID"));
    QCOMPARE(events[2].kind, E::ReplyLastByteWritten);
    QCOMPARE(events[2].text, id);
    for (int i = 1; i < events.size(); ++i)
        QVERIFY(events[i].steadyNs >= events[i - 1].steadyNs);
    sim.clearEvents();
    QVERIFY(sim.events().isEmpty());

    // The program closes its port and opens it again: the line still works.
    sim.withInstrument([](SimInstrument& instrument) { instrument.holdTemperatures(21.5, 21.0); });
    PtyClient again(sim.portName());
    QVERIFY(again.send("ME\r"));
    QCOMPARE(again.readLine(), QByteArray("0,294.650\r"));
}

void TestSimPty::ptyFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("minGapMs");    // longest pause between two bursts
    QTest::addColumn<int>("minSpreadMs"); // first to last burst

    const QByteArray id = SimInstrument().respond("ID");
    QTest::newRow("none") << int(Fault::None) << id << 0 << 0;
    QTest::newRow("no reply") << int(Fault::NoReply) << QByteArray() << 0 << 0;
    QTest::newRow("split") << int(Fault::SplitReply) << id << 200 << 200;
    QTest::newRow("two replies") << int(Fault::TwoReplies) << id + id << 0 << 0;
    QTest::newRow("bad status") << int(Fault::BadStatus) << "1" + id.mid(1) << 0 << 0;
    // 16 bytes, 5 ms apart.
    QTest::newRow("slow bytes") << int(Fault::SlowBytes) << id << 0 << 60;
    QTest::newRow("no CR") << int(Fault::NoCR) << id.chopped(1) << 0 << 0;
    // The status "0" stays, the zeros after it read as letters.
    QTest::newRow("garbled") << int(Fault::Garbled) << "0" + id.mid(1).replace('0', 'O') << 0 << 0;
}

void TestSimPty::ptyFaults()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, expected);
    QFETCH(int, minGapMs);
    QFETCH(int, minSpreadMs);

    PtySimulator::Options options;
    options.splitPauseMs = 250;
    options.byteDelayMs = 5;
    PtySimulator sim(options);
    QVERIFY(sim.start());
    PtyClient client(sim.portName());
    sim.setFault(Fault(fault)); // takes effect for the next reply
    QVERIFY(client.send("ID\r"));

    const QList<PtyClient::Chunk> chunks = client.readUntilQuiet(500);
    QCOMPARE(PtyClient::joined(chunks), expected);
    qint64 longestGap = 0;
    for (int i = 1; i < chunks.size(); ++i)
        longestGap = qMax(longestGap, chunks[i].ms - chunks[i - 1].ms);
    QVERIFY2(longestGap >= minGapMs, qPrintable(QString::number(longestGap)));
    if (minSpreadMs > 0)
        QVERIFY(chunks.last().ms - chunks.first().ms >= minSpreadMs);
    // A silent instrument still heard the command.
    QCOMPARE(sim.commands(), QList<QByteArray>{"ID"});
}

void TestSimPty::ptyStopHangsUpPromptly()
{
    PtySimulator::Options options;
    options.fault = Fault::SplitReply;
    options.splitPauseMs = 10000;
    PtySimulator sim(options);
    QVERIFY(sim.start());
    const QString port = sim.portName();
    PtyClient client(port);
    QVERIFY(client.send("ID\r"));
    QVERIFY(!client.readUntilQuiet(300).isEmpty()); // first half only

    // stop() does not sit out the pause of the reply under way.
    QElapsedTimer timer;
    timer.start();
    sim.stop();
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!sim.isRunning());

    pollfd p{client.fd(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 500), 1);
    QVERIFY(p.revents & POLLHUP);
    char byte = 0;
    errno = 0;
    const ssize_t n = ::read(client.fd(), &byte, 1);
    QVERIFY(n == 0 || (n < 0 && errno == EIO));
    QVERIFY(!QFileInfo::exists(port));
    QVERIFY(::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY) < 0);
}

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_sim_pty.moc"
