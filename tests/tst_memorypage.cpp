// The Memory page. Against the simulated instrument on a pseudo-terminal, in
// the real main window: the counts on page entry, reading a slot block by
// block, the replies' shapes, Stop, one read at a time. With a recording
// host: the exact commands and pauses of a read, a port that closes during
// a read, saving and printing.
#include "CommandChannel.h"
#include "Errors.h"
#include "Form1.h"
#include "LivePageDoubles.h"
#include "MemoryPage.h"
#include "MemoryRead.h"
#include "SimSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Upper bound for every QTRY wait on the simulator; a reply or idle state not reached within it
// fails the test instead of letting it hang.
constexpr int ReplyTimeoutMs = 10000;

// Runs a step that may fail the test, and ends the test when it did.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// The window against a simulator, with the Memory page at hand.
struct Session : SimSession {
    MemoryPage* page() const { return form->memoryPage(); }
    // Commands the simulator received that start with "DU ", in the order sent; the anchored
    // pattern keeps "LM" and other commands out of the list.
    QStringList dumps() const { return received(sim).filter(QRegularExpression("^DU ")); }
    void fillSlot(int s, int count)
    {
        // s and count are captured by value, so the lambda holds its own copies of the slot number
        // and the reading count.
        sim.withInstrument([=](SimInstrument& i) { i.fillMemorySlot(s, count); });
    }
    // Lines the page should show for slot s: the readings, 8 to a line.
    QStringList expectedLines(int s) const
    {
        // Slots are numbered from 1 but stored from index 0, hence s - 1.
        const QVector<double> readings = sim.snapshot().memorySlots().at(s - 1);
        QStringList lines;
        // Builds one line per block: with BlockEntries of 8, 20 readings give lines of 8, 8 and 4
        // values, each printed with three decimals and joined by commas.
        for (int i = 0; i < readings.size(); i += MemoryPage::BlockEntries) {
            QStringList values;
            // qMin ends the last line at the slot's end: for 20 readings the third line takes j =
            // 16 to 19 only.
            for (int j = i; j < qMin(int(readings.size()), i + MemoryPage::BlockEntries); ++j)
                values << QString::number(readings[j], 'f', 3);
            lines << values.join(',');
        }
        return lines;
    }
    QPlainTextEdit* memo() const { return find<QPlainTextEdit>("mMemory"); }
};

} // namespace

// A Qt Test object: each private slot is a test, each _data slot supplies the rows of the test of
// the same name, and init runs before every test.
class TestMemoryPage : public QObject {
    Q_OBJECT

private slots:
    void init();

    // Against the simulated instrument.
    void pageEntryShowsCounts();
    void readSlotBlockByBlock_data();
    void readSlotBlockByBlock();
    void countThatIsNoReadSendsNothing_data();
    void countThatIsNoReadSendsNothing();
    void dumpReplyShapes_data();
    void dumpReplyShapes();
    void twoRepliesInABurstReadEachBlockOnce();
    void countsReplyShapes_data();
    void countsReplyShapes();
    void readingTwiceAddsTwice();
    void stopEndsLongRead();
    void readPressedAgainDuringRead();

    // With a recording host.
    void commandsAndPauses_data();
    void commandsAndPauses();
    void portClosingEndsRead();
    void blockNotHeldEndsRead_data();
    void blockNotHeldEndsRead();
    void save_data();
    void save();
    void saveFailureShowsOneError();
    void printToPdf();

private:
    void startSession(Session& s);
    void enterMemoryPage(Session& s);
};

void TestMemoryPage::init()
{
    // Fixes the default locale to C before each test, so any locale-aware number formatting in the
    // page uses a dot and matches expected texts such as "12.5" and "13.0".
    QLocale::setDefault(QLocale::c());
}

void TestMemoryPage::startSession(Session& s)
{
    // QVERIFY returns only from this helper, so callers wrap it in STEP to end the test as well.
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup(ReplyTimeoutMs));
}

