// The serial port against a real pseudo-terminal: block forming and timing,
// one-at-a-time delivery, and writes.

#include "PortRecorder.h"
#include "SerialPortNG.h"
#include "TestPty.h"

#include <QtTest>

// Each slot builds its own Pty, Recorder and port, so no state carries from one test to the next.
// The Recorder is attached before the port opens, so it sees every block and write completion from
// the first byte on.
class TestSerialPort : public QObject {
    Q_OBJECT

private slots:
    // --- receiving -------------------------------------------------------

    void shortReplyIsOneBlockAfterTheExtraTime()
    {
        Pty pty;
        QVERIFY(pty.ok());
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        openOn(port, pty);
        QVERIFY(port.Active());
        QTest::qWait(400); // the line idle for a while, as between commands

        // Taken just before sending: the block's atMs minus this value is the delay until the port
        // closed the block.
        const qint64 sent = nowMs();
        pty.send("0 1.234\r");
        QTRY_COMPARE_WITH_TIMEOUT(rec.blocks.size(), 1, 2000);
        // The further 400 ms wait checks that no second block follows, so the reply was neither
        // split nor repeated.
        QTest::qWait(400);
        QCOMPARE(rec.blocks.size(), 1);
        QCOMPARE(rec.blocks[0].data, QByteArray("0 1.234\r"));
        QCOMPARE(rec.blocks[0].flags, 0);
        const qint64 delay = rec.blocks[0].atMs - sent;
        // The default receive extra time is 250 ms (the value the settings test expects stored),
        // so the block should not come sooner. The lower bound sits a little under 250 and the
        // upper bound leaves room for a busy machine.
        QVERIFY2(delay >= 235 && delay <= 600, qPrintable(QString::number(delay)));
        // Once the block has been delivered, the port reports no pending cluster: length -1 and an
        // empty TakeCluster.
        QCOMPARE(port.PendingClusterLength(), -1);
        QCOMPARE(port.TakeCluster(), QByteArray());
    }

    // extraMs is the receive extra time set on the port and pauseMs is the gap between the two
    // halves of the reply. With 250 ms, a 100 ms gap stays inside one block and a 450 ms gap
    // splits it in two. At 700 ms the same 450 ms gap is bridged.
    void pauseSplitsReply_data()
    {
        QTest::addColumn<int>("extraMs");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("pause shorter than the rule") << 250 << 100 << QStringList{"0 1.234\r"};
        QTest::newRow("pause longer than the rule") << 250 << 450 << QStringList{"0 1.", "234\r"};
        QTest::newRow("longer extra time bridges it") << 700 << 450 << QStringList{"0 1.234\r"};
    }
    void pauseSplitsReply()
    {
        QFETCH(int, extraMs);
        QFETCH(int, pauseMs);
        QFETCH(QStringList, expected);
        Pty pty;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        // Set before opening, so the rule already applies to the first half.
        port.setRTOExtraDelayTime(extraMs);
        openOn(port, pty);

        pty.send("0 1.");
        QTest::qWait(pauseMs);
        pty.send("234\r");
        // The test waits on the joined bytes rather than the block count, because the count
        // differs from row to row. 3000 ms covers the 700 ms extra time plus the pause.
        QTRY_COMPARE_WITH_TIMEOUT(rec.joined(), QByteArray("0 1.234\r"), 3000);
        // All bytes are in at this point; the short wait lets any late extra block show up before
        // the split is compared.
        QTest::qWait(100);
        QStringList got;
        for (const Block& b : rec.blocks)
            got.append(QString::fromLatin1(b.data));
        QCOMPARE(got, expected);
    }

