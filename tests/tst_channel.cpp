// The command channel: pacing and framing of commands, assembling received
// blocks into replies, the status panel, the trace and the error log.
#include "ChannelRig.h"
#include "Errors.h"
#include "TestDoubles.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {
const QString Stamp = QStringLiteral("09.12.13 14:05:33");
}

class TestChannel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendTracesFramesAndCounts_data();
    void sendTracesFramesAndCounts();
    void traceHeaderUses24HourClock();
    void hexDump_data();
    void hexDump();

    void replyInTwoBlocksIsDispatchedOnce();
    void eachCrEndsAReply_data();
    void eachCrEndsAReply();
    void blockEndingInLineFeedWaits();
    void lineErrorBlockIsTracedAndDispatched_data();
    void lineErrorBlockIsTracedAndDispatched();
    void missingAndEmptyBlocks();
    void countStaysWithinItsRange_data();
    void countStaysWithinItsRange();

    void sendWaitsForTheQueuedReply();
    void sendWaitsForTheQueuedReplyInRealTime();
    void lateReplyIsTakenForTheNewerCommand();
    void sendFromInsideABlockHandlerWaitsAllPasses();
    void resetStateEndsTheWait();

    void errorMemoIsTrimmed_data();
    void errorMemoIsTrimmed();
    void shortWriteIsRecorded();
    void completionsAreCheckedAgainstTheirOwnWrite();
    void recordingOffStillEnablesSend();
    void sendButtonFollowsTheWrite();
    void manualSend();

    void decoderFailureDoesNotStopReception();
    void heldTakerGetsEveryBlock_data();
    void heldTakerGetsEveryBlock();
    void takerFailureDoesNotStopTheTaking();

private:
    CommandChannel& channel() { return *m_rig->channel; }
    QStringList lastTerminalLines(int n) const
    {
        const QStringList lines = m_rig->terminalLines();
        return lines.mid(lines.size() - n);
    }

    std::unique_ptr<PinnedClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<ChannelRig> m_rig;
};

void TestChannel::init()
{
    m_clock = std::make_unique<PinnedClock>(QDateTime(QDate(2013, 12, 9), QTime(14, 5, 33)));
    m_scopedClock = std::make_unique<ScopedClock>(m_clock.get());
    m_rig = std::make_unique<ChannelRig>();
}

void TestChannel::cleanup()
{
    m_rig.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

// --- sending and the trace -------------------------------------------------

void TestChannel::sendTracesFramesAndCounts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("setting") << "UN K" << QByteArray("UN K\r");
    QTest::newRow("kept as typed") << " su " << QByteArray(" su \r");
    QTest::newRow("empty") << "" << QByteArray("\r");
    QTest::newRow("Latin-1") << "E1 \u00B0" << QByteArray("E1 \xB0\r");
}

void TestChannel::sendTracesFramesAndCounts()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);

    channel().CommsRequest(command);

    QCOMPARE(m_rig->terminalLines(), (QStringList{"Terminal", "Snd " + Stamp + " :", command}));
    QCOMPARE(m_rig->port.sent, QList<QByteArray>{bytes});
    QCOMPARE(channel().lastCommand, command + '\r');
    QCOMPARE(channel().sendLength, bytes.size());
    QVERIFY(channel().awaitingReply);
    QVERIFY(m_rig->lampBusy());
    QCOMPARE(m_rig->count(), "1");
    QCOMPARE(m_clock->sleptMs, 0); // nothing awaited: no wait
}

void TestChannel::traceHeaderUses24HourClock()
{
    m_clock->set(QDateTime(QDate(2013, 1, 5), QTime(23, 7, 9)));
    m_rig->port.receive("0\r", 0);
    QCOMPARE(m_rig->terminalLines().at(1), "Rec  05.01.13 23:07:09 :");
    // The time takes the system's separator (Finnish: a full stop).
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    m_rig->port.receive("0\r", 0);
    QLocale::setDefault(before);
    const QStringList headers = m_rig->terminalLines().filter(QRegularExpression("^Rec "));
    QCOMPARE(headers, QStringList({"Rec  05.01.13 23:07:09 :", "Rec  05.01.13 23.07.09 :"}));
}

