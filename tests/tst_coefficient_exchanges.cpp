// The coefficient read and upload as every front end runs them, on a command
// channel over a scripted port (no widgets): how a read ends and what it
// gives, and the upload's silence limit on a stepped clock.
#include "ClockDoubles.h"
#include "CoefficientRead.h"
#include "CoefficientUpload.h"
#include "CommandChannel.h"
#include "InstrumentLink.h"
#include "ScriptedPort.h"

#include <QMap>
#include <QtTest>

namespace {

// The instrument as the exchanges see it: a channel on a scripted port whose
// instrument answers each command from a script (no entry: silence), and
// the coefficient replies handed to the feed as the program hands them.
class ScriptedLink : public InstrumentLink {
public:
    ScriptedPort port;
    CommandChannel channel{port};
    InstrumentState state;
    ReplyFeeds feeds;
    QMap<QString, QByteArray> script;
    QStringList sent;

    ScriptedLink()
    {
        port.onSend = [this](const QByteArray& data) {
            const QString command = QString::fromLatin1(data).remove(QLatin1Char('\r'));
            sent << command;
            if (script.contains(command))
                port.post(script.value(command));
        };
        channel.onReply(ReplyRoute::Coefficient, [this](QStringList& f) {
            bool taken = false;
            feeds.coefficient.deliver(channel.lastCommand.at(0).toUpper(), f, taken);
        });
    }
    bool CommsRequest(const QString& command) override { return channel.CommsRequest(command); }
    bool sendUnless(const QString& command, const std::function<bool()>& giveUp) override
    {
        return channel.sendUnless(command, giveUp);
    }
    int holdSends(const QString& reason) override { return channel.holdSends(reason); }
    void releaseSends(int token) override { channel.releaseSends(token); }
    bool sendHeld(int token, const QString& command) override
    {
        return channel.sendHeld(token, command);
    }
    bool sendsHeld() const override { return !channel.heldFor().isEmpty(); }
    qint64 lastSendSerial() const override { return channel.lastSendSerial(); }
    bool wasAnswered(qint64 serial) const override { return channel.wasAnswered(serial); }
    void waitForReply(const std::function<bool()>& giveUp) override
    {
        channel.waitForReply(giveUp);
    }
    bool portActive() const override { return port.active; }
    bool closing() const override { return channel.isShutDown(); }
    InstrumentState& instrumentState() override { return state; }
    ReplyFeeds& replies() override { return feeds; }
    InstrumentId identity() const override { return {}; }
    QString instrumentText() const override { return {}; }
    QString probeSerial() const override { return {}; }
    QString lastCommand() const override { return channel.lastCommand; }
};

const QStringList kReads{"X@", "Y@", "Z@", "R@"};

} // namespace

class TstCoefficientExchanges : public QObject {
    Q_OBJECT

private slots:
    void readEnds_data();
    void readEnds();
    void readThatCannotSend();
    void uploadEndsAfterTenSilentSeconds();
};

void TstCoefficientExchanges::readEnds_data()
{
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QStringList>("replies"); // to X@, Y@, Z@, R@; missing: silence
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("sent");
    using End = CoefficientRead::End;
    const QStringList four{"0 3.9083E-03\r", "0 -5.775E-07\r", "0 -4.183E-12\r", "0 100.0021\r"};
    const QStringList fourTexts{"3.9083E-03", "-5.775E-07", "-4.183E-12", "100.002100"};

    QTest::newRow("all four") << true << four << int(End::Done) << fourTexts
                              << "Coefficients read: A, B, C and Rt0." << 4;
    // The second copy of a reply answers nothing: each value is its own.
    QStringList twice = four;
    for (QString& r : twice)
        r += r;
    QTest::newRow("each reply twice") << true << twice << int(End::Done) << fourTexts
                                      << "Coefficients read: A, B, C and Rt0." << 4;
    QTest::newRow("silent at Z@")
        << true << four.mid(0, 2) << int(End::NoAnswer) << fourTexts.mid(0, 2)
        << "Coefficient read stopped after 2 of 4: the instrument did not answer \"Z@\"." << 3;
    QTest::newRow("Y@ refused") << true << QStringList{four.at(0), "1\r"} << int(End::Refused)
                                << fourTexts.mid(0, 1)
                                << "Coefficient read stopped after 1 of 4: the instrument "
                                   "refused \"Y@\" (or gave no value)."
                                << 2;
    QTest::newRow("status without a value")
        << true << QStringList{"0\r"} << int(End::Refused) << QStringList{}
        << "the instrument refused \"X@\" (or gave no value)" << 1;
    // A value that is no number stops a strict read at once; the page shows
    // what came, as it came.
    const QStringList garbled{"0 3.9O83E-03\r", four.at(1), four.at(2), "0 12.5x\r"};
    QTest::newRow("garbled, strict")
        << true << garbled << int(End::NotNumber) << QStringList{}
        << "Coefficient read stopped after 0 of 4: the value of \"X@\" is no number: " << 1;
    QTest::newRow("garbled, as shown")
        << false << garbled << int(End::Done)
        << QStringList{"3.9O83E-03", "-5.775E-07", "-4.183E-12", "125.000000"}
        << "Coefficients read: A, B, C and Rt0." << 4;
}