    // Each total is larger than its cluster size, so the size limit, not the idle rule, has to
    // close the first block.
    void sizeClosesBlockAtOnce_data()
    {
        QTest::addColumn<int>("clusterSize");
        QTest::addColumn<int>("total");
        QTest::newRow("default cluster, 5000 bytes") << 3072 << 5000;
        QTest::newRow("small cluster") << 100 << 1000;
    }
    void sizeClosesBlockAtOnce()
    {
        QFETCH(int, clusterSize);
        QFETCH(int, total);
        Pty pty;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        port.setClusterSize(clusterSize);
        openOn(port, pty);

        QByteArray data;
        for (int i = 0; i < total; ++i)
            data.append(char('A' + i % 26));
        const qint64 sent = nowMs();
        pty.send(data);
        QTRY_VERIFY_WITH_TIMEOUT(!rec.blocks.isEmpty(), 2000);
        // Under 150 ms, well below the 250 ms default extra time, shows that size closed the block
        // and not the idle rule.
        QVERIFY2(rec.blocks[0].atMs - sent < 150,
                 qPrintable(QString::number(rec.blocks[0].atMs - sent)));
        // The check only requires at least one full cluster in the first block, not exactly one.
        QVERIFY(rec.blocks[0].data.size() >= clusterSize);
        QTRY_COMPARE_WITH_TIMEOUT(rec.joined().size(), data.size(), 3000);
        QCOMPARE(rec.joined(), data);
    }

