// The command channel on its own, without widgets: what it reports of one
// exchange, in order, for a view to show.
#include "ClockDoubles.h"
#include "CommandChannel.h"
#include "Errors.h"
#include "ScriptedPort.h"

#include <QtTest>

namespace {
// Pinning the clock makes every trace and error record carry this one stamp, so each expected
// event below can be written out in full.
const QString Stamp = QStringLiteral("09.12.13 14:05:33");
}

class TestChannelEvents : public QObject {
    Q_OBJECT

private slots:
    void oneExchangeInOrder();
};

void TestChannelEvents::oneExchangeInOrder()
{
    // The clock is pinned and scoped before the channel is built, so each record made during the
    // exchange carries Stamp.
    PinnedClock clock(QDateTime(QDate(2013, 12, 9), QTime(14, 5, 33)));
    ScopedClock scopedClock(&clock);
    // A write that falls short, and a handler that fails after writing.
    ScriptedPort port;
    // The channel runs on a scripted port alone, with no view, so every signal it emits can be
    // recorded as plain text in the order it arrives.
    CommandChannel bare(port);
    // resetState runs before any signal is connected, so nothing it may emit reaches events, and
    // the list starts with the send.
    bare.resetState();
    QStringList events;
    connect(&bare, &CommandChannel::traced, this,
            [&](const QStringList& lines) { events << "trace " + lines.join('|'); });
    connect(&bare, &CommandChannel::writeInFlight, this,
            [&](bool writing) { events << QStringLiteral("writing %1").arg(int(writing)); });
    connect(&bare, &CommandChannel::busyChanged, this,
            [&](bool busy) { events << QStringLiteral("busy %1").arg(int(busy)); });
    connect(&bare, &CommandChannel::outstandingCountChanged, this,
            [&](int count) { events << QStringLiteral("count %1").arg(count); });
    connect(&bare, &CommandChannel::replyFieldsChanged, this,
            [&](const QStringList& fields) { events << "fields " + fields.join(','); });
    connect(&bare, &CommandChannel::decodeFailed, this,
            [&](const QString& record) { events << "failed " + record; });
    connect(&bare, &CommandChannel::portErrorRecorded, this,
            [&](const QString& record) { events << "port error " + record; });
    // The handler edits the last field before it throws, so the expected list shows
    // replyFieldsChanged twice: once as parsed ("0,1.5") and once as the handler left it
    // ("0,Done"), both before decodeFailed.
    bare.onReply(ReplyRoute::Measurement, [](QStringList& fields) {
        fields.last() = "Done";
        throw ConversionError(QStringLiteral("field 1 is no number"));
    });

    // A write one byte short records a port error between "writing 1" and "writing 0", yet
    // CommsRequest still reports success and the request is counted as outstanding.
    port.shortBy = 1;
    QVERIFY(bare.CommsRequest("ME"));
    port.receive("0 1.5\r");
    QStringList dump;
    // hexDump appends the raw reply, CR included, to dump; the Rec trace is expected to carry
    // those same lines joined with '|'.
    CommandChannel::hexDump("0 1.5\r", dump);
    const QStringList expected = {
        "trace Snd " + Stamp + " :|ME",
        "writing 1",
        "port error Msg  " + Stamp + " :Code 0 at 1 Text: Not all Bytes send",
        "writing 0",
        "writing 0",
        "busy 1",
        "count 1",
        "trace Rec  " + Stamp + " :|" + dump.join('|'),
        "fields 0,1.5",
        "fields 0,Done",
        "failed Msg  " + Stamp + " :Reply not decoded: " + bare.decodeFailures.value(0),
        "busy 0",
        "count 0",
    };
    QCOMPARE(events, expected);
    // value(0) gives an empty QString when nothing was recorded, so a missing failure shows up as
    // a failed check rather than a crash.
    QVERIFY(bare.decodeFailures.value(0).contains("field 1"));
}

// The channel needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestChannelEvents)
#include "tst_channel_events.moc"
