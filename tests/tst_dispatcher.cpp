// Splitting replies into fields, the status test, and the routing of each
// reply to the handler of its route (the channel alone, no widgets).
#include "ClockDoubles.h"
#include "ReplyDispatcher.h"
#include "ScriptedPort.h"

#include <QtTest>

// Registers ReplyRoute with Qt's meta-type system, which addColumn<ReplyRoute> and QFETCH in
// routeFor need to store and fetch the route in a data table.
Q_DECLARE_METATYPE(ReplyRoute)

namespace {

// A channel on a scripted port with a recording handler on every route; the
// reply list is what the channel last reported for a view to show.
struct Link {
    // The channel is built on port in the initialiser list, so port and handlers must stay
    // declared before channel. Declaration order fixes construction order, and moving them below
    // would hand the channel an unconstructed port.
    Link() : channel(std::make_unique<CommandChannel>(port))
    {
        // There is no context object, so the connection lives as long as the channel. Each report
        // overwrites shown, so listItems always returns the last field list the channel sent out.
        QObject::connect(channel.get(), &CommandChannel::replyFieldsChanged,
                         [this](const QStringList& fields) { shown = fields; });
        // Recording handlers go on the routes before any reply arrives, so a test's first dispatch
        // is already recorded.
        handlers.attach(*channel);
        channel->resetState();
    }
    QStringList listItems() const { return shown; }

    ScriptedPort port;
    RecordingHandlers handlers;
    std::unique_ptr<CommandChannel> channel;
    // Starts as two placeholder strings, so a test can tell whether the channel reported anything.
    // rejectedRepliesOnlyRefreshTheList puts these back just before dispatching for the same
    // reason.
    QStringList shown{QStringLiteral("old"), QStringLiteral("fields")};
};

} // namespace

class TestDispatcher : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitReply_data();
    void splitReply();
    void passesStatus_data();
    void passesStatus();
    void routeFor_data();
    void routeFor();

    void eachRouteRunsItsDecoder_data();
    void eachRouteRunsItsDecoder();
    void rejectedRepliesOnlyRefreshTheList_data();
    void rejectedRepliesOnlyRefreshTheList();
    void probeSerialRequestSendsAfterTheFullWait_data();
    void probeSerialRequestSendsAfterTheFullWait();
    void listShowsWhatTheDecoderWrote();
    void replyBeforeAnySendIsHarmless();
    void registeringAgainReplacesTheHandler();

private:
    std::unique_ptr<PinnedClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<Link> m_rig;
};

void TestDispatcher::init()
{
    // A fixed date and time keeps every run alike. The probe serial test reads this clock's
    // sleptMs to see the wait the channel ran: 3000 for SP, 0 for sp.
    m_clock = std::make_unique<PinnedClock>(QDateTime(QDate(2013, 12, 9), QTime(14, 5, 33)));
    m_scopedClock = std::make_unique<ScopedClock>(m_clock.get());
    // The rig is built only after the scoped clock exists, so the channel is created while the
    // pinned clock is in place.
    m_rig = std::make_unique<Link>();
}

