// The instrument object without a window: identification, a lost port that
// comes back with the same or another instrument, a port missing at start,
// the replies by kind, and the program clock's timers.
#include "ClockDoubles.h"
#include "Instrument.h"
#include "PtySimulator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

// The instrument behind a port named by a link, as a USB adapter keeps its
// device name when plugged in again.
struct Rig {
    // Declared before link, whose initializer calls dir.filePath: members are built in declaration
    // order, so this order must stay.
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("ttyInstrument"));
    // Installed as the program clock by scoped; since instrument is declared after both, it is
    // built after the clock is installed and destroyed before it is removed.
    SkippingClock clock;
    ScopedClock scoped{&clock};
    // Null until plugIn; unplug resets it, so commands() may be called only while an instrument is
    // plugged in.
    std::unique_ptr<PtySimulator> sim;
    Instrument instrument;

    // A simulated instrument (of Model, with Serial) appears under the link.
    bool plugIn(SimInstrument::Model model = SimInstrument::Model::QZ7732,
                const QByteArray& serial = QByteArray())
    {
        PtySimulator::Options options;
        options.model = model;
        // Each plugIn starts a fresh simulator with an empty command log, which is why tests
        // compare the whole list again after reconnecting.
        sim = std::make_unique<PtySimulator>(options);
        if (!sim->start())
            return false;
        // An empty Serial keeps the simulator's own number, the SN04711 the expected messages
        // below name for a QZ7732.
        if (!serial.isEmpty())
            sim->withInstrument([serial](SimInstrument& i) { i.setSerial(serial); });
        // QFile::link fails when the link name already exists, so a stale link from an earlier
        // plugIn is removed first.
        QFile::remove(link);
        return QFile::link(sim->portName(), link);
    }
    void unplug()
    {
        // Destroying the simulator closes its side of the pseudo terminal, which is how the
        // instrument comes to see the port as lost.
        sim.reset();
        QFile::remove(link);
    }
    QStringList commands() const
    {
        QStringList list;
        for (const QByteArray& c : sim->commands())
            list << QString::fromLatin1(c);
        return list;
    }
    bool identified() const { return instrument.isIdentified(); }
};

} // namespace

class TestInstrument : public QObject {
    Q_OBJECT
private slots:
    void identifiesItself();
    void portComesBack_data();
    void portComesBack();
    void portMissingAtStartIsTriedAgain();
    void portClosedOnPurposeIsLeftClosed();
    void feedHandsEveryoneTheReply();
    void clockTimersFallDueOnTheClock();
};

void TestInstrument::identifiesItself()
{
    Rig rig;
    QVERIFY(rig.plugIn());
    // Spies are attached before identify so the signals it causes are counted.
    QSignalSpy identified(&rig.instrument, &Instrument::identified);
    QSignalSpy settings(&rig.instrument, &Instrument::settingsChanged);
    rig.instrument.port().setCommPort(rig.link);
    QVERIFY(rig.instrument.open(false));
    rig.instrument.identify();
    // settingsChanged follows the reply to SU, the second command, so once it arrives both ID and
    // SU have been sent and answered.
    QTRY_COMPARE_WITH_TIMEOUT(settings.count(), 1, 5000);
    QCOMPARE(rig.commands(), QStringList({"ID", "SU"}));
    QCOMPARE(identified.count(), 1);
    // The instrument's text is identified's second argument.
    QCOMPARE(identified.at(0).at(1).toString(), QStringLiteral("QZ7732 V2.07/04711"));
    QCOMPARE(rig.instrument.instrumentText(), QStringLiteral("QZ7732 V2.07/04711"));
    QCOMPARE(rig.instrument.instrumentState().ModelIndex, 0);
}

// The port goes away; after the next attempt it is open again with the same
// instrument, another unit of the model or another model.
void TestInstrument::portComesBack_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("serial");
    // Each expected message has a %1 that portComesBack fills with the link's path.
    QTest::addColumn<QString>("said"); // empty: the same instrument, nothing said
    QTest::newRow("same instrument")
        << int(SimInstrument::Model::QZ7732) << QByteArray() << QString();
    QTest::newRow("another serial number")
        << int(SimInstrument::Model::QZ7732) << QByteArray("09999")
        << QStringLiteral("Another instrument answers on %1 (QZ7732 SN09999, was SN04711): "
                          "logging stopped; start again for a new file");
    QTest::newRow("another model")
        << int(SimInstrument::Model::QZ7731) << QByteArray()
        << QStringLiteral("Another instrument answers on %1 (QZ7731 SN03125, was QZ7732 "
                          "SN04711): logging stopped; start again for a new file");
}