void TestChannel::hexDump_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("7 bytes") << QByteArray("0 12.5\r")
                             << QStringList{" 30 20 31 32 2E 35 0D    : 0 12.5. "};
    QTest::newRow("8 bytes") << QByteArray("ABCDEFG\n")
                             << QStringList{" 41 42 43 44 45 46 47 0A : ABCDEFG."};
    QTest::newRow("9 bytes") << QByteArray("012345678")
                             << QStringList{" 30 31 32 33 34 35 36 37 : 01234567",
                                            " 38                      : 8       "};
    QTest::newRow("control, DEL and high bytes")
        << QByteArray("\x00\x1F\x20\x7E\x7F\x80\xB0\xFF", 8)
        << QStringList{" 00 1F 20 7E 7F 80 B0 FF : .. ~.\u0080\u00B0\u00FF"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestChannel::hexDump()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);

    QStringList out{"kept"};
    CommandChannel::hexDump(data, out);
    QCOMPARE(out, QStringList{"kept"} + lines);
    for (const QString& line : lines)
        QCOMPARE(line.size(), 35);
}

// --- receiving ---------------------------------------------------------------

void TestChannel::replyInTwoBlocksIsDispatchedOnce()
{
    channel().CommsRequest("ME");
    m_rig->port.receive("0 12.");

    QVERIFY(m_rig->handlers.calls.isEmpty());
    QCOMPARE(channel().unfinishedReply, QByteArray("0 12."));
    QVERIFY(m_rig->lampBusy());
    QCOMPARE(m_rig->count(), "1");
    QVERIFY(channel().awaitingReply);

    m_rig->port.receive("5\r");
    QCOMPARE(m_rig->handlers.routes(), QStringList{"Measurement"});
    QCOMPARE(m_rig->handlers.calls.first().fields, (QStringList{"0", "12.5"}));
    QVERIFY(channel().unfinishedReply.isEmpty());
    QVERIFY(m_rig->lampIdle());
    QCOMPARE(m_rig->count(), "0");
    QVERIFY(!channel().awaitingReply);

    QCOMPARE(lastTerminalLines(4), (QStringList{
                                       "Rec  " + Stamp + " :",
                                       " 30 20 31 32 2E          : 0 12.   ",
                                       "Rec  " + Stamp + " :",
                                       " 35 0D                   : 5.      ",
                                   }));
}

// The instrument ends each reply with CR: two replies in one block (the same
// one twice, or a late one arriving with the next) are handled one after the
// other, each as if it had come alone, and each takes its place in the count.
// A CR LF, or a CR with nothing before it, belongs to the reply before it.
void TestChannel::eachCrEndsAReply_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QList<QStringList>>("replies");
    QTest::newRow("two replies") << QByteArray("0 1\r0 2\r")
                                 << QList<QStringList>{{"0", "1"}, {"0", "2"}};
    QTest::newRow("CR LF between")
        << QByteArray("0 1\r\n0 2\r") << QList<QStringList>{{"0", "1"}, {"0", "2"}};
    QTest::newRow("empty line after") << QByteArray("0 1\r\r") << QList<QStringList>{{"0", "1"}};
    QTest::newRow("empty line before") << QByteArray("\r0 1\r") << QList<QStringList>{{"0", "1"}};
    QTest::newRow("lone CR") << QByteArray("\r") << QList<QStringList>{};
}

void TestChannel::eachCrEndsAReply()
{
    QFETCH(QByteArray, block);
    QFETCH(QList<QStringList>, replies);
    channel().CommsRequest("ME");
    channel().CommsRequest("ME"); // sent after the wait: two commands counted
    QCOMPARE(m_rig->count(), "2");
    m_rig->port.receive(block);
    QCOMPARE(m_rig->handlers.calls.size(), replies.size());
    for (int i = 0; i < replies.size(); ++i)
        QCOMPARE(m_rig->handlers.calls.at(i).fields, replies.at(i));
    QCOMPARE(m_rig->count(), QString::number(2 - qMax(1, int(replies.size()))));
    QVERIFY(!channel().awaitingReply);
    QVERIFY(channel().unfinishedReply.isEmpty());
}