void TestDispatcher::cleanup()
{
    // Teardown runs in reverse: the rig first, then the scope, then the clock it points at, so
    // nothing is left holding a destroyed clock.
    m_rig.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

void TestDispatcher::splitReply_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("blank") << QByteArray("0 12.345\r") << QStringList{"0", "12.345"};
    // Commas and blanks both separate fields, and a run of separators yields no empty fields: ",,"
    // gives nothing between "0" and "5".
    QTest::newRow("commas and blanks") << QByteArray("0,,5 , 6\r") << QStringList{"0", "5", "6"};
    // A CR separates like a blank, so two replies in one buffer come back as one flat list of four
    // fields.
    QTest::newRow("two lines") << QByteArray("0 1\r0 2\r") << QStringList{"0", "1", "0", "2"};
    QTest::newRow("leading line ends") << QByteArray("\r\n  0\n\n1 ") << QStringList{"0", "1"};
    QTest::newRow("leading comma") << QByteArray(",0,") << QStringList{"0"};
    QTest::newRow("double quotes keep separators")
        << QByteArray("0 \"a b,c\" 7\r") << QStringList{"0", "\"a b,c\"", "7"};
    // An apostrophe inside a field opens a quote there, and the field runs past the blank to the
    // closing apostrophe and then on to the next separator: "x'y z'w".
    QTest::newRow("apostrophes, stretch inside a field")
        << QByteArray("0 x'y z'w v\r") << QStringList{"0", "x'y z'w", "v"};
    // The other kind of quote takes over as the closing one.
    QTest::newRow("other kind closes")
        << QByteArray("0 \"a'b' c\r") << QStringList{"0", "\"a'b'", "c"};
    // Once the apostrophe has become the closer, the later double quote no longer closes anything.
    // The field runs to the end, keeping " c" and the CR.
    QTest::newRow("first kind no longer closes")
        << QByteArray("0 \"a'b\" c\r") << QStringList{"0", "\"a'b\" c\r"};
    QTest::newRow("unclosed runs to the end")
        << QByteArray("0 'a, b\r") << QStringList{"0", "'a, b\r"};
    // The explicit length 7 keeps the embedded NUL in the QByteArray; splitting stops there, so "
    // 2\r" after it is dropped.
    QTest::newRow("stops at NUL") << QByteArray("0 1\0 2\r", 7) << QStringList{"0", "1"};
    QTest::newRow("NUL ends an open quote")
        << QByteArray("0 \"a\0b\" 3", 9) << QStringList{"0", "\"a"};
    // The byte 0xB0 is read as Latin-1, giving U+00B0 (the degree sign) rather than an invalid
    // UTF-8 sequence.
    QTest::newRow("Latin-1 byte") << QByteArray("0 \xB0"
                                                "C\r")
                                  << QStringList{"0", "\u00B0C"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("separators only") << QByteArray(" ,\r\n, ") << QStringList{};
}

void TestDispatcher::splitReply()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, fields);
    QCOMPARE(SplitReply(text), fields);
}

void TestDispatcher::passesStatus_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("passes");

    // Going by these rows, a status passes when its last character is 0 ("0", "10", "A0") and
    // fails otherwise ("1", "01A"). No fields at all also fails.
    QTest::newRow("0") << QStringList{"0", "1"} << true;
    QTest::newRow("10") << QStringList{"10", "1"} << true;
    QTest::newRow("A0") << QStringList{"A0"} << true;
    QTest::newRow("1") << QStringList{"1", "0"} << false;
    QTest::newRow("01A") << QStringList{"01A", "0"} << false;
    QTest::newRow("none") << QStringList{} << false;
}

void TestDispatcher::passesStatus()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, passes);
    QCOMPARE(PassesStatus(fields), passes);
}