// Shows the Main page and then the Memory page; the counts are read on entry.
void TestMemoryPage::enterMemoryPage(Session& s)
{
    // Counts the "LM" commands already sent, so the wait below asks for exactly one new one.
    const int before = int(received(s.sim).count(QStringLiteral("LM")));
    // Going to Main first makes the switch to Memory a real change even when Memory was current,
    // since QTabWidget emits no change for the index it already shows.
    s.form->PageControl1()->setCurrentIndex(PageMain);
    s.form->PageControl1()->setCurrentIndex(PageMemory);
    QTRY_COMPARE_WITH_TIMEOUT(int(received(s.sim).count(QStringLiteral("LM"))), before + 1,
                              ReplyTimeoutMs);
    // Waits for idle so the counts reply has been handled before the caller reads any label.
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);
}

void TestMemoryPage::pageEntryShowsCounts()
{
    Session s;
    STEP(startSession(s));
    s.fillSlot(2, 1000);
    s.fillSlot(15, 3);
    // Before any "LM" reply a slot label reads "1024", the same value countsReplyShapes expects
    // for slots a short reply leaves alone.
    QCOMPARE(s.page()->slotCount(5), QStringLiteral("1024"));

    STEP(enterMemoryPage(s));
    const QVector<QVector<double>> memory = s.sim.snapshot().memorySlots();
    // Every one of the SlotCount labels must equal the number of readings the simulator holds in
    // that slot.
    for (int slot = 1; slot <= MemoryPage::SlotCount; ++slot)
        QCOMPARE(s.page()->slotCount(slot), QString::number(memory[slot - 1].size()));
    QCOMPARE(s.page()->slotCount(2), QStringLiteral("1000"));
    // Entering the page reads the counts only; no block is dumped.
    QVERIFY(s.dumps().isEmpty());
}

void TestMemoryPage::readSlotBlockByBlock_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("dumps");
    // Blocks of 8 entries: 20 entries start at 1, 9 and 17 with 8, 8 and 4 entries; 8 gives one
    // full block; 9 gives a full block and a block of one.
    QTest::newRow("20") << 20 << QStringList{"DU 3 1 8", "DU 3 9 8", "DU 3 17 4"};
    QTest::newRow("8") << 8 << QStringList{"DU 3 1 8"};
    QTest::newRow("9") << 9 << QStringList{"DU 3 1 8", "DU 3 9 1"};
}

void TestMemoryPage::readSlotBlockByBlock()
{
    QFETCH(int, entries);
    QFETCH(QStringList, dumps);
    Session s;
    STEP(startSession(s));
    s.fillSlot(3, entries);
    STEP(enterMemoryPage(s));
    QCOMPARE(s.page()->slotCount(3), QString::number(entries));
    // Text already in the memo stays; the read appends its lines below it.
    s.memo()->setPlainText(QStringLiteral("typed before"));

    s.find<QRadioButton>("rbM3")->click();
    // Another slot picked while the read runs changes none of its blocks.
    QTimer::singleShot(0, s.form, [&] { s.find<QRadioButton>("rbM5")->click(); });
    s.find<QPushButton>("bMemory_Read")->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);

    QCOMPARE(s.dumps(), dumps);
    // One line per block follows the typed line, so for 20 entries the memo holds 1 + 3 lines.
    QCOMPARE(s.page()->memoryLines(), QStringList{"typed before"} + s.expectedLines(3));
    QCOMPARE(s.page()->memoryLines().size(), dumps.size() + 1);
    const MemoryPage::ReadProgress& p = s.page()->readProgress();
    QCOMPARE(p.blocksAnswered, qint64(dumps.size()));
    QCOMPARE(p.entries, qint64(entries));
    // For 20 entries the label reads "Read 3 of 3" and "20 entries" on two lines.
    QCOMPARE(s.find<QLabel>("lMemProgress")->text(),
             QStringLiteral("Read %1 of %1\n%2 entries").arg(dumps.size()).arg(entries));
    QCOMPARE(s.find<QLabel>("lMemProgress")->toolTip(),
             QStringLiteral("Slot 3 read: %1 of %1 blocks, %2 entries received.")
                 .arg(dumps.size())
                 .arg(entries));
    // After the read, Read is available again and Stop is not.
    QVERIFY(s.find<QPushButton>("bMemory_Read")->isEnabled());
    QVERIFY(!s.find<QPushButton>("bMemory_Stop")->isEnabled());
    QVERIFY(s.fx.dialogs.boxes.isEmpty());
}