void TestChannel::blockEndingInLineFeedWaits()
{
    channel().CommsRequest("ME");
    m_rig->port.receive("0 1\r\n");
    QVERIFY(m_rig->handlers.calls.isEmpty());
    QCOMPARE(channel().unfinishedReply, QByteArray("0 1\r\n"));
    QVERIFY(channel().awaitingReply);

    // The waiting text is a reply of its own once the next one completes it.
    m_rig->port.receive("0 2\r");
    QCOMPARE(m_rig->handlers.calls.size(), 2);
    QCOMPARE(m_rig->handlers.calls.first().fields, (QStringList{"0", "1"}));
    QCOMPARE(m_rig->handlers.calls.last().fields, (QStringList{"0", "2"}));
}

void TestChannel::lineErrorBlockIsTracedAndDispatched_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("clean") << 0 << "Rec  ";
    QTest::newRow("framing") << 8 << "RecX ";
    QTest::newRow("overrun") << 1 << "RecX ";
}

void TestChannel::lineErrorBlockIsTracedAndDispatched()
{
    QFETCH(int, flags);
    QFETCH(QString, prefix);

    channel().CommsRequest("ME");
    m_rig->port.receive("0 5\r", flags);
    QCOMPARE(lastTerminalLines(2),
             (QStringList{prefix + Stamp + " :", " 30 20 35 0D             : 0 5.    "}));
    QCOMPARE(m_rig->handlers.routes(), QStringList{"Measurement"});
}

void TestChannel::missingAndEmptyBlocks()
{
    channel().CommsRequest("ME");
    m_rig->port.receive("0 1");
    const QStringList before = m_rig->terminalLines();

    // An event with no block waiting traces nothing.
    emit m_rig->port.OnRxClusterEvent();
    QCOMPARE(m_rig->terminalLines(), before);

    // An empty block: traced by its header, and the line stays open.
    m_rig->port.receive(QByteArray());
    QCOMPARE(m_rig->terminalLines(), before + QStringList{"Rec  " + Stamp + " :"});
    QCOMPARE(channel().unfinishedReply, QByteArray("0 1"));
    QVERIFY(m_rig->handlers.calls.isEmpty());
    QVERIFY(channel().awaitingReply);
    QCOMPARE(m_rig->count(), "1");
}

void TestChannel::countStaysWithinItsRange_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("send");
    QTest::addColumn<QString>("after");

    QTest::newRow("send at 999") << "999" << true << "999";
    QTest::newRow("send at 998") << "998" << true << "999";
    QTest::newRow("send, unreadable count") << "many" << true << "1";
    QTest::newRow("reply at 0") << "0" << false << "0";
    QTest::newRow("reply at 5") << "5" << false << "4";
}

void TestChannel::countStaysWithinItsRange()
{
    QFETCH(QString, start);
    QFETCH(bool, send);
    QFETCH(QString, after);

    m_rig->setCount(start);
    if (send)
        channel().CommsRequest("ME");
    else
        m_rig->port.receive("0 1\r");
    QCOMPARE(m_rig->count(), after);
}

// --- pacing ------------------------------------------------------------------

void TestChannel::sendWaitsForTheQueuedReply()
{
    // The instrument answers every command; the answer comes in through the
    // event loop, as from the port.
    m_rig->port.onSend = [this](const QByteArray&) { m_rig->port.post("0 1 2\r"); };
    channel().CommsRequest("ID");
    channel().CommsRequest("SU");
    channel().CommsRequest("ME");

    // Each wait pumps once, sees the reply, and ends after one sleep.
    QCOMPARE(m_clock->sleptMs, 200);
    QCOMPARE(m_rig->handlers.routes(), (QStringList{"Id", "Setup"}));
    QCOMPARE(m_rig->count(), "1");
}

void TestChannel::sendWaitsForTheQueuedReplyInRealTime()
{
    m_scopedClock.reset(); // the system clock: real sleeps
    m_rig->port.onSend = [this](const QByteArray&) { m_rig->port.post("0 1\r"); };
    channel().CommsRequest("ME");

    QElapsedTimer timer;
    timer.start();
    channel().CommsRequest("SU");
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 90 && elapsed < 1500, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_rig->handlers.routes(), QStringList{"Measurement"});
}

void TestChannel::lateReplyIsTakenForTheNewerCommand()
{
    channel().CommsRequest("ME"); // never answered in time
    channel().CommsRequest("SU");

    QCOMPARE(m_clock->sleptMs, 3000);
    QCOMPARE(m_rig->port.sent, (QList<QByteArray>{"ME\r", "SU\r"}));
    QCOMPARE(m_rig->count(), "2");
    QVERIFY(m_rig->lampBusy());

    m_rig->port.receive("0 21.5\r");
    QCOMPARE(m_rig->handlers.routes(), QStringList{"Setup"});
    QCOMPARE(m_rig->count(), "1");
}