void TestDispatcher::routeFor_data()
{
    QTest::addColumn<QString>("lastCommand");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<ReplyRoute>("route");

    using R = ReplyRoute;
    // Each row gives the last command sent, the number of fields in the reply and the route
    // expected. The LI, LM and LP rows appear with 3 and with 4 or more fields to pin the
    // threshold.
    const struct {
        const char* command;
        int fields;
        ReplyRoute route;
    } rows[] = {
        {"A@\r", 2, R::Coefficient},
        {"b@\r", 2, R::Coefficient},
        {"R@\r", 2, R::Coefficient},
        {"x@\r", 2, R::Coefficient},
        {"Y@\r", 2, R::Coefficient},
        {"z@\r", 2, R::Coefficient},
        {"X!\r", 2, R::None},
        {"A1\r", 2, R::None},
        // D: "@" first, then "U"; anything else has no route.
        {"D@\r", 2, R::Coefficient},
        {"DU 3\r", 2, R::MemoryLine},
        {"du\r", 2, R::MemoryLine},
        {"DX\r", 2, R::None},
        {"ID\r", 2, R::Id},
        {"iD\r", 2, R::Id},
        {"IN 1\r", 2, R::None},
        // L: only replies of more than 3 fields, and no falling through.
        {"LI\r", 4, R::CorrectionTable},
        {"LI\r", 3, R::None},
        {"li\r", 5, R::CorrectionTable},
        {"LM\r", 4, R::MemoryCounts},
        {"LM\r", 3, R::None},
        {"LP\r", 4, R::ProbeTable},
        {"lp\r", 2, R::None},
        {"LO\r", 9, R::None},
        {"LR\r", 9, R::None},
        {"ME\r", 2, R::Measurement},
        {"me\r", 2, R::Measurement},
        {"MX\r", 2, R::None},
        // S: "U", then upper-case "P" only, then "@".
        {"SU\r", 10, R::Setup},
        {"sU\r", 2, R::Setup},
        {"SP\r", 2, R::ProbeSerialRequest},
        {"sP\r", 2, R::ProbeSerialRequest},
        {"Sp\r", 2, R::None},
        {"sp\r", 2, R::None},
        {"S@\r", 2, R::ProbeSerial},
        {"S!\r", 2, R::None},
        {"SE 2\r", 2, R::None},
        {"E1 5 1.0\r", 4, R::None},
        {"&R\r", 2, R::None},
        {"FP\r", 2, R::None},
        // One letter: the second character is the CR.
        {"X\r", 2, R::None},
        {"S\r", 2, R::None},
        {"X", 2, R::None},
        {"", 2, R::None},
        {"@X\r", 2, R::None},
    };
    // The row tag replaces the CR with "<CR>" so it prints readably, and adds the field count
    // because some commands appear twice.
    for (const auto& row : rows)
        QTest::addRow("%s/%d", QByteArray(row.command).replace('\r', "<CR>").constData(),
                      row.fields)
            << QString::fromLatin1(row.command) << row.fields << row.route;
}

void TestDispatcher::routeFor()
{
    QFETCH(QString, lastCommand);
    QFETCH(int, fieldCount);
    QFETCH(ReplyRoute, route);
    QCOMPARE(RouteFor(lastCommand, fieldCount), route);
}

void TestDispatcher::eachRouteRunsItsDecoder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("ID") << "ID" << QByteArray("0 QZ7731 1.3 2201\r") << "Id" << QChar()
                        << QStringList{"0", "QZ7731", "1.3", "2201"};
    QTest::newRow("su") << "su" << QByteArray("0,1,2,3\r") << "Setup" << QChar()
                        << QStringList{"0", "1", "2", "3"};
    QTest::newRow("ME status 10") << "ME" << QByteArray("10 21.5\r") << "Measurement" << QChar()
                                  << QStringList{"10", "21.5"};
    QTest::newRow("r@") << "r@" << QByteArray("0,,12.5\r") << "Coefficient" << QChar('R')
                        << QStringList{"0", "12.5"};
    QTest::newRow("x@") << "x@" << QByteArray("0 3.9083\r") << "Coefficient" << QChar('X')
                        << QStringList{"0", "3.9083"};
    QTest::newRow("d@") << "d@" << QByteArray("0 -4\r") << "Coefficient" << QChar('D')
                        << QStringList{"0", "-4"};
    QTest::newRow("LI") << "LI" << QByteArray("0 1 2 3\r") << "CorrectionTable" << QChar()
                        << QStringList{"0", "1", "2", "3"};
    QTest::newRow("LP") << "LP" << QByteArray("0 1 2 3\r") << "ProbeTable" << QChar()
                        << QStringList{"0", "1", "2", "3"};
    QTest::newRow("LM") << "LM" << QByteArray("0 1 2 3\r") << "MemoryCounts" << QChar()
                        << QStringList{"0", "1", "2", "3"};
    QTest::newRow("S@") << "S@" << QByteArray("0 1234\r") << "ProbeSerial" << QChar()
                        << QStringList{"0", "1234"};
    QTest::newRow("DU") << "DU 4" << QByteArray("0 4 1 x y\r") << "MemoryLine" << QChar()
                        << QStringList{"0", "4", "1", "x", "y"};
}