void TestMemoryPage::countThatIsNoReadSendsNothing_data()
{
    QTest::addColumn<QString>("count"); // empty: as the instrument reports it (0)
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // A null count leaves the label at the "0" the simulator reported; the other rows overwrite
    // the label with text that is no readable positive count.
    QTest::newRow("empty slot") << QString() << "information"
                                << "Memory slot empty or error";
    QTest::newRow("negative") << "-2"
                              << "information"
                              << "Memory slot empty or error";
    QTest::newRow("not a number") << "abc"
                                  << "error"
                                  << "'abc' is not a valid integer value";
}

void TestMemoryPage::countThatIsNoReadSendsNothing()
{
    QFETCH(QString, count);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    Session s;
    STEP(startSession(s));
    STEP(enterMemoryPage(s));
    s.find<QRadioButton>("rbM4")->click();
    QCOMPARE(s.page()->slotCount(4), QStringLiteral("0"));
    // Only the "empty slot" row passes a null QString, so only it keeps the reported label.
    if (!count.isNull())
        s.page()->slotCountLabel(4)->setText(count);
    // Number of commands the simulator has seen so far; a refused read must add none.
    const int sent = int(received(s.sim).size());

    s.find<QPushButton>("bMemory_Read")->click();
    // Exactly one box, of the row's kind and text, answers the press.
    QCOMPARE(s.fx.dialogs.boxes.size(), 1);
    QCOMPARE(s.fx.dialogs.boxes[0].kind, kind);
    QCOMPARE(s.fx.dialogs.boxes[0].text, text);
    // Gives any command sent late 300 ms to reach the simulator before the count is compared.
    QTest::qWait(300);
    QCOMPARE(received(s.sim).size(), sent);
    QVERIFY(s.memo()->toPlainText().isEmpty());
    QVERIFY(s.find<QPushButton>("bMemory_Read")->isEnabled());
}

void TestMemoryPage::dumpReplyShapes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("refusal"); // for the error list; empty: none
    // The first three fields are status, slot and first entry; the last field is a closing marker,
    // so three values between them make the asked-for three entries.
    QTest::newRow("readings and a closing field")
        << QByteArray("0 3 1 12.5 13.0 13.5 X\r") << QStringList{"12.5,13.0,13.5"} << "";
    QTest::newRow("separated by commas")
        << QByteArray("0,3,1,12.5,13.0,13.5,END\r") << QStringList{"12.5,13.0,13.5"} << "";
    // The last field is not data: two of the three entries.
    QTest::newRow("no closing field") << QByteArray("0 3 1 12.5 13.0 13.5\r") << QStringList{}
                                      << "the reply to \"DU 3 1 3\" holds 2 entries, not 3";
    // 12.5, 13.0, 13.5 and 14.0 before END make four entries where "DU 3 1 3" asked for three.
    QTest::newRow("more entries than asked")
        << QByteArray("0 3 1 12.5 13.0 13.5 14.0 END\r") << QStringList{}
        << "the reply to \"DU 3 1 3\" holds 4 entries, not 3";
    QTest::newRow("another slot") << QByteArray("0 4 1 12.5 13.0 13.5 END\r") << QStringList{}
                                  << "the reply to \"DU 3 1 3\" is for slot \"4\", not 3";
    QTest::newRow("another block") << QByteArray("0 3 9 12.5 13.0 13.5 END\r") << QStringList{}
                                   << "the reply to \"DU 3 1 3\" starts at entry \"9\", not 1";
    // Three fields hold only status, slot and first entry, so no entry is left.
    QTest::newRow("no reading") << QByteArray("0 3 1\r") << QStringList{}
                                << "the reply to \"DU 3 1 3\" holds no entry (3 fields)";
}

