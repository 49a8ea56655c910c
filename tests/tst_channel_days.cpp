// The command channel left running for days: text without its CR is never
// glued to the next reply, waiting sends stay bounded, the trace keeps its
// newest lines, and nothing leaves after the window's last command.
#include "ChannelRig.h"
#include "TestDoubles.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class TestChannelDays : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unfinishedReplyIsDroppedNotGlued_data();
    void unfinishedReplyIsDroppedNotGlued();
    void heldKeyKeepsWaitingSendsBounded();
    void traceKeepsItsNewestLines();
    void noSendAfterShutDown();

private:
    CommandChannel& channel() { return *m_rig->channel; }

    std::unique_ptr<PinnedClock> m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<ChannelRig> m_rig;
};

void TestChannelDays::init()
{
    m_clock = std::make_unique<PinnedClock>(QDateTime(QDate(2013, 12, 9), QTime(14, 5, 33)));
    m_scopedClock = std::make_unique<ScopedClock>(m_clock.get());
    m_rig = std::make_unique<ChannelRig>();
}

void TestChannelDays::cleanup()
{
    m_rig.reset();
    m_scopedClock.reset();
    m_clock.reset();
}

void TestChannelDays::unfinishedReplyIsDroppedNotGlued_data()
{
    QTest::addColumn<bool>("atPortOpen");
    QTest::newRow("before the next command") << false;
    QTest::newRow("when the port opens again") << true;
}

// A reply that lost its CR is never put in front of the next one: that made
// up a value nobody measured ("22.64" + "70" = "22.6470").
void TestChannelDays::unfinishedReplyIsDroppedNotGlued()
{
    QFETCH(bool, atPortOpen);
    channel().CommsRequest("ME");
    m_rig->port.receive("0 22.64");
    if (atPortOpen) {
        emit m_rig->port.portOpened();
        QVERIFY(channel().unfinishedReply.isEmpty());
        channel().resetState();
    }
    channel().CommsRequest("ME"); // the wait runs out: the reply never ends
    QVERIFY(channel().unfinishedReply.isEmpty());
    m_rig->port.receive("0 70\r");

    QCOMPARE(m_rig->handlers.calls.size(), 1);
    QCOMPARE(m_rig->handlers.calls.first().fields, (QStringList{"0", "70"}));
    const QStringList errors = m_rig->errorLines();
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.last().contains("unfinished reply dropped") &&
                 errors.last().contains("0 22.64"),
             qPrintable(errors.last()));
    QCOMPARE(channel().decodeFailures.size(), 1);
}

// Every key press handled inside a wait sends and waits in turn; with the
// instrument silent the nesting stops at its bound and the rest is refused
// visibly, not queued.
void TestChannelDays::heldKeyKeepsWaitingSendsBounded()
{
    int presses = 0;
    int deepest = 0;
    QStringList refused;
    connect(&channel(), &CommandChannel::sendRefused, this,
            [&](const QString& command, const QString&) { refused << command; });
    // Each press is its own event, as a key's auto-repeat gives them.
    std::function<void()> press = [&] {
        if (++presses < 40)
            QMetaObject::invokeMethod(this, press, Qt::QueuedConnection);
        deepest = qMax(deepest, channel().waitNesting());
        m_rig->view->SendEditKeyPress(QLatin1Char('\r')); // Enter held in SendEdit
    };
    channel().CommsRequest("ME"); // unanswered
    QMetaObject::invokeMethod(this, press, Qt::QueuedConnection);
    channel().CommsRequest("SU");
    QTRY_COMPARE(presses, 40);

    QCOMPARE(deepest, CommandChannel::MaxWaitNesting);
    QVERIFY(!refused.isEmpty());
    QCOMPARE(refused.first(), m_rig->sendEdit->text());
    // Every press either went out or was refused; none is still waiting.
    QCOMPARE(m_rig->port.sent.size() - 2 + refused.size(), 40);
    QCOMPARE(channel().waitNesting(), 0);
}

void TestChannelDays::traceKeepsItsNewestLines()
{
    m_rig->view->setTraceLimit(100);
    for (int i = 0; i < 200; ++i)
        channel().CommsRequest(QStringLiteral("C%1").arg(i));
    const QStringList lines = m_rig->terminalLines();
    QVERIFY2(lines.size() <= 1 + 105, qPrintable(QString::number(lines.size())));
    QVERIFY2(lines.first().startsWith("Terminal (") &&
                 lines.first().endsWith(" older lines dropped)"),
             qPrintable(lines.first()));
    QCOMPARE(lines.last(), QStringLiteral("C199"));
    // Whole lines go, oldest first.
    static const QRegularExpression traceLine("^(Snd .* :|C\\d+)$");
    for (const QString& line : lines.mid(1))
        QVERIFY2(traceLine.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(lines.at(lines.size() - 3), QStringLiteral("C198"));
}

// After the window's last command nothing more leaves, and a send that was
// waiting returns without sending.
void TestChannelDays::noSendAfterShutDown()
{
    bool closed = false;
    QTimer::singleShot(0, this, [&] {
        channel().shutDown("LO");
        closed = true;
    });
    channel().CommsRequest("ME"); // unanswered
    channel().CommsRequest("SU"); // waits; the window closes meanwhile
    QVERIFY(closed);
    channel().CommsRequest("ID");
    QCOMPARE(m_rig->port.sent, (QList<QByteArray>{"ME\r", "LO\r"}));
    QVERIFY(channel().isShutDown());
}

QTEST_MAIN(TestChannelDays)
#include "tst_channel_days.moc"