void TestDispatcher::eachRouteRunsItsDecoder()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, reply);
    QFETCH(QString, route);
    QFETCH(QChar, letter);
    QFETCH(QStringList, fields);

    // CommsRequest records the command as lastCommand, and dispatchReply routes by it. Sending
    // first is what picks the route.
    m_rig->channel->CommsRequest(command);
    m_rig->channel->dispatchReply(reply);

    QCOMPARE(m_rig->handlers.routes(), QStringList{route});
    // Only coefficient routes carry a letter, upper-cased from the command ("r@" gives 'R'); the
    // others expect a null QChar.
    QCOMPARE(m_rig->handlers.calls.first().letter, letter);
    QCOMPARE(m_rig->handlers.calls.first().fields, fields);
    // replyFields, the handler's fields and the shown list must all agree. For "0,,12.5" all three
    // lose the empty field.
    QCOMPARE(m_rig->channel->replyFields, fields);
    QCOMPARE(m_rig->listItems(), fields);
}

void TestDispatcher::rejectedRepliesOnlyRefreshTheList_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("one field") << "ME" << QByteArray("0\r") << QStringList{"0"};
    QTest::newRow("status 1") << "ME" << QByteArray("1 21.5\r") << QStringList{"1", "21.5"};
    QTest::newRow("status 01A") << "SU" << QByteArray("01A 2 3\r") << QStringList{"01A", "2", "3"};
    QTest::newRow("LI with 3 fields")
        << "LI" << QByteArray("0 1 2\r") << QStringList{"0", "1", "2"};
    QTest::newRow("one-letter command") << "X" << QByteArray("0 1\r") << QStringList{"0", "1"};
    QTest::newRow("E1 row") << "E1 3 10.000 10.012" << QByteArray("0 3\r") << QStringList{"0", "3"};
    QTest::newRow("&R") << "&R" << QByteArray("0 1\r") << QStringList{"0", "1"};
}

void TestDispatcher::rejectedRepliesOnlyRefreshTheList()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, fields);

    m_rig->channel->CommsRequest(command);
    // Reset after the send, so only what the reply itself causes can change the list.
    m_rig->shown = QStringList{"old", "fields"};
    m_rig->channel->dispatchReply(reply);

    QVERIFY(m_rig->handlers.calls.isEmpty());
    QCOMPARE(m_rig->channel->replyFields, fields);
    QCOMPARE(m_rig->listItems(), fields);
    // Only the request went out: a rejected reply triggers no further send.
    QCOMPARE(m_rig->port.sent.size(), 1);
}

void TestDispatcher::probeSerialRequestSendsAfterTheFullWait_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("requests");
    QTest::newRow("SP") << "SP" << true;
    QTest::newRow("sP") << "sP" << true;
    QTest::newRow("sp") << "sp" << false;
}

void TestDispatcher::probeSerialRequestSendsAfterTheFullWait()
{
    QFETCH(QString, command);
    QFETCH(bool, requests);

    m_rig->channel->CommsRequest(command);
    // Unlike dispatchReply, receive goes through the port, so the channel's own receive step runs
    // as it would with real data.
    m_rig->port.receive("0 1\r");

    QVERIFY(m_rig->handlers.calls.isEmpty());
    if (!requests) {
        QCOMPARE(m_rig->port.sent, QList<QByteArray>{command.toLatin1() + '\r'});
        QCOMPARE(m_clock->sleptMs, 0);
        return;
    }
    // The request went out from inside the receive step, while the reply was
    // still awaited: the whole wait ran first.
    QCOMPARE(m_rig->port.sent, (QList<QByteArray>{command.toLatin1() + '\r', "S@\r"}));
    // The full 3000 ms wait was counted on the pinned clock before "S@" was sent, and lastCommand
    // now points at it.
    QCOMPARE(m_clock->sleptMs, 3000);
    QCOMPARE(m_rig->channel->lastCommand, QStringLiteral("S@\r"));

    // The reply to the follow-up "S@" reaches the ProbeSerial handler, closing the two-step
    // exchange.
    m_rig->port.receive("0 1234\r");
    QCOMPARE(m_rig->handlers.routes(), QStringList{"ProbeSerial"});
    QCOMPARE(m_rig->handlers.calls.first().fields, (QStringList{"0", "1234"}));
}