// A reply as the window's channel hands it over after "DU 3 1 3": it must
// hold exactly that block, or it adds nothing and says why.
void TestMemoryPage::dumpReplyShapes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, lines);
    QFETCH(QString, refusal);
    Session s;
    STEP(startSession(s));

    CommandChannel& channel = s.form->channel();
    // What the channel records of a reply's handling.
    const auto dispatch = [&channel](const QByteArray& text) {
        try {
            channel.dispatchReply(text);
        } catch (const ConversionError& e) {
            return e.text();
        }
        return QString();
    };
    // The command goes out; the reply is the row's.
    s.sim.setFault(PtySimulator::Fault::NoReply);
    QVERIFY(channel.CommsRequest(QStringLiteral("DU 3 1 3")));
    // Waits until the simulator has the command, so the channel's pending command is "DU 3 1 3"
    // when the row's reply arrives.
    QTRY_VERIFY_WITH_TIMEOUT(received(s.sim).contains(QStringLiteral("DU 3 1 3")), ReplyTimeoutMs);
    QCOMPARE(dispatch(reply), refusal);
    QCOMPARE(s.page()->memoryLines(), lines);
    // One reply a command: the same reply again adds nothing.
    QCOMPARE(dispatch("0 3 1 21.5 21.6 21.7 END\r"),
             QStringLiteral("a second reply to \"DU 3 1 3\" was left out"));
    QCOMPARE(s.page()->memoryLines(), lines);
    // Reception goes on: the next command's reply is decoded as usual.
    channel.awaitingReply = false;
    s.sim.setFault(PtySimulator::Fault::None);
    QVERIFY(channel.CommsRequest(QStringLiteral("DU 3 1 1")));
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);
    // "DU 3 1 1" reads one entry, so exactly one line is added to whatever the row's reply left.
    QCOMPARE(s.page()->memoryLines().size(), lines.size() + 1);
}

// The instrument sends each reply twice in one burst: every block is read
// once, and no read holds more entries than "LM" gave.
void TestMemoryPage::twoRepliesInABurstReadEachBlockOnce()
{
    Session s;
    STEP(startSession(s));
    s.fillSlot(3, 9);
    STEP(enterMemoryPage(s));
    s.sim.setFault(PtySimulator::Fault::TwoReplies);
    s.find<QRadioButton>("rbM3")->click();
    s.find<QPushButton>("bMemory_Read")->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);
    // Idle alone is not enough: this waits until both blocks have been counted as answered.
    QTRY_VERIFY_WITH_TIMEOUT(s.page()->readProgress().blocksAnswered == 2, ReplyTimeoutMs);

    // The doubled replies cause no extra command: 9 entries still take only the blocks at 1 and 9.
    QCOMPARE(s.dumps(), QStringList({"DU 3 1 8", "DU 3 9 1"}));
    QCOMPARE(s.page()->memoryLines(), s.expectedLines(3));
    // 9 entries, not 18: the second copy of each reply adds nothing.
    QCOMPARE(s.page()->readProgress().entries, qint64(9));
    QCOMPARE(s.find<QLabel>("lMemProgress")->text(), QStringLiteral("Read 2 of 2\n9 entries"));
}

void TestMemoryPage::countsReplyShapes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("labels");
    const QString all = QStringLiteral("1024");
    // The leading "0" is not a count; the 15 fields after it fill slots 1 to 15 in order.
    QTest::newRow("fifteen counts") << "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"
                                    << QStringList{"1", "2",  "3",  "4",  "5",  "6",  "7", "8",
                                                   "9", "10", "11", "12", "13", "14", "15"};
    // Fields past the fifteenth count are ignored.
    QTest::newRow("more fields than slots")
        << "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"
        << QStringList{"1", "2",  "3",  "4",  "5",  "6",  "7", "8",
                       "9", "10", "11", "12", "13", "14", "15"};
    // Each field present replaces its slot's label as it stands, even "x"; slots 4 to 15 keep
    // "1024".
    QTest::newRow("three counts, the rest kept")
        << "0 7 x 9"
        << QStringList{"7", "x", "9", all, all, all, all, all, all, all, all, all, all, all, all};
    // Three fields leave the labels untouched, every one still at "1024".
    QTest::newRow("too short to hold counts")
        << "0 7 8"
        << QStringList{all, all, all, all, all, all, all, all, all, all, all, all, all, all, all};
}

void TestMemoryPage::countsReplyShapes()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, labels);
    // No instrument here: the counts are decoded straight from the reply's fields into a page
    // built on a fake host.
    FakeHost host;
    MemoryPage page(host);
    page.buildMemorySlots();
    QStringList fields = fieldsOf(reply);
    page.decodeMemoryCounts(fields);
    QStringList shown;
    for (int slot = 1; slot <= MemoryPage::SlotCount; ++slot)
        shown << page.slotCount(slot);
    QCOMPARE(shown, labels);
}