    // setup runs after the port has opened (see receivedBytesAreFiltered), so these settings are
    // changed on an open port.
    void receivedBytesAreFiltered_data()
    {
        QTest::addColumn<PortAction>("setup");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("expected");
        const PortAction none = [](TSerialPortNG&) {};
        QTest::newRow("NUL kept") << none << QByteArray("A\0B\r", 4) << QByteArray("A\0B\r", 4);
        QTest::newRow("NUL stripped")
            << PortAction([](TSerialPortNG& p) { p.setStripNullChars(true); })
            << QByteArray("A\0B\0\r", 5) << QByteArray("AB\r");
        // Parity marking doubles a real 0xFF on the line; it must arrive once.
        QTest::newRow("0xFF with parity replacement") << PortAction([](TSerialPortNG& p) {
            // Together with replacement, this parity type turns on parity marking on the line, as
            // settingsReachTheLine checks through PARMRK.
            p.setParityType(2);
            p.setParityErrorReplacement(true);
        })
                                                      << QByteArray("\xFF"
                                                                    "A\xFF\xFF\r")
                                                      << QByteArray("\xFF"
                                                                    "A\xFF\xFF\r");
    }
    void receivedBytesAreFiltered()
    {
        QFETCH(PortAction, setup);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, expected);
        Pty pty;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        openOn(port, pty);
        setup(port);
        pty.send(sent);
        // Every row expects exactly one block, and flags must stay 0 even for the 0xFF row.
        QTRY_COMPARE_WITH_TIMEOUT(rec.blocks.size(), 1, 2000);
        // Compared as spaced hex, so a failure shows NUL and 0xFF bytes readably.
        QCOMPARE(rec.blocks[0].data.toHex(' '), expected.toHex(' '));
        QCOMPARE(rec.blocks[0].flags, 0);
    }

    // A handler that waits for a second handling events sees no other block or
    // write completion; those that came meanwhile follow in order, already
    // formed by the rule (so two replies 400 ms apart stay two blocks).
    void deliveryIsOneAtATimeAndInOrder_data()
    {
        // waitInBlock chooses whether the long handler is the block handler (triggered by "A\r")
        // or the write-completion handler (triggered by writing "W").
        QTest::addColumn<bool>("waitInBlock");
        QTest::addColumn<QStringList>("expected");
        // A's handler holds delivery, so X's one-byte completion comes next, then B and C as
        // separate blocks. In the other row the first done:1 belongs to W and the second to X.
        QTest::newRow("block handler waits")
            << true << QStringList{"rx:A\r", "done:1", "rx:B\r", "rx:C\r"};
        QTest::newRow("write completion handler waits")
            << false << QStringList{"done:1", "done:1", "rx:B\r", "rx:C\r"};
    }
    void deliveryIsOneAtATimeAndInOrder()
    {
        QFETCH(bool, waitInBlock);
        QFETCH(QStringList, expected);
        Pty pty;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        openOn(port, pty);
        qint64 returnedAt = 0;
        bool waited = false;
        // Runs only once. Inside a handler it sends B, starts writing X, pumps events for 400 ms,
        // sends C and pumps for 600 ms more. The port must not deliver anything into this nested
        // event pumping.
        const auto wait = [&] {
            if (waited)
                return;
            waited = true;
            pty.send("B\r");
            port.SendText("X");
            pumpFor(400);
            pty.send("C\r");
            pumpFor(600);
            // Marks the moment the handler is about to return, so the later delivery of B and C
            // can be timed from it.
            returnedAt = nowMs();
        };
        if (waitInBlock) {
            rec.duringBlock = [&](const QByteArray&) { wait(); };
            pty.send("A\r");
        } else {
            rec.duringWriteDone = wait;
            port.SendText("W");
        }

        QTRY_COMPARE_WITH_TIMEOUT(rec.sequence.size(), expected.size(), 4000);
        QTest::qWait(300);
        QCOMPARE(rec.sequence, expected);
        // A depth of 1 means no handler ever ran while another was still running.
        QCOMPARE(rec.maxDepth, 1);
        const int b = int(rec.blocks.size()) - 2; // B and C are the last two blocks
        // B and C must arrive within 100 ms after the handler returns. This shows they were held
        // back, already formed, rather than being formed only afterwards.
        for (int i = b; i < b + 2; ++i)
            QVERIFY2(rec.blocks[i].atMs - returnedAt < 100,
                     qPrintable(QString::number(rec.blocks[i].atMs - returnedAt)));
        // What the handler wrote still reaches the line: X alone in the first row, W then X in the
        // second.
        QCOMPARE(pty.takeAtLeast(waitInBlock ? 1 : 2, 500), waitInBlock ? "X" : "WX");
    }

    // --- writing ---------------------------------------------------------

    void writesCompleteInOrder()
    {
        Pty pty;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        openOn(port, pty);

        // An empty send yields no completion, which is why only three are awaited below.
        port.SendText(QByteArray());
        port.SendText("ID\r");
        port.SendText("AAAA"); // while "ID" is still going out: queued, not dropped
        port.SendText("BB");
        QTRY_COMPARE_WITH_TIMEOUT(rec.writes.size(), 3, 2000);
        // Completions carry byte counts and come in send order: 3 for "ID\r", then 4, then 2.
        QCOMPARE(rec.writes, (QList<int>{3, 4, 2}));
        // Here WrittenBytes equals the count of the last completed write.
        QCOMPARE(port.WrittenBytes(), 2);
        QCOMPARE(pty.takeAtLeast(9, 1000), QByteArray("ID\rAAAABB"));
        QTest::qWait(300);
        // After a pause there is still no late or duplicate completion.
        QCOMPARE(rec.writes.size(), 3);
    }

    void writeTimeOutCutsTheWrite()
    {
        Pty pty;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        // With the per-character delay at zero, the test expects the write to be cut after about
        // the 200 ms extra time.
        port.setWTOCharDelayTime(0);
        port.setWTOExtraDelayTime(200);
        openOn(port, pty);

        // Nobody reads the master, so the line fills long before 1 MB.
        const QByteArray big(1 << 20, 'y');
        const qint64 sent = nowMs();
        port.SendText(big);
        QTRY_COMPARE_WITH_TIMEOUT(rec.writes.size(), 1, 3000);
        const qint64 took = nowMs() - sent;
        // The lower bound of 190 leaves slight timer slack below 200 ms.
        QVERIFY2(took >= 190 && took < 1000, qPrintable(QString::number(took)));
        QVERIFY(rec.writes[0] > 0);
        // The completion reports a partial count: some bytes went out, but not all of them.
        QVERIFY(rec.writes[0] < big.size());

        QTest::qWait(50);
        // Draining the master frees the line, so the next write can finish in full.
        pty.take();
        port.SendText("OK\r");
        QTRY_COMPARE_WITH_TIMEOUT(rec.writes.size(), 2, 2000);
        // A write that was cut does not affect the next one: all 3 bytes are reported and arrive.
        QCOMPARE(rec.writes[1], 3);
        QCOMPARE(pty.takeAtLeast(3, 1000), QByteArray("OK\r"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