void TestChannel::sendFromInsideABlockHandlerWaitsAllPasses()
{
    m_rig->handlers.during = [this](const QString&, QStringList&) {
        // A reply is already in the queue, but no block is delivered while
        // this one is handled.
        m_rig->port.post("0 9\r");
        channel().CommsRequest("LO");
    };
    channel().CommsRequest("ME");
    m_rig->port.receive("0 5\r");

    QCOMPARE(m_clock->sleptMs, 3000);
    QCOMPARE(m_rig->port.sent, (QList<QByteArray>{"ME\r", "LO\r"}));
    QCOMPARE(channel().lastCommand, "LO\r");
    QCOMPARE(m_rig->handlers.calls.size(), 1);

    // The queued block came once the handler had returned, as the answer to
    // "LO"; each completed line took one off the count.
    const QStringList trace = m_rig->terminalLines().mid(1);
    QCOMPARE(trace.size(), 8);
    QCOMPARE(trace.at(4), "Snd 09.12.13 14:05:36 :"); // 3 s later
    QCOMPARE(trace.at(5), "LO");
    QCOMPARE(trace.at(6), "Rec  09.12.13 14:05:36 :");
    QCOMPARE(channel().replyFields, (QStringList{"0", "9"}));
    QCOMPARE(m_rig->count(), "0");
    QVERIFY(!channel().awaitingReply);
}

void TestChannel::resetStateEndsTheWait()
{
    channel().CommsRequest("ME");
    m_rig->port.receive("0 1");

    channel().resetState();
    QVERIFY(channel().unfinishedReply.isEmpty());
    QVERIFY(!channel().awaitingReply);

    channel().CommsRequest("SU");
    QCOMPARE(m_clock->sleptMs, 0);
    m_rig->port.receive("0 2\r");
    QCOMPARE(m_rig->handlers.calls.first().fields, (QStringList{"0", "2"}));
}

// --- write completion and the error log --------------------------------------

void TestChannel::errorMemoIsTrimmed_data()
{
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("3 of 5") << "3" << 5 << 4;
    QTest::newRow("room left") << "999" << 5 << 6;
    QTest::newRow("not a number") << "abc" << 300 << 257;
    QTest::newRow("not a number, room left") << "abc" << 10 << 11;
    QTest::newRow("trailing blank") << "3 " << 300 << 257;
    QTest::newRow("hexadecimal") << "$3" << 5 << 4;
    QTest::newRow("0") << "0" << 5 << 1;
    QTest::newRow("negative") << "-2" << 5 << 1;
}

void TestChannel::errorMemoIsTrimmed()
{
    QFETCH(QString, max);
    QFETCH(int, before);
    QFETCH(int, after);

    m_rig->errorMemo->clear();
    for (int i = 0; i < before; ++i)
        m_rig->errorMemo->appendPlainText(QStringLiteral("old %1").arg(i));
    m_rig->maxErrorEdit->setText(max);

    channel().recordPortError(1, 0, "Not all Bytes send");

    const QStringList lines = m_rig->errorLines();
    QCOMPARE(lines.size(), after);
    // The oldest lines went; the newest old one stays right before the record.
    if (after > 1)
        QCOMPARE(lines.at(after - 2), QStringLiteral("old %1").arg(before - 1));
    QCOMPARE(lines.last(), "Msg  " + Stamp + " :Code 0 at 1 Text: Not all Bytes send");
}

void TestChannel::shortWriteIsRecorded()
{
    m_rig->port.shortBy = 1;
    channel().CommsRequest("SU");
    QCOMPARE(m_rig->errorLines(), (QStringList{
                                      "ErrorMemo",
                                      "Msg  " + Stamp + " :Code 0 at 1 Text: Not all Bytes send",
                                  }));
    QVERIFY(m_rig->sendBtn->isEnabled());

    // A complete write records nothing.
    m_rig->port.shortBy = 0;
    channel().CommsRequest("SU");
    QCOMPARE(m_rig->errorLines().size(), 2);
}