void TestMemoryPage::readingTwiceAddsTwice()
{
    Session s;
    STEP(startSession(s));
    s.fillSlot(3, 9);
    STEP(enterMemoryPage(s));
    s.find<QRadioButton>("rbM3")->click();
    auto* read = s.find<QPushButton>("bMemory_Read");
    read->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);
    read->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);

    const QStringList once = s.expectedLines(3);
    // 9 entries make two lines, 8 values and then 1.
    QCOMPARE(once.size(), 2);
    // A second read appends its lines after the first read's; it does not replace them.
    QCOMPARE(s.page()->memoryLines(), once + once);
    QCOMPARE(s.dumps(), QStringList({"DU 3 1 8", "DU 3 9 1", "DU 3 1 8", "DU 3 9 1"}));
}

void TestMemoryPage::stopEndsLongRead()
{
    Session s;
    STEP(startSession(s));
    // 1024 entries make 128 blocks of 8.
    s.fillSlot(1, 1024);
    STEP(enterMemoryPage(s));
    QCOMPARE(s.page()->slotCount(1), QStringLiteral("1024"));
    auto* read = s.find<QPushButton>("bMemory_Read");
    auto* stop = s.find<QPushButton>("bMemory_Stop");
    QVERIFY(!stop->isEnabled());

    qint64 sentAtStop = -1;
    bool readDisabled = false;
    // bMemory_Read's click returns only when the read has ended, so this timer fires in the middle
    // of it, checks the running state and presses Stop.
    QTimer::singleShot(1000, s.form, [&] {
        readDisabled = !read->isEnabled();
        QVERIFY(s.find<QLabel>("lMemProgress")->text().startsWith("Reading "));
        QVERIFY(s.find<QLabel>("lMemProgress")->text().contains(" of 128\n"));
        // blocksSent at the moment of Stop; the read must not send any block after it.
        sentAtStop = s.page()->readProgress().blocksSent;
        stop->click();
    });
    QElapsedTimer timer;
    timer.start();
    read->click();
    // Ended after the block in flight, long before the 128 blocks.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(readDisabled);
    // At least one block went out before Stop, and fewer than all 128.
    QVERIFY(sentAtStop >= 1 && sentAtStop < 128);
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);
    QTest::qWait(600); // a block still going out would show by now
    QCOMPARE(qint64(s.dumps().size()), sentAtStop);
    // Block n starts at entry 8 * (n - 1) + 1: with 10 blocks sent, the last command is "DU 1 73
    // 8".
    QCOMPARE(s.dumps().last(), QStringLiteral("DU 1 %1 8").arg(8 * (sentAtStop - 1) + 1));

    // Every block sent was answered and kept; the progress says so.
    QCOMPARE(s.page()->memoryLines(), s.expectedLines(1).mid(0, int(sentAtStop)));
    QCOMPARE(s.find<QLabel>("lMemProgress")->text(),
             QStringLiteral("Stopped %1 of 128\n%2 entries").arg(sentAtStop).arg(8 * sentAtStop));
    QVERIFY(read->isEnabled());
    QVERIFY(!stop->isEnabled());
    QVERIFY(s.fx.dialogs.boxes.isEmpty());
}

void TestMemoryPage::readPressedAgainDuringRead()
{
    Session s;
    STEP(startSession(s));
    s.fillSlot(1, 20);
    STEP(enterMemoryPage(s));
    auto* read = s.find<QPushButton>("bMemory_Read");
    int pressed = 0;
    // The button is disabled; the handler itself refuses too.
    QTimer::singleShot(0, s.form, [&] {
        read->click();
        // Calls the handler directly, past the disabled button, so the refusal inside the handler
        // is tested as well.
        s.page()->bMemory_ReadClick();
        ++pressed;
    });
    read->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.idle(), ReplyTimeoutMs);
    QTest::qWait(300);
    // Confirms the queued lambda really ran during the read, once.
    QCOMPARE(pressed, 1);
    // Only one read's three commands go out despite both extra presses.
    QCOMPARE(s.dumps(), QStringList({"DU 1 1 8", "DU 1 9 8", "DU 1 17 4"}));
    QCOMPARE(s.page()->memoryLines(), s.expectedLines(1));
}