void TstCoefficientExchanges::readEnds()
{
    QFETCH(bool, strict);
    QFETCH(QStringList, replies);
    QFETCH(int, end);
    QFETCH(QStringList, texts);
    QFETCH(QString, words);
    QFETCH(int, sent);
    PinnedClock clock(QDateTime(QDate(2013, 11, 6), QTime(14, 0)));
    ScopedClock scoped(&clock);
    ScriptedLink link;
    for (int i = 0; i < replies.size(); ++i)
        link.script.insert(kReads.at(i), replies.at(i).toLatin1());
    QStringList signalled;
    CoefficientRead read(link, strict ? ReplyNumbers::Strict : ReplyNumbers::Shown);
    connect(&read, &CoefficientRead::coefficientRead,
            [&](QChar letter, const QString& text) { signalled << QString(letter) + "=" + text; });

    QCOMPARE(int(read.run()), end);
    QCOMPARE(int(read.end()), end);
    QVERIFY2(read.endText().startsWith(words) || read.endText().contains(words),
             qPrintable(read.endText()));
    QCOMPARE(read.texts(), texts);
    QCOMPARE(link.sent, kReads.mid(0, sent));
    QCOMPARE(signalled.size(), texts.size());
    // A later reply to the last command is no longer the read's.
    link.port.receive("0 9\r");
    QCOMPARE(read.texts(), texts);
}

// A closed port or a held channel: nothing goes out, and the read says so.
void TstCoefficientExchanges::readThatCannotSend()
{
    PinnedClock clock(QDateTime(QDate(2013, 11, 6), QTime(14, 0)));
    ScopedClock scoped(&clock);
    ScriptedLink link;
    link.port.active = false;
    CoefficientRead closed(link);
    QCOMPARE(closed.run(), CoefficientRead::End::PortClosed);
    QVERIFY2(closed.endText().contains("port is closed"), qPrintable(closed.endText()));

    link.port.active = true;
    link.channel.holdSends("the coefficient upload is running");
    CoefficientRead held(link);
    QCOMPARE(held.run(), CoefficientRead::End::NotSent);
    QCOMPARE(held.endText(), "Coefficient read stopped after 0 of 4: \"X@\" did not go out.");
    QVERIFY(link.sent.isEmpty());
}

// Ten seconds without a block end the upload, naming the line acknowledged
// last; each block starts the ten seconds again. The clock is stepped: no
// real wait.
void TstCoefficientExchanges::uploadEndsAfterTenSilentSeconds()
{
    SteppedClock clock;
    ScopedClock scoped(&clock);
    ScriptedLink link;
    CoefficientUpload upload(link.channel, [&link] { return link.port.active; });
    QStringList ends;
    connect(&upload, &CoefficientUpload::finished,
            [&](const QString& text, CoefficientUpload::End end, bool stopped) {
                QCOMPARE(end, CoefficientUpload::End::NoAnswer);
                QVERIFY(stopped);
                ends << text;
            });
    upload.start({"1.25", "-2.5", "3.75", "104"});
    QCOMPARE(link.sent, QStringList{"X!"});

    // Just short of the limit after the start, and again after a block.
    clock.advance(CoefficientUpload::SilenceLimitMs - 10);
    QVERIFY(upload.running());
    const qint64 answered = clock.steadyMs();
    link.port.receive("0\r");
    QCOMPARE(link.sent, (QStringList{"X!", "1.25"}));
    clock.advance(int(answered + CoefficientUpload::SilenceLimitMs - 10 - clock.steadyMs()));
    QVERIFY(upload.running());
    QVERIFY(ends.isEmpty());

    clock.advance(20);
    QVERIFY(!upload.running());
    QCOMPARE(ends, QStringList{"Upload stopped after line 2 of 9: no answer from the instrument "
                               "for 10 s. The last line the instrument acknowledged was line 1 "
                               "of 9 (X!); its coefficients may be partly written."});
    // The channel is free again and blocks are replies once more.
    QVERIFY(link.channel.heldFor().isEmpty());
    QVERIFY(!link.channel.blocksTaken());
    QVERIFY(link.CommsRequest("ME"));
    QCOMPARE(link.sent.last(), "ME");
}

QTEST_MAIN(TstCoefficientExchanges)
#include "tst_coefficient_exchanges.moc"
