// The long exchanges of the engine, each as both front ends run it: a memory
// slot read block by block, and a table sent row by row, against a link whose
// instrument the test plays. Every way each can end, its commands and
// pauses, and the words it ends with.
#include "ClockDoubles.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "MemoryRead.h"
#include "ReplyDispatcher.h"
#include "TableSend.h"

#include <QtTest>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(LongExchange::End)

namespace {

// Records every pause among the commands, in order.
class PauseClock : public Clock {
public:
    explicit PauseClock(QStringList& events) : m_events(events) {}
    QDateTime now() const override { return QDateTime(QDate(2013, 11, 6), QTime(14, 23, 5)); }
    void sleep(int ms) override { m_events << QStringLiteral("sleep %1").arg(ms); }

private:
    QStringList& m_events;
};

// The link as a long exchange meets it, the instrument played by the test:
// each command is recorded; its replies come in while the exchange waits for
// them (a reply not yet taken, with the next send), routed to the feeds as
// the command channel routes them, after their status was told.
class ScriptedLink : public InstrumentLink {
public:
    QStringList events; // the commands, and the pauses among them
    // The replies the instrument gives to a command; none: it stays silent.
    std::function<QStringList(const QString& command)> answers;
    // Runs once a command went out (the port closes, Stop is pressed...).
    std::function<void(const QString& command)> afterSend;
    bool active = true;
    bool held = false;        // another exchange holds the channel
    bool showReplies = false; // each reply that comes in goes into the events as "reply"
    QStringList failures;     // what the reply handlers threw, as the channel records it

    bool CommsRequest(const QString& command) override { return sendUnless(command, {}); }
    bool sendUnless(const QString& command, const std::function<bool()>& giveUp) override
    {
        deliverPending();
        if ((giveUp && giveUp()) || !active || held)
            return false;
        events << command;
        m_last = command;
        ++m_serial;
        m_pending = answers ? answers(command) : QStringList();
        if (afterSend)
            afterSend(command);
        return true;
    }
    int holdSends(const QString&) override { return 0; }
    void releaseSends(int) override {}
    bool sendHeld(int, const QString&) override { return false; }
    bool sendsHeld() const override { return held; }
    qint64 lastSendSerial() const override { return m_serial; }
    bool wasAnswered(qint64 serial) const override { return m_answered.contains(serial); }
    void waitForReply(const std::function<bool()>& giveUp) override
    {
        if (!giveUp || !giveUp())
            deliverPending();
    }
    bool portActive() const override { return active; }
    bool closing() const override { return false; }
    InstrumentState& instrumentState() override { return m_state; }
    ReplyFeeds& replies() override { return m_feeds; }
    InstrumentId identity() const override { return {}; }
    QString instrumentText() const override { return {}; }
    QString probeSerial() const override { return {}; }
    QString lastCommand() const override { return m_last + QLatin1Char('\r'); }

private:
    void deliverPending()
    {
        for (const QString& reply : std::exchange(m_pending, {})) {
            if (!active)
                return;
            m_answered.insert(m_serial);
            if (showReplies)
                events << QStringLiteral("reply");
            QStringList fields = SplitReply(reply.toLatin1() + '\r');
            const bool accepted = PassesStatus(fields);
            m_feeds.replied.deliver(m_last, fields.value(0), accepted);
            if (!accepted || fields.size() < 2 ||
                RouteFor(m_last, int(fields.size())) != ReplyRoute::MemoryLine)
                continue;
            try {
                m_feeds.memoryLine.deliver(fields);
            } catch (const PanelError& e) {
                failures << e.text();
            }
        }
    }