// ---- With a recording host --------------------------------------------------

namespace {

// Records the commands and the pauses; the instrument answers each block as
// it should (or as repliesTo says) while the read waits for the reply, through
// the memory-line feed as the window's channel hands it on.
struct ReplyingHost : FakeHost {
    // Runs after each command went out.
    std::function<void(const QString&)> afterSend;
    // The replies a command gets; by default the block's entries, entry k
    // reading k.
    std::function<QStringList(const QString&)> repliesTo = [](const QString& command) {
        MemoryBlock block;
        // A command that is not a dump gets no reply.
        if (!MemoryBlock::ofCommand(command, block))
            return QStringList{};
        // Status "0", the slot and the first entry, then entry k reading k: "DU 1 9 8" gets "0 1 9
        // 9 10 11 12 13 14 15 16 END".
        QStringList fields{"0", QString::number(block.slot), QString::number(block.first)};
        for (qint64 k = block.first; k < block.first + block.entries; ++k)
            fields << QString::number(k);
        // END is the closing field that decoding drops as not data.
        return QStringList{(fields << "END").join(' ')};
    };
    // Replies queued for the last command sent; waitForReply delivers and empties them.
    QStringList pending;
    // Serial numbers of the commands that got a reply, as wasAnswered reports them.
    QSet<qint64> answered;

    bool sendUnless(const QString& command, const std::function<bool()>& giveUp) override
    {
        // giveUp is asked before sending; when it says so, or CommsRequest refuses, nothing is
        // sent and no reply is queued.
        if (giveUp() || !CommsRequest(command))
            return false;
        // Replies are queued before afterSend runs, so afterSend can still change the host, as
        // portClosingEndsRead does by clearing active.
        pending = repliesTo(command);
        if (afterSend)
            afterSend(command);
        return true;
    }
    void waitForReply(const std::function<bool()>& giveUp) override
    {
        // When giveUp holds, the queued replies stay undelivered.
        if (giveUp())
            return;
        // std::exchange leaves pending empty, so a second wait for the same command delivers
        // nothing.
        for (const QString& reply : std::exchange(pending, {})) {
            // The current serial counts as answered even when its reply is refused below.
            answered.insert(serial);
            QStringList fields = fieldsOf(reply);
            try {
                // A refused reply throws ConversionError; it is caught here so the read itself
                // decides how to end.
                feeds.memoryLine.deliver(fields);
            } catch (const ConversionError&) {
                // the channel records it
            }
        }
    }
    bool wasAnswered(qint64 s) const override { return answered.contains(s); }
};

// Members are built in declaration order: host first, then the clock on host's events, then the
// scoped clock and dialogs, and the page last, so the page is built with them installed and is
// destroyed before them.
struct RecordedPage {
    ReplyingHost host;
    EventClock clock{host.events};
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    MemoryPage page{host};
    // Builds the slot buttons and count labels that the tests click and read.
    RecordedPage() { page.buildMemorySlots(); }
    QPlainTextEdit* memo() { return page.findChild<QPlainTextEdit*>("mMemory"); }
    QLabel* progress() { return page.findChild<QLabel*>("lMemProgress"); }
};

} // namespace

void TestMemoryPage::commandsAndPauses_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QStringList>("tail"); // the last events
    // 20 entries in slot 3 give three blocks, each command followed by a 100 ms pause.
    QTest::newRow("20 in slot 3") << 3 << "20" << 3
                                  << QStringList{"DU 3 1 8",  "sleep 100", "DU 3 9 8",
                                                 "sleep 100", "DU 3 17 4", "sleep 100"};
    // Slot 1 keeps the default "1024", so 128 blocks; the last starts at 8 * 127 + 1 = 1017.
    QTest::newRow("slot 1 before any count")
        << 1 << "1024" << 128 << QStringList{"DU 1 1017 8", "sleep 100"};
    // "$11" is read as hexadecimal 17: blocks of 8, 8 and 1, the last starting at entry 17.
    QTest::newRow("hexadecimal count")
        << 15 << "$11" << 3 << QStringList{"DU 15 17 1", "sleep 100"};
}