void TestInstrument::portComesBack()
{
    QFETCH(int, model);
    QFETCH(QByteArray, serial);
    QFETCH(QString, said);
    Rig rig;
    QVERIFY(rig.plugIn());
    Instrument& instrument = rig.instrument;
    instrument.port().setCommPort(rig.link);
    QVERIFY(instrument.open(false));
    instrument.identify();
    QTRY_VERIFY_WITH_TIMEOUT(rig.identified(), 5000);

    QSignalSpy lost(&instrument, &Instrument::linkLost);
    QSignalSpy back(&instrument, &Instrument::linkBack);
    QSignalSpy another(&instrument, &Instrument::anotherInstrument);
    rig.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY(!instrument.lostReason().isEmpty());
    // Tried while it is away: still closed.
    rig.clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(!instrument.portActive());
    QVERIFY(instrument.reopening());

    QVERIFY(rig.plugIn(SimInstrument::Model(model), serial));
    // With the instrument back, the next attempt opens the port, emits linkBack and clears
    // lostReason.
    rig.clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(instrument.portActive());
    QCOMPARE(back.count(), 1);
    QVERIFY(instrument.lostReason().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QStringList({"ID", "SU"}), 5000);
    // Waiting for no reply outstanding ensures the SU answer has been handled before
    // anotherInstrument is counted.
    QTRY_VERIFY_WITH_TIMEOUT(!instrument.channel().awaitingReply, 5000);
    if (said.isEmpty()) {
        QCOMPARE(another.count(), 0);
    } else {
        QCOMPARE(another.count(), 1);
        QCOMPARE(another.at(0).at(0).toString(), said.arg(rig.link));
    }
    // QZ7732 rows expect index 0, QZ7731 rows index 1.
    QCOMPARE(instrument.instrumentState().ModelIndex, model == 0 ? 0 : 1);
    // The instrument it is now is the one the next loss compares with.
    if (!said.isEmpty()) {
        rig.unplug();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 5000);
        QVERIFY(rig.plugIn(SimInstrument::Model(model), serial));
        rig.clock.skip(Instrument::ReopenIntervalMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QStringList({"ID", "SU"}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!instrument.channel().awaitingReply, 5000);
        QCOMPARE(another.count(), 1);
    }
}

void TestInstrument::portMissingAtStartIsTriedAgain()
{
    Rig rig;
    Instrument& instrument = rig.instrument;
    QSignalSpy waiting(&instrument, &Instrument::waitingForPort);
    QSignalSpy back(&instrument, &Instrument::linkBack);
    QSignalSpy another(&instrument, &Instrument::anotherInstrument);
    instrument.port().setCommPort(rig.link);
    // Opening with true when nothing is at the link returns false, emits waitingForPort once and
    // starts the retries instead of giving up.
    QVERIFY(!instrument.open(true));
    QCOMPARE(waiting.count(), 1);
    QVERIFY(instrument.reopening());
    rig.clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(!instrument.portActive());

    QVERIFY(rig.plugIn());
    rig.clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(instrument.portActive());
    QCOMPARE(back.count(), 1);
    QVERIFY(!instrument.reopening());
    QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QStringList({"ID", "SU"}), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.identified(), 5000);
    QCOMPARE(another.count(), 0);
}

void TestInstrument::portClosedOnPurposeIsLeftClosed()
{
    Rig rig;
    QVERIFY(rig.plugIn());
    Instrument& instrument = rig.instrument;
    instrument.port().setCommPort(rig.link);
    QVERIFY(instrument.open(false));
    rig.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(instrument.reopening(), 5000);
    // The user closes the port meanwhile; it stays closed with the instrument back.
    instrument.port().setActive(false);
    QVERIFY(rig.plugIn());
    rig.clock.skip(Instrument::ReopenIntervalMs);
    QVERIFY(!instrument.portActive());
    QVERIFY(!instrument.reopening());
}

// A subscriber that fails does not keep the others from the reply; the first
// failure goes on to the reply's guard; a subscriber gone hears nothing.
void TestInstrument::feedHandsEveryoneTheReply()
{
    Feed<QStringList&> feed;
    QStringList heard;
    QObject first, second, gone;
    // The first subscriber adds to the fields before throwing, so later subscribers see its
    // change.
    feed.subscribe(&first, [&](QStringList& f) {
        heard << "first";
        f << "marked";
        throw std::runtime_error("first failed");
    });
    feed.subscribe(&second, [&](QStringList& f) {
        heard << "second " + f.join(' ');
        throw std::runtime_error("second failed");
    });
    {
        // shortLived is destroyed at the end of the block, so its subscription must not be called.
        QObject shortLived;
        feed.subscribe(&shortLived, [&](QStringList&) { heard << "gone"; });
    }
    // Subscribed at the front and then removed, so "before" must never be heard.
    feed.subscribe(
        &gone, [&](QStringList&) { heard << "before"; }, Feed<QStringList&>::Place::First);
    feed.unsubscribe(&gone);
    QStringList fields{"0"};
    try {
        feed.deliver(fields);
        // Reached only if deliver returns without passing a failure on.
        QFAIL("the failure was not passed on");
    } catch (const std::runtime_error& e) {
        // Both subscribers throw, but only the first failure reaches the caller.
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("first failed"));
    }
    // "second 0 marked": the second subscriber got the same list after the first marked it, so
    // both ran in the order subscribed despite the throw.
    QCOMPARE(heard, QStringList({"first", "second 0 marked"}));
}

void TestInstrument::clockTimersFallDueOnTheClock()
{
    // The stepped clock fires due timers in time order while advancing: 1000, 2000, then the
    // single shot at 2500, then 3000.
    SteppedClock clock;
    ScopedClock scoped(&clock);
    ClockTimer repeating, once;
    repeating.setInterval(1000);
    once.setSingleShot(true);
    once.setInterval(2500);
    QStringList fired;
    connect(&repeating, &ClockTimer::timeout, this,
            [&] { fired << QStringLiteral("repeating %1").arg(clock.steadyMs()); });
    connect(&once, &ClockTimer::timeout, this,
            [&] { fired << QStringLiteral("once %1").arg(clock.steadyMs()); });
    repeating.start();
    once.start();
    clock.advance(3000);
    QCOMPARE(fired,
             QStringList({"repeating 1000", "repeating 2000", "once 2500", "repeating 3000"}));
    // The single shot is inactive after firing once; the repeating timer stays active.
    QVERIFY(!once.isActive());
    QVERIFY(repeating.isActive());
    repeating.stop();
    // After stop, advancing a further 5000 ms must add nothing, so the list stays at four.
    clock.advance(5000);
    QCOMPARE(fired.size(), 4);
}

QTEST_GUILESS_MAIN(TestInstrument)
#include "tst_instrument.moc"