    QString m_last;
    qint64 m_serial = 0;
    QStringList m_pending;
    QSet<qint64> m_answered;
    InstrumentState m_state;
    ReplyFeeds m_feeds;
};

// What goes wrong, and at which command (from 1).
struct Fault {
    QString kind; // "", "twice", "silent", "refused", "another block", "garbled",
                  // "port", "held", "stop", "stop check"
    int at = 0;
};

// The instrument's side of a fault: the replies to the At-th command (Good
// when nothing is wrong), and what happens once it went out.
void playFault(ScriptedLink& link, LongExchange& exchange, const Fault& fault,
               const std::function<QString(const QString&)>& good)
{
    auto sent = std::make_shared<int>(0);
    link.answers = [=](const QString& command) -> QStringList {
        ++*sent;
        const QString reply = good(command);
        if (*sent != fault.at)
            return {reply};
        if (fault.kind == QLatin1String("twice"))
            return {reply, reply};
        if (fault.kind == QLatin1String("silent") || fault.kind == QLatin1String("port"))
            return {};
        if (fault.kind == QLatin1String("refused"))
            return {QStringLiteral("1") + reply.mid(1)};
        if (fault.kind == QLatin1String("another block"))
            return {QStringLiteral("0 3 1 1 2 3 4 5 6 7 8 END")};
        if (fault.kind == QLatin1String("garbled"))
            return {QString(reply).replace(QStringLiteral("9.000"), QStringLiteral("9.0O0"))};
        return {reply};
    };
    link.afterSend = [&link, &exchange, sent, fault](const QString&) {
        if (*sent != fault.at)
            return;
        if (fault.kind == QLatin1String("port"))
            link.active = false;
        else if (fault.kind == QLatin1String("held"))
            link.held = true;
        else if (fault.kind == QLatin1String("stop"))
            exchange.requestStop(QStringLiteral("Stop was pressed"));
        else if (fault.kind == QLatin1String("stop check"))
            exchange.setStopCheck([] { return QStringLiteral("Ctrl+C came"); });
    };
}

// The instrument's reply to "DU slot first entries": entry k reads k.000.
QString dumpReply(const QString& command)
{
    MemoryBlock block;
    if (!MemoryBlock::ofCommand(command, block))
        return QStringLiteral("1");
    QStringList fields{QStringLiteral("0"), QString::number(block.slot),
                       QString::number(block.first)};
    for (qint64 k = block.first; k < block.first + block.entries; ++k)
        fields << QStringLiteral("%1.000").arg(k);
    return (fields << QStringLiteral("END")).join(QLatin1Char(' '));
}

const QList<CorrectionTable::Row> kRows{{QStringLiteral("100.05"), QStringLiteral("0")},
                                        {QStringLiteral("119.4"), QStringLiteral("50")},
                                        {QStringLiteral("138.51"), QStringLiteral("100")}};

} // namespace

class TestExchanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void memoryReadEnds_data();
    void memoryReadEnds();
    void memoryReadPausesWhileTheReplyComes();
    void memoryReadOnceAtATime();
    void memoryReadGoesWithItsOwner();
    void tableSendEnds_data();
    void tableSendEnds();
};

void TestExchanges::memoryReadEnds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("at"); // the block it meets (from 1)
    QTest::addColumn<LongExchange::End>("end");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QStringList>("failures"); // as the channel records them

    using End = LongExchange::End;
    const QStringList one{"DU 3 1 8", "sleep 100"};
    const QStringList two = one + QStringList{"DU 3 9 8", "sleep 100"};
    const QStringList all = two + QStringList{"DU 3 17 4", "sleep 100"};
    const QString counts1 = "1 of 3 blocks, 8 entries received";
    const QString counts2 = "2 of 3 blocks, 16 entries received";

    QTest::newRow("done") << "" << 0 << End::Done << all << 3
                          << "Slot 3 read: 3 of 3 blocks, 20 entries received." << QStringList{};
    // Each reply twice in one burst: the second copy answers nothing.
    QTest::newRow("every reply twice")
        << "twice" << 2 << End::Done << all << 3
        << "Slot 3 read: 3 of 3 blocks, 20 entries received."
        << QStringList{"a second reply to \"DU 3 9 8\" was left out"};
    // The block in flight is answered and kept, the next does not go.
    QTest::newRow("Stop") << "stop" << 2 << End::Stopped << two << 2
                          << "Slot 3 stopped: " + counts2 + "; Stop was pressed." << QStringList{};
    QTest::newRow("Ctrl+C") << "stop check" << 2 << End::Stopped << two << 2
                            << "Slot 3 stopped: " + counts2 + "; Ctrl+C came." << QStringList{};
    QTest::newRow("silent") << "silent" << 2 << End::NoAnswer << two << 1
                            << "Slot 3 stopped: " + counts1 +
                                   "; the instrument did not answer \"DU 3 9 8\"."
                            << QStringList{};
    QTest::newRow("refused") << "refused" << 2 << End::Refused << two << 1
                             << "Slot 3 stopped: " + counts1 +
                                    "; the instrument refused \"DU 3 9 8\": status 1."
                             << QStringList{};
    const QString notHeld = "the reply to \"DU 3 9 8\" starts at entry \"1\", not 9";
    QTest::newRow("another block")
        << "another block" << 2 << End::BadReply << two << 1
        << "Slot 3 stopped: " + counts1 + "; " + notHeld + "." << QStringList{notHeld};
    const QString garbled = "'9.0O0' is not a valid floating point value";
    QTest::newRow("a reading that is no number")
        << "garbled" << 2 << End::BadReply << two << 1
        << "Slot 3 stopped: " + counts1 + "; " + garbled + "." << QStringList{garbled};
    QTest::newRow("port closes") << "port" << 2 << End::PortLost << two << 1
                                 << "Slot 3 stopped: " + counts1 + "; the port closed."
                                 << QStringList{};
    QTest::newRow("channel held") << "held" << 1 << End::NotSent << one << 1
                                  << "Slot 3 stopped: " + counts1 +
                                         "; \"DU 3 9 8\" could not be sent."
                                  << QStringList{};
}