void TestMemoryPage::commandsAndPauses()
{
    QFETCH(int, slot);
    QFETCH(QString, count);
    QFETCH(int, blocks);
    QFETCH(QStringList, tail);
    RecordedPage r;
    r.page.slotButton(slot)->click();
    // The label is overwritten only when it does not already show the row's count.
    if (count != r.page.slotCount(slot))
        r.page.slotCountLabel(slot)->setText(count);

    // With the recording host the whole read runs inside this call.
    r.page.bMemory_ReadClick();
    QCOMPARE(r.page.read().end(), MemoryRead::End::Done);
    // Two events per block: the command and its pause.
    QCOMPARE(r.host.events.size(), 2 * blocks);
    QCOMPARE(r.host.events.mid(r.host.events.size() - tail.size()), tail);
    QCOMPARE(r.host.events.filter(QStringLiteral("sleep 100")).size(), blocks);
    QVERIFY(r.dialogs.boxes.isEmpty());
    QCOMPARE(r.page.readProgress().blocksSent, qint64(blocks));
}

// The port closes while the second block waits for its reply: the read ends,
// the page says why in the read's words.
void TestMemoryPage::portClosingEndsRead()
{
    RecordedPage r;
    // The port closes right after the second command is sent, so the read ends before that block's
    // reply is taken.
    r.host.afterSend = [&](const QString& command) {
        if (command == QLatin1String("DU 1 9 8"))
            r.host.active = false;
    };
    r.page.bMemory_ReadClick();
    QCOMPARE(r.host.events.filter(QRegularExpression("^DU")),
             QStringList({"DU 1 1 8", "DU 1 9 8"}));
    // Only the first block's entries, 1 to 8 from the default replies, reach the memo.
    QCOMPARE(r.memo()->toPlainText(), QStringLiteral("1,2,3,4,5,6,7,8"));
    // One block of 128 answered, 8 entries kept.
    QCOMPARE(r.progress()->text(), QStringLiteral("No port 1 of 128\n8 entries"));
    QCOMPARE(r.progress()->toolTip(),
             QStringLiteral("Slot 1 stopped: 1 of 128 blocks, 8 entries received; the port "
                            "closed."));
    QVERIFY(r.page.findChild<QPushButton*>("bMemory_Read")->isEnabled());
    QVERIFY(!r.page.findChild<QPushButton*>("bMemory_Stop")->isEnabled());
}

void TestMemoryPage::blockNotHeldEndsRead_data()
{
    QTest::addColumn<QString>("second"); // the reply to the second block, "DU 1 9 8"
    QTest::addColumn<QString>("why");
    // Eight readings and a closing field: a whole block's body.
    const QString eight = QStringLiteral("1 2 3 4 5 6 7 8 END");
    // A reply that repeats the first block starts at entry 1 where 9 was asked.
    QTest::newRow("the first block again")
        << "0 1 1 " + eight << "the reply to \"DU 1 9 8\" starts at entry \"1\", not 9";
    // Two replies that came as one text.
    QTest::newRow("two blocks' entries") << "0 1 9 " + eight + " 0 1 17 " + eight
                                         << "the reply to \"DU 1 9 8\" holds 20 entries, not 8";
    QTest::newRow("another slot") << "0 2 9 " + eight
                                  << "the reply to \"DU 1 9 8\" is for slot \"2\", not 1";
}

// A reply that does not hold its block adds nothing, ends the read, and the
// page says why.
void TestMemoryPage::blockNotHeldEndsRead()
{
    QFETCH(QString, second);
    QFETCH(QString, why);
    RecordedPage r;
    // Keeps the default replies so every block except the second is answered as usual.
    const auto good = r.host.repliesTo;
    // Captures second and good by reference; both outlive the read, which runs inside
    // bMemory_ReadClick.
    r.host.repliesTo = [&](const QString& command) {
        return command == QLatin1String("DU 1 9 8") ? QStringList{second} : good(command);
    };

    r.page.bMemory_ReadClick();
    QCOMPARE(r.host.events.filter(QRegularExpression("^DU")),
             QStringList({"DU 1 1 8", "DU 1 9 8"}));
    // The first block is kept; the refused second block adds nothing.
    QCOMPARE(r.page.memoryLines(), QStringList{"1,2,3,4,5,6,7,8"});
    // "Refused": one block of 128 answered before the refusal.
    QCOMPARE(r.progress()->text(), QStringLiteral("Refused 1 of 128\n8 entries"));
    QCOMPARE(r.progress()->toolTip(),
             QStringLiteral("Slot 1 stopped: 1 of 128 blocks, 8 entries received; ") + why + ".");
    QVERIFY(r.page.findChild<QPushButton*>("bMemory_Read")->isEnabled());
}