void TestDispatcher::listShowsWhatTheDecoderWrote()
{
    // The hook edits the fields in place, so the list must show the decoder's change ("Done"), not
    // the raw reply.
    m_rig->handlers.during = [](const QString&, QStringList& fields) { fields.last() = "Done"; };
    m_rig->channel->CommsRequest("LP");
    m_rig->channel->dispatchReply("0 1 2 3 4\r");
    QCOMPARE(m_rig->listItems(), (QStringList{"0", "1", "2", "3", "Done"}));
    QCOMPARE(m_rig->channel->replyFields, m_rig->listItems());

    // Also when the decoder fails after writing.
    m_rig->handlers.during = [](const QString&, QStringList& fields) {
        fields.first() = "Done";
        throw std::runtime_error("broken");
    };
    // The exception leaves dispatchReply, yet the list already holds "Done": the fields are
    // reported even though decoding failed.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_rig->channel->dispatchReply("0 5 6 7\r"));
    QCOMPARE(m_rig->listItems(), (QStringList{"Done", "5", "6", "7"}));
}

void TestDispatcher::replyBeforeAnySendIsHarmless()
{
    // No command has been sent, so there is no route. The five fields are still shown and no
    // handler runs.
    QVERIFY(m_rig->channel->lastCommand.isEmpty());
    m_rig->channel->dispatchReply("0 1 2 3 4\r");
    QVERIFY(m_rig->handlers.calls.isEmpty());
    QCOMPARE(m_rig->listItems().size(), 5);

    // Without handlers the routes decode nothing.
    RecordingHandlers::detach(*m_rig->channel);
    m_rig->channel->CommsRequest("ME");
    m_rig->channel->dispatchReply("0 21.5\r");
    QCOMPARE(m_rig->listItems(), (QStringList{"0", "21.5"}));
}

void TestDispatcher::registeringAgainReplacesTheHandler()
{
    // A handler that registers its successor while it runs: the next reply
    // of its route goes to the new one only, the other routes keep theirs.
    QStringList seen;
    CommandChannel& channel = *m_rig->channel;
    // The first handler replaces itself while it runs. The second "ME" reply must reach only the
    // replacement, and the first must not run twice.
    channel.onReply(ReplyRoute::Measurement, [&](QStringList& fields) {
        seen << "first " + fields.last();
        channel.onReply(ReplyRoute::Measurement,
                        [&](QStringList& later) { seen << "second " + later.last(); });
    });
    // The lambdas capture seen and channel by reference; both outlive every delivery in this test.
    deliverReply(channel, "ME", "0 1\r");
    deliverReply(channel, "ME", "0 2\r");
    deliverReply(channel, "SU", "0 3\r");
    QCOMPARE(seen, (QStringList{"first 1", "second 2"}));
    // The Measurement route now belongs to the lambdas, so only the Setup reply is recorded by the
    // rig's handlers.
    QCOMPARE(m_rig->handlers.routes(), QStringList{"Setup"});

    // An empty handler removes the route's; the probe serial request keeps
    // its own behaviour whatever is registered for it.
    channel.onReply(ReplyRoute::Measurement, nullptr);
    channel.onReply(ReplyRoute::ProbeSerialRequest, [&](QStringList&) { seen << "request"; });
    deliverReply(channel, "ME", "0 4\r");
    QCOMPARE(m_rig->listItems(), (QStringList{"0", "4"}));
    channel.CommsRequest("SP");
    channel.dispatchReply("0 5\r");
    QCOMPARE(m_rig->port.sent.last(), QByteArray("S@\r"));
    // "S@" was still sent, and seen stayed at two entries: the request handler registered above
    // never ran.
    QCOMPARE(seen.size(), 2);
}

QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