// 20 entries of slot 3: three blocks, each after the reply to the one before
// and the pause the instrument expects; every reading a number.
void TestExchanges::memoryReadEnds()
{
    QFETCH(QString, fault);
    QFETCH(int, at);
    QFETCH(LongExchange::End, end);
    QFETCH(QStringList, events);
    QFETCH(int, lines);
    QFETCH(QString, sentence);
    QFETCH(QStringList, failures);

    ScriptedLink link;
    PauseClock clock(link.events);
    ScopedClock scopedClock(&clock);
    MemoryRead read(link, ReplyNumbers::Strict);
    playFault(link, read, {fault, at}, dumpReply);
    QStringList text;
    connect(&read, &MemoryRead::lineRead, this,
            [&](const QStringList& readings) { text << MemoryTextLine(readings); });
    QStringList seen;
    connect(&read, &LongExchange::progressed, this, [&] { seen << read.sentence(); });

    QCOMPARE(read.run(3, 20), end);
    QCOMPARE(read.end(), end);
    QVERIFY(!read.running());
    QCOMPARE(link.events, events);
    QCOMPARE(text.size(), lines);
    QCOMPARE(text.first(), QStringLiteral("1.000,2.000,3.000,4.000,5.000,6.000,7.000,8.000"));
    QCOMPARE(read.progress().blocksAnswered, qint64(lines));
    QCOMPARE(read.progress().entries, qint64(qMin(8 * lines, 20)));
    QCOMPARE(read.sentence(), sentence);
    QCOMPARE(link.failures, failures);
    // The progress said so as it went.
    QCOMPARE(seen.first(), QStringLiteral("Reading slot 3: 0 of 3 blocks, 0 entries received."));
    QCOMPARE(seen.last(), sentence);
    if (fault == QLatin1String("stop"))
        QVERIFY(seen.contains(
            "Slot 3, stopping after the block in flight: 1 of 3 blocks, 8 entries received."));
}

// The pause after each block runs while its reply is on its way, not on top
// of the reply's time: a read keeps the instrument's pace and no slower.
void TestExchanges::memoryReadPausesWhileTheReplyComes()
{
    ScriptedLink link;
    PauseClock clock(link.events);
    ScopedClock scopedClock(&clock);
    MemoryRead read(link);
    link.answers = [](const QString& command) { return QStringList{dumpReply(command)}; };
    link.showReplies = true;
    QCOMPARE(read.run(3, 9), LongExchange::End::Done);
    QCOMPARE(link.events,
             QStringList({"DU 3 1 8", "sleep 100", "reply", "DU 3 9 1", "sleep 100", "reply"}));
}

// One read at a time: a second run while one runs sends nothing; a read that
// ended starts afresh.
void TestExchanges::memoryReadOnceAtATime()
{
    ScriptedLink link;
    PauseClock clock(link.events);
    ScopedClock scopedClock(&clock);
    MemoryRead read(link);
    link.answers = [](const QString& command) { return QStringList{dumpReply(command)}; };
    LongExchange::End inner = LongExchange::End::Done;
    bool again = true;
    link.afterSend = [&](const QString&) {
        if (std::exchange(again, false))
            inner = read.run(5, 3);
    };
    QCOMPARE(read.run(3, 9), LongExchange::End::Done);
    QCOMPARE(inner, LongExchange::End::Running);
    QCOMPARE(link.events.filter("DU"), QStringList({"DU 3 1 8", "DU 3 9 1"}));

    QCOMPARE(read.run(3, 1), LongExchange::End::Done);
    QCOMPARE(read.progress().entries, qint64(1));
    QCOMPARE(read.sentence(), QStringLiteral("Slot 3 read: 1 of 1 blocks, 1 entry received."));
}