// Two commands of different length sent inside one block handler: their
// completions come after the handler, each measured against its own write.
void TestChannel::completionsAreCheckedAgainstTheirOwnWrite()
{
    m_rig->port.writeMode = ScriptedPort::WriteMode::Deferred;
    m_rig->handlers.during = [this](const QString&, QStringList&) {
        channel().CommsRequest("SU");
        channel().CommsRequest("DU 3 1 8");
    };
    channel().CommsRequest("ME");
    QCoreApplication::processEvents();
    m_rig->port.receive("0 5\r");
    QCoreApplication::processEvents();
    QCOMPARE(m_rig->port.sent, (QList<QByteArray>{"ME\r", "SU\r", "DU 3 1 8\r"}));
    QCOMPARE(m_rig->errorLines(), QStringList{"ErrorMemo"});
    QVERIFY(m_rig->sendBtn->isEnabled());

    // A real short write among them is still recorded, once.
    m_rig->port.shortBy = 1;
    m_rig->handlers.during = nullptr;
    channel().resetState();
    channel().CommsRequest("SU");
    QCoreApplication::processEvents();
    QCOMPARE(m_rig->errorLines().size(), 2);
}

void TestChannel::recordingOffStillEnablesSend()
{
    m_rig->recordErrors->setChecked(false);
    m_rig->port.writeMode = ScriptedPort::WriteMode::Deferred;
    m_rig->port.shortBy = 2;
    channel().CommsRequest("SU");
    QVERIFY(!m_rig->sendBtn->isEnabled());

    QCoreApplication::processEvents(); // the write ends
    QVERIFY(m_rig->sendBtn->isEnabled());
    QCOMPARE(m_rig->errorLines(), QStringList{"ErrorMemo"});
}

void TestChannel::sendButtonFollowsTheWrite()
{
    m_rig->port.writeMode = ScriptedPort::WriteMode::Deferred;
    channel().CommsRequest("SU");
    QVERIFY(!m_rig->sendBtn->isEnabled());
    QCoreApplication::processEvents();
    QVERIFY(m_rig->sendBtn->isEnabled());

    // A write that cannot start leaves the button off.
    m_rig->port.writeMode = ScriptedPort::WriteMode::Never;
    channel().resetState();
    channel().CommsRequest("SU");
    QCoreApplication::processEvents();
    QVERIFY(!m_rig->sendBtn->isEnabled());
    QCOMPARE(m_rig->errorLines(), QStringList{"ErrorMemo"});
}

void TestChannel::manualSend()
{
    // The button sends the edit's text, which stays.
    QTest::mouseClick(m_rig->sendBtn, Qt::LeftButton);
    QCOMPARE(m_rig->port.sent, QList<QByteArray>{"su\r"});
    QCOMPARE(m_rig->sendEdit->text(), "su");

    // Nothing to send.
    m_rig->sendEdit->clear();
    m_rig->sendBtn->click();
    QTest::keyClick(m_rig->sendEdit, Qt::Key_Return);
    QCOMPARE(m_rig->port.sent.size(), 1);

    // A write that never ends leaves the button off; Enter still sends, other
    // keys only type.
    m_rig->port.writeMode = ScriptedPort::WriteMode::Never;
    m_rig->sendEdit->setText("me");
    m_rig->sendBtn->click();
    QVERIFY(!m_rig->sendBtn->isEnabled());
    QTest::keyClick(m_rig->sendEdit, Qt::Key_A);
    QCOMPARE(m_rig->sendEdit->text(), "mea");
    QTest::keyClick(m_rig->sendEdit, Qt::Key_Return);
    QTest::keyClick(m_rig->sendEdit, Qt::Key_Enter);
    QCOMPARE(m_rig->port.sent, (QList<QByteArray>{"su\r", "me\r", "mea\r", "mea\r"}));
    QCOMPARE(m_rig->sendEdit->text(), "mea");
}

// --- failures and the upload ---------------------------------------------------