void TestMemoryPage::save_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");
    // Every line, the empty one included, ends with CR LF in the file.
    QTest::newRow("three lines") << "21.1,21.2\n22.5\n\n23,24"
                                 << QByteArray("21.1,21.2\r\n22.5\r\n\r\n23,24\r\n");
    // A trailing line break does not add an empty line to the file.
    QTest::newRow("line break at the end") << "21.1\n22.5\n" << QByteArray("21.1\r\n22.5\r\n");
    // An empty memo gives an empty file.
    QTest::newRow("empty") << "" << QByteArray();
}

void TestMemoryPage::save()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    InFolder folder;
    RecordedPage r;
    {
        // A file of that name is replaced.
        QFile old(QStringLiteral("Mem 20131106142305.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older contents\r\n");
    }
    r.memo()->setPlainText(text);

    r.page.findChild<QPushButton*>("bMemory_Save")->click();
    QCOMPARE(r.page.findChild<QLabel*>("lMemFilename")->text(),
             QStringLiteral("Mem 20131106142305"));
    QFile saved(QStringLiteral("Mem 20131106142305.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Only the memo's text is in the file: the older contents are gone, not appended to.
    QCOMPARE(saved.readAll(), file);
    QVERIFY(r.dialogs.boxes.isEmpty());
    // Saving sends no command and records no pause.
    QVERIFY(r.host.events.isEmpty());
}

void TestMemoryPage::saveFailureShowsOneError()
{
    InFolder folder;
    RecordedPage r;
    // A directory with the file's name keeps the file from being opened for writing.
    QVERIFY(QDir().mkdir(QStringLiteral("Mem 20131106142305.txt")));
    r.memo()->setPlainText(QStringLiteral("21.1"));

    r.page.bMemory_SaveClick();
    // The failure gives one error box, and the box names the file.
    QCOMPARE(r.dialogs.boxes.size(), 1);
    QCOMPARE(r.dialogs.boxes[0].kind, QStringLiteral("error"));
    QVERIFY(r.dialogs.boxes[0].text.contains(QStringLiteral("Mem 20131106142305.txt")));
    // The memo keeps its text after the failed save.
    QCOMPARE(r.memo()->toPlainText(), QStringLiteral("21.1"));
}

void TestMemoryPage::printToPdf()
{
    QTemporaryDir dir;
    RecordedPage r;
    r.memo()->setPlainText(QStringLiteral("21.100,21.120\n21.140"));
    // The application's printer is switched to PDF output, so printing writes the file named
    // below.
    QPrinter& printer = appPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);

    // Cancelled: nothing printed.
    printer.setOutputFileName(dir.filePath(QStringLiteral("cancelled.pdf")));
    // The dialogs' printer answer has not been set to true yet, so the print is cancelled and no
    // file appears.
    r.page.bMemory_PrintClick();
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cancelled.pdf"))));

    r.dialogs.printerAnswer = true;
    printer.setOutputFileName(dir.filePath(QStringLiteral("memory.pdf")));
    r.page.findChild<QPushButton*>("bMemory_Print")->click();
    QFile pdf(dir.filePath(QStringLiteral("memory.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // Counts page objects in all three line-end forms; the separator after "/Page" keeps "/Pages"
    // out, and three short lines must make exactly one page.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                 bytes.count("/Type /Page "),
             qsizetype(1));
    QVERIFY(r.dialogs.boxes.isEmpty());
}

// Creates the application object Qt Test needs and runs every test slot in order.
QTEST_MAIN(TestMemoryPage)
#include "tst_memorypage.moc"