// The read's owner (the page, with its window) goes while a block waits for
// its reply: the read ends there, nothing more goes out.
void TestExchanges::memoryReadGoesWithItsOwner()
{
    ScriptedLink link;
    PauseClock clock(link.events);
    ScopedClock scopedClock(&clock);
    auto* read = new MemoryRead(link);
    link.answers = [](const QString& command) { return QStringList{dumpReply(command)}; };
    link.afterSend = [&](const QString&) { delete read; };
    QCOMPARE(read->run(3, 20), LongExchange::End::Stopped);
    QCOMPARE(link.events, QStringList{"DU 3 1 8"});
}

void TestExchanges::tableSendEnds_data()
{
    QTest::addColumn<bool>("probe");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("at"); // the row it meets (from 1)
    QTest::addColumn<LongExchange::End>("end");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("sentence");

    using End = LongExchange::End;
    const QString partly = " The last row the instrument acknowledged was row %1 of 3; the %2 "
                           "may be partly written.";
    QTest::newRow("done") << false << "" << 0 << End::Done << 3 << 3
                          << "Send ended: 3 of 3 rows sent.";
    QTest::newRow("probe table, done")
        << true << "twice" << 1 << End::Done << 3 << 3 << "Send ended: 3 of 3 rows sent.";
    QTest::newRow("silent")
        << false << "silent" << 2 << End::NoAnswer << 2 << 1
        << "Send stopped at row 2 of 3: the instrument did not answer \"E1 3 1   119.400    "
           "50.000\"." +
               partly.arg(1).arg("correction table");
    QTest::newRow("refused at once")
        << true << "refused" << 1 << End::Refused << 1 << 0
        << "Send stopped at row 1 of 3: the instrument refused \"E2 3 0   100.050     0.000\": "
           "status 1. The instrument acknowledged no row.";
    QTest::newRow("port closes") << true << "port" << 3 << End::PortLost << 3 << 2
                                 << "Send stopped at row 3 of 3: the port closed." +
                                        partly.arg(2).arg("probe table");
    // The row in flight is answered; the next does not go.
    QTest::newRow("Ctrl+C") << false << "stop check" << 2 << End::Stopped << 2 << 2
                            << "Send stopped after row 2 of 3: Ctrl+C came." +
                                   partly.arg(2).arg("correction table");
    QTest::newRow("channel held")
        << false << "held" << 1 << End::NotSent << 1 << 1
        << "Send stopped at row 2 of 3: \"E1 3 1   119.400    50.000\" could not be sent." +
               partly.arg(1).arg("correction table");
}

// Three rows, one row command a row, each after the reply to the one before.
void TestExchanges::tableSendEnds()
{
    QFETCH(bool, probe);
    QFETCH(QString, fault);
    QFETCH(int, at);
    QFETCH(LongExchange::End, end);
    QFETCH(int, sent);
    QFETCH(int, answered);
    QFETCH(QString, sentence);

    ScriptedLink link;
    PauseClock clock(link.events);
    ScopedClock scopedClock(&clock);
    TableSend send(link);
    playFault(link, send, {fault, at}, [](const QString&) { return QStringLiteral("0"); });
    QStringList seen;
    connect(&send, &LongExchange::progressed, this, [&] {
        if (seen.isEmpty() || seen.last() != send.sentence())
            seen << send.sentence();
    });

    const TableSend::Table table = probe ? TableSend::Table::Probe : TableSend::Table::Correction;
    QCOMPARE(send.run(table, kRows), end);
    const QString prefix = probe ? "E2" : "E1";
    const QStringList commands{prefix + " 3 0   100.050     0.000",
                               prefix + " 3 1   119.400    50.000",
                               prefix + " 3 2   138.510   100.000"};
    QCOMPARE(link.events, commands.mid(0, sent));
    QCOMPARE(send.sentence(), sentence);
    QCOMPARE(send.rowsAnswered(), answered);
    QCOMPARE(seen.first(), QStringLiteral("Sending row 1 of 3"));
    QCOMPARE(seen.last(), sentence);
}

QTEST_GUILESS_MAIN(TestExchanges)
#include "tst_exchanges.moc"