void TestChannel::decoderFailureDoesNotStopReception()
{
    m_rig->recordErrors->setChecked(false); // failures are recorded regardless
    m_rig->handlers.during = [](const QString& route, QStringList& fields) {
        if (route == "Measurement")
            fieldAt(fields, 5);
    };
    channel().CommsRequest("ME");
    m_rig->port.receive("0 21.5\r");

    QCOMPARE(channel().decodeFailures.size(), 1);
    QVERIFY(channel().decodeFailures.first().contains("field 5"));
    QCOMPARE(m_rig->errorLines().last(),
             "Msg  " + Stamp + " :Reply not decoded: " + channel().decodeFailures.first());
    QVERIFY(channel().unfinishedReply.isEmpty());
    QVERIFY(m_rig->lampIdle());
    QCOMPARE(m_rig->count(), "0");
    QVERIFY(!channel().awaitingReply);

    channel().CommsRequest("SU");
    QCOMPARE(m_clock->sleptMs, 0);
    m_rig->port.receive("0 1 2\r");
    QCOMPARE(m_rig->handlers.routes(), (QStringList{"Measurement", "Setup"}));
    QCOMPARE(channel().decodeFailures.size(), 1);
}

void TestChannel::heldTakerGetsEveryBlock_data()
{
    // What happens to the hold after the taker was given.
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("taken");
    QTest::newRow("held") << "" << true;
    QTest::newRow("released") << "release" << false;
    QTest::newRow("another holder") << "hold again" << false;
    QTest::newRow("taker of a stale token") << "stale token" << false;
}

// A long exchange that holds the channel and takes the blocks gets each as
// it comes, whatever it holds; nothing is dispatched, and the text that
// waited for its CR stays (its own sends drop nothing).
void TestChannel::heldTakerGetsEveryBlock()
{
    QFETCH(QString, then);
    QFETCH(bool, taken);

    int token = channel().holdSends("a long exchange");
    QStringList blocks;
    const auto taker = [&](const QByteArray& block) {
        blocks << QString::fromLatin1(block);
        channel().sendHeld(token, "X!"); // each step sends one command
    };
    QVERIFY(channel().sendHeld(token, "X@"));
    m_rig->port.receive("0 1"); // part of a reply waits in unfinishedReply
    if (then == "stale token")
        channel().takeBlocks(token - 1, taker);
    else
        channel().takeBlocks(token, taker);
    if (then == "release")
        channel().releaseSends(token);
    if (then == "hold again")
        token = channel().holdSends("another exchange");
    QCOMPARE(channel().blocksTaken(), taken);

    // An error reply and a partial one: each block is one step.
    m_rig->port.receive("1\r");
    m_rig->port.receive("0 ");
    if (!taken) {
        // Ordinary reception: the waiting text and the first block make one reply.
        QVERIFY(blocks.isEmpty());
        QCOMPARE(m_rig->handlers.routes(), QStringList{"Coefficient"});
        QCOMPARE(m_rig->handlers.calls.first().fields, (QStringList{"0", "11"}));
        QCOMPARE(channel().unfinishedReply, QByteArray("0 "));
        return;
    }
    QCOMPARE(blocks, (QStringList{"1\r", "0 "}));
    QVERIFY(m_rig->handlers.calls.isEmpty());
    QCOMPARE(channel().unfinishedReply, QByteArray("0 1"));
    QVERIFY(channel().decodeFailures.isEmpty());
    QVERIFY(channel().awaitingReply);
    QVERIFY(m_rig->lampIdle());
    QCOMPARE(m_rig->count(), "1"); // each step sent one and took one
    QCOMPARE(m_rig->terminalLines().filter(QRegularExpression("^Rec  ")).size(), 3);

    // Once the hold ends, blocks are replies again.
    channel().releaseSends(token);
    QVERIFY(!channel().blocksTaken());
    m_rig->port.receive("5\r");
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(channel().replyFields, (QStringList{"0", "15"}));
}

void TestChannel::takerFailureDoesNotStopTheTaking()
{
    int steps = 0;
    const int token = channel().holdSends("a long exchange");
    channel().takeBlocks(token, [&](const QByteArray&) {
        if (++steps == 1)
            throw std::runtime_error("upload step failed");
    });
    m_rig->setCount("2");
    m_rig->port.receive("0\r");
    m_rig->port.receive("0\r");

    QCOMPARE(steps, 2);
    QCOMPARE(channel().decodeFailures, QStringList{"upload step failed"});
    QCOMPARE(m_rig->count(), "0");
    QVERIFY(m_rig->lampIdle());
}

QTEST_MAIN(TestChannel)
#include "tst_channel.moc"
