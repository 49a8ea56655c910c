// The Tables and Probe pages on a recording host: decoding the instrument's
// table listing, the row lines and questions of Send, Clear and Initialise,
// and the correction-table file read and written by both pages.
#include "ChannelRig.h"
#include "CorrectionGrid.h"
#include "Errors.h"
#include "FileBytes.h"
#include "GridRows.h"
#include "LivePageDoubles.h"
#include "ProbePage.h"
#include "TablesPage.h"
#include "TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Boxes and commands in one list, in the order they happened.
class InterleavedDialogs : public RecordingDialogs {
public:
    // Keeps a reference to a list owned elsewhere, so that list must outlive this object; in Bench
    // it is the host's events list.
    explicit InterleavedDialogs(QStringList& events) : m_events(events) {}
    bool confirm(const QString& text) override
    {
        m_events << "confirm: " + text;
        // Each override logs its event first and then forwards, so the base class still keeps its
        // own record and confirm still returns the answer the tests set through confirmAnswer.
        return RecordingDialogs::confirm(text);
    }
    void report(const QString& text) override
    {
        m_events << "report: " + text;
        RecordingDialogs::report(text);
    }
    void error(const QString& text) override
    {
        m_events << "error: " + text;
        RecordingDialogs::error(text);
    }

private:
    QStringList& m_events;
};

// Boxes and commands land in the same events list, so a test can check their exact interleaving,
// for example a question followed by the row commands it allowed.
class RecordingHost : public FakeHost {
public:
    // Runs before each command is recorded.
    std::function<void()> beforeSend;
    // beforeSend runs before the command reaches FakeHost, so it sees the page as it is while that
    // command goes out, such as the progress label and the disabled buttons.
    bool CommsRequest(const QString& command) override
    {
        // An empty std::function would throw if called, so the hook runs only when a test has set
        // one.
        if (beforeSend)
            beforeSend();
        return FakeHost::CommsRequest(command);
    }
};

// Both pages on one host, in a folder of their own, at a pinned time.
struct Bench {
    // Declared first, so the folder is in place before the pages are built and is destroyed after
    // them; the pages save files here by relative name, which is why fileBytes(kSavedName) finds
    // them.
    InFolder folder;
    RecordingHost host;
    // Uses host.events, which is valid only because host is declared, and so constructed, before
    // dialogs.
    InterleavedDialogs dialogs{host.events};
    ScopedDialogs scopedDialogs{&dialogs};
    // The pinned time 2013-11-06 14:23:05 is what produces the saved name "Cor
    // 20131106142305.txt"; tests that save again first move the clock on one second, so the next
    // name differs.
    PinnedClock clock{QDateTime(QDate(2013, 11, 6), QTime(14, 23, 5))};
    ScopedClock scopedClock{&clock};
    // The pages come last, so they are built after the clock and dialogs are installed and are
    // destroyed before anything they use.
    TablesPage tables{host};
    ProbePage probe{host};

    Bench()
    {
        // Writes the header row 0; the tests expect "Values" or "Ohms" in the first column and
        // "Deg.C" in the second, which clearing must leave alone.
        tables.putHeaders();
        probe.putHeaders();
    }

    void click(QWidget& page, const char* name)
    {
        auto* button = page.findChild<QPushButton*>(QString::fromLatin1(name));
        // QVERIFY2 returns only from this helper, so if the button is missing, the failure is
        // recorded and the calling test goes on.
        QVERIFY2(button, name);
        button->click();
    }
    QLineEdit* serial() { return probe.findChild<QLineEdit*>("ePSerial"); }
    QString label(QWidget& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
};

const QString kSavedName = QStringLiteral("Cor 20131106142305.txt");
// Placeholder rows in rowsOf's "column0|column1" form; any that are still present after a decode
// or load show which rows were left untouched.
const QStringList kFiveRows{"a1|b1", "a2|b2", "a3|b3", "a4|b4", "a5|b5"};

} // namespace

class TstCorrectionTables : public QObject {
    Q_OBJECT

private slots:
    void decodeListing_data();
    void decodeListing();
    void listingLeftOutIsRecorded();
    void decodeSerial();
    void tablesSend_data();
    void tablesSend();
    void tablesRead();
    void probeSend_data();
    void probeSend();
    void progressWhileSending_data();
    void progressWhileSending();
    void clearAndInitialise_data();
    void clearAndInitialise();
    void saveThenLoad();
    void load_data();
    void load();
    void fileErrors();
    void printToPdf();
};

void TstCorrectionTables::decodeListing_data()
{
    // probe picks the page, reply holds the space-separated fields, rows is the grid afterwards,
    // lastField is the final field after decoding (the decoder may change it), and reported says
    // whether PanelError was thrown.
    QTest::addColumn<bool>("probe");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("lastField");
    QTest::addColumn<bool>("reported");

    // Six header fields come before the entries; each entry is four tokens, a first number, a tag,
    // a second number and a tag, and the two numbers fill columns 0 and 1 of the next row.
    const QString six = "0 3 0 0 0 0 ";
    // With only the header present, nothing is decoded, no row changes and the last field stays
    // "0".
    QTest::newRow("six fields") << false << "0 3 0 0 0 0" << kFiveRows << "0" << false;
    QTest::newRow("Done at once") << true << six + "Done" << kFiveRows << "Done" << false;
    QTest::newRow("two entries, Done")
        << false << six + "100 1 0.012 C 50.5 2 -0.008 C Done"
        << QStringList{"   100.000|     0.012", "    50.500|    -0.008", "a3|b3", "a4|b4", "a5|b5"}
        << "Done" << false;
    // The probe listing of the instrument's manual, with and without its end marker.
    QTest::newRow("probe example")
        << true << six + "100.0 x 0.0 y 138.5 x 100.0 y Done"
        << QStringList{"   100.000|     0.000", "   138.500|   100.000", "a3|b3", "a4|b4", "a5|b5"}
        << "Done" << false;
    // Even without the end marker, the final field reads "Done" after decoding, while the rows are
    // the same as in the marked case.
    QTest::newRow("no Done: last field marked")
        << true << six + "100.0 x 0.0 y 138.5 x 100.0 y"
        << QStringList{"   100.000|     0.000", "   138.500|   100.000", "a3|b3", "a4|b4", "a5|b5"}
        << "Done" << false;
    // "Done" counts only where an entry's first number stands, and only so spelt.
    QTest::newRow("Done in other places")
        << false << six + "100 Done Done C"
        << QStringList{"   100.000|     0.000", "a2|b2", "a3|b3", "a4|b4", "a5|b5"} << "Done"
        << false;
    // Lower-case "done" is not the end marker: it stands as a first number, which shows as 0.000,
    // and the entry's 7 still fills column 1.
    QTest::newRow("lower-case done")
        << false << six + "100 1 0.5 C done 2 7 C"
        << QStringList{"   100.000|     0.500", "     0.000|     7.000", "a3|b3", "a4|b4", "a5|b5"}
        << "Done" << false;
    // A reply cut inside an entry keeps the entries before it and says so.
    QTest::newRow("cut inside an entry")
        << false << six + "100 1 0.5 C 200 2"
        << QStringList{"   100.000|     0.500", "a2|b2", "a3|b3", "a4|b4", "a5|b5"} << "2" << true;

    // Twelve entries "k k 10k C", of which only the first ten fit in rows 1 to 10; for k = 3 the
    // expected row is "     3.000|    30.000", each number right-aligned to 10.
    QString twelve = six;
    QStringList ten;
    for (int k = 1; k <= 12; ++k) {
        twelve += QStringLiteral("%1 %1 %2 C ").arg(k).arg(k * 10);
        if (k <= 10)
            ten << QStringLiteral("%1.000|%2.000").arg(k, 6).arg(k * 10, 6);
    }
    // Entries 11 and 12 do not fit, so the decode is expected to throw after filling the ten rows.
    QTest::newRow("twelve entries") << false << twelve + "Done" << ten << "Done" << true;
}

// The listing fills rows from 1 with 10-wide numbers and leaves the rest alone.
void TstCorrectionTables::decodeListing()
{
    QFETCH(bool, probe);
    QFETCH(QString, reply);
    QFETCH(QStringList, rows);
    QFETCH(QString, lastField);
    QFETCH(bool, reported);

    Bench b;
    // The same test data drives either decoder; only the grid and the header text differ.
    QTableWidget* grid = probe ? b.probe.SGPTable() : b.tables.SGTable();
    putRows(grid, kFiveRows);
    QStringList fields = fieldsOf(reply);
    bool failed = false;
    // The decoder signals a cut or overflowing listing by throwing PanelError; catching it lets
    // the test check that rows written before the throw stay written.
    try {
        if (probe)
            b.probe.decodeProbeTable(fields);
        else
            b.tables.decodeCorrectionTable(fields);
    } catch (const PanelError&) {
        failed = true;
    }
    QCOMPARE(failed, reported);
    QCOMPARE(rowsOf(grid), rows);
    // The grid stays at 11 rows, header plus ten, even when more entries arrive.
    QCOMPARE(grid->rowCount(), 11);
    // fields is passed by reference, and the decoder may rewrite its last element, which is what
    // this compares.
    QCOMPARE(fields.last(), lastField);
    QCOMPARE(CorrectionGrid::cell(grid, 0, 0), probe ? QString("Ohms") : QString("Values"));
}

// Entries that do not fit leave a record in the Diagnostic page's error list;
// the rows that fit are filled and the next reply is handled as usual.
void TstCorrectionTables::listingLeftOutIsRecorded()
{
    Bench b;
    ChannelRig rig;
    // Replies the channel routes as "CorrectionTable" go to the Tables decoder, as they would in
    // the main window.
    rig.handlers.during = [&b](const QString& route, QStringList& fields) {
        if (route == "CorrectionTable")
            b.tables.decodeCorrectionTable(fields);
    };
    // Built as it arrives on the wire, comma-separated and with no Done, closed by the carriage
    // return added when it is received.
    QByteArray reply = "0,12,0,0,0,0";
    for (int k = 1; k <= 12; ++k)
        reply += QStringLiteral(",%1,%1,0.5,C").arg(k).toLatin1();
    // Counts the records before the request, so the test checks only the record this listing adds.
    const int records = int(rig.errorLines().size());
    rig.channel->CommsRequest("LI");
    rig.port.receive(reply + "\r");
    QCOMPARE(rowsOf(b.tables.SGTable()).size(), 10);
    QCOMPARE(CorrectionGrid::cell(b.tables.SGTable(), 10, 0), QString("    10.000"));
    // The list on the Diagnostic page ends in "Done" here too, although the reply itself did not.
    QCOMPARE(rig.listItems().last(), QString("Done"));
    // Exactly one record for the overflow; the entries that fit are not reported again.
    QCOMPARE(rig.errorLines().size(), records + 1);
    QVERIFY2(rig.errorLines().last().contains("entries 11 to 12 were left out"),
             qPrintable(rig.errorLines().last()));

    // A second, one-entry listing shows the channel still works after the decoder threw: 7,1,0.25
    // puts "     0.250" in row 1, column 1, and adds no new record.
    rig.channel->CommsRequest("LI");
    rig.port.receive("0,1,0,0,0,0,7,1,0.25,C,Done\r");
    QCOMPARE(CorrectionGrid::cell(b.tables.SGTable(), 1, 1), QString("     0.250"));
    QCOMPARE(rig.errorLines().size(), records + 1);
    // The channel is not left waiting for a reply once the second listing has been handled.
    QVERIFY(!rig.channel->awaitingReply);
}

void TstCorrectionTables::decodeSerial()
{
    Bench b;
    QStringList fields = fieldsOf("0 1234");
    // The serial number is the second field of the reply.
    b.probe.decodeProbeSerial(fields);
    QCOMPARE(b.serial()->text(), QString("1234"));
}

void TstCorrectionTables::tablesSend_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("events");

    const QString ask = "confirm: Send table to the instrument?";
    // Rows go out as "E1 count index col0 col1", with a 0-based index and 9-wide numbers
    // (123456.000 runs past that width); the empty fourth row ends the table, so row 5 is never
    // sent and count is 3.
    QTest::newRow("rows 1-3, gap, row 5")
        << QStringList{"100|0.012", "  50.5|-0.008", "123456|1", "|", "7|7"} << true
        << QStringList{ask, "E1 3 0   100.000     0.012", "E1 3 1    50.500    -0.008",
                       "E1 3 2 123456.000     1.000"};
    // With an empty first row there is nothing to send: no question and no command.
    QTest::newRow("row 1 empty") << QStringList{"|", "1|2"} << true << QStringList{};
    QTest::newRow("answered No") << QStringList{"1|2"} << false << QStringList{ask};
    // Any bad cell is reported before the question is asked, and then no row goes out.
    const QString formatError = "report: Format error - example \"123.456\" format expected.";
    QTest::newRow("decimal comma")
        << QStringList{"1|2", "12,5|3"} << true << QStringList{formatError};
    QTest::newRow("trailing blank") << QStringList{"12.5 |3"} << true << QStringList{formatError};
    QTest::newRow("empty Deg.C") << QStringList{"12.5|"} << true << QStringList{formatError};
    // Sent as 32-bit floats: a value no float holds is refused like any bad cell.
    QTest::newRow("beyond a float")
        << QStringList{"1|2", "1e39|3"} << true << QStringList{formatError};
    QTest::newRow("beyond a double") << QStringList{"1|-1e400"} << true << QStringList{formatError};
    // Both values round to 0.000 at three decimals and are sent without a sign.
    QTest::newRow("rounds to zero") << QStringList{"-4.183E-12|-0.0004"} << true
                                    << QStringList{ask, "E1 1 0     0.000     0.000"};
}

void TstCorrectionTables::tablesSend()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, answer);
    QFETCH(QStringList, events);

    Bench b;
    putRows(b.tables.SGTable(), rows);
    b.dialogs.confirmAnswer = answer;
    b.click(b.tables, "bTables_Send");
    // Compares the whole event sequence, so order and the absence of extra commands both count.
    QCOMPARE(b.host.events, events);
    // After the send, the progress label is empty again and Send is enabled again.
    QCOMPARE(b.label(b.tables, "lTablesProgress"), QString());
    QVERIFY(b.tables.findChild<QPushButton*>("bTables_Send")->isEnabled());
}

void TstCorrectionTables::tablesRead()
{
    Bench b;
    b.click(b.tables, "bTables_Read");
    QCOMPARE(b.host.events, QStringList{"LI"});
    // The pinned clock records the 300 ms wait that follows the read command.
    QCOMPARE(b.clock.sleptMs, 300);
}

void TstCorrectionTables::probeSend_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("events");

    const QString empty = "report: Correction table empty - to clear Probe table, use Initialise.";
    const QString formatError = "report: Table format error - \"123.456\" format expected.";
    const QString range = "report: Serial No. Range error - 0 to 9999 expected.";
    const QString askTable = "confirm: Send table to the probe?";
    const QString askSerial = "confirm: Send Serial No. to the probe?";
    // The serial part asks its own question, then sends "S!" followed by the number as typed.
    const QStringList serialSent{askSerial, "S!", "1234"};

    // An empty table stops only the table part; the serial part still runs after the report.
    QTest::newRow("empty table, serial 1234")
        << QStringList{} << "1234" << true << QStringList{empty} + serialSent;
    QTest::newRow("two rows, no serial")
        << QStringList{"100|0", "138.5|100"} << "No Probe" << true
        << QStringList{askTable, "E2 2 0   100.000     0.000", "E2 2 1   138.500   100.000", range};
    QTest::newRow("rows from the listing")
        << QStringList{"   100.000|     0.000"} << "1234" << true
        << QStringList{askTable, "E2 1 0   100.000     0.000"} + serialSent;
    QTest::newRow("empty temperature")
        << QStringList{"100|"} << "1234" << true << QStringList{formatError} + serialSent;
    QTest::newRow("temperature beyond a float")
        << QStringList{"100|-1e39"} << "1234" << true << QStringList{formatError} + serialSent;
    QTest::newRow("both answered No")
        << QStringList{"100|0"} << "1234" << false << QStringList{askTable, askSerial};
    // Anything outside 0 to 9999, including text and an empty field, gives the range report and
    // sends nothing.
    for (const char* bad : {"10000", "-1", "12a", ""})
        QTest::addRow("serial '%s'", bad)
            << QStringList{} << bad << true << QStringList{empty, range};
    // Both ends of the range are accepted.
    QTest::newRow("serial 0") << QStringList{} << "0" << true
                              << QStringList{empty, askSerial, "S!", "0"};
    QTest::newRow("serial 9999") << QStringList{} << "9999" << true
                                 << QStringList{empty, askSerial, "S!", "9999"};
}

// The table part and the serial part both run, each with its own checks.
void TstCorrectionTables::probeSend()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, serial);
    QFETCH(bool, answer);
    QFETCH(QStringList, events);

    Bench b;
    putRows(b.probe.SGPTable(), rows);
    b.serial()->setText(serial);
    b.dialogs.confirmAnswer = answer;
    b.click(b.probe, "bProbe_send");
    QCOMPARE(b.host.events, events);
    QCOMPARE(b.label(b.probe, "lProbeProgress"), QString());
}

void TstCorrectionTables::progressWhileSending_data()
{
    QTest::addColumn<bool>("probe");
    QTest::newRow("Tables") << false;
    QTest::newRow("Probe") << true;
}

// Each row names itself while it goes out; the buttons that would start
// another send or change the table wait until the last row has gone.
void TstCorrectionTables::progressWhileSending()
{
    QFETCH(bool, probe);
    Bench b;
    // The cast gives both branches of the conditional the same type, QWidget&.
    QWidget& page = probe ? static_cast<QWidget&>(b.probe) : b.tables;
    putRows(probe ? b.probe.SGPTable() : b.tables.SGTable(), {"1|1", "2|2", "3|3"});
    const char* label = probe ? "lProbeProgress" : "lTablesProgress";
    const char* send = probe ? "bProbe_send" : "bTables_Send";
    const char* load = probe ? "bProbeLoad" : "bTables_Load";
    QStringList seen;
    // Runs as each row command goes out, recording the label and checking that Send and Load are
    // disabled; a failed QVERIFY here leaves only the lambda.
    b.host.beforeSend = [&] {
        seen << b.label(page, label);
        for (const char* name : {send, load})
            QVERIFY(!page.findChild<QPushButton*>(name)->isEnabled());
    };
    b.click(page, send);
    // Only the first three captures are compared: one per table row.
    QCOMPARE(seen.mid(0, 3),
             QStringList({"Sending row 1 of 3", "Sending row 2 of 3", "Sending row 3 of 3"}));
    // The hook is removed before the final checks, so it no longer watches the page.
    b.host.beforeSend = nullptr;
    QCOMPARE(b.label(page, label), QString());
    for (const char* name : {send, load})
        QVERIFY(page.findChild<QPushButton*>(name)->isEnabled());
}

void TstCorrectionTables::clearAndInitialise_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("emptied");

    const QString clearTables = "confirm: Clear table (window only, not the instrument)?";
    const QString clearProbe = "confirm: Clear table (window only, not the probe)?";
    const QString initialise = "confirm: Clear Probe table and Serial No.?";
    QTest::newRow("Tables Clear, Yes")
        << "bTables_Clear" << true << QStringList{clearTables} << true;
    QTest::newRow("Tables Clear, No")
        << "bTables_Clear" << false << QStringList{clearTables} << false;
    // Button1 is Probe Clear and Button2 is Initialise; only Initialise, on Yes, sends "FP".
    QTest::newRow("Probe Clear, Yes") << "Button1" << true << QStringList{clearProbe} << true;
    QTest::newRow("Initialise, Yes") << "Button2" << true << QStringList{initialise, "FP"} << true;
    QTest::newRow("Initialise, No") << "Button2" << false << QStringList{initialise} << false;
}

void TstCorrectionTables::clearAndInitialise()
{
    QFETCH(QString, button);
    QFETCH(bool, answer);
    QFETCH(QStringList, events);
    QFETCH(bool, emptied);

    Bench b;
    const bool tables = button.startsWith("bTables");
    QTableWidget* grid = tables ? b.tables.SGTable() : b.probe.SGPTable();
    QStringList full;
    // Ten rows "k|k" fill the grid, so any clearing is plain to see.
    for (int k = 1; k <= 10; ++k)
        full << QStringLiteral("%1|%1").arg(k);
    putRows(grid, full);
    // The serial number is set so the test can tell whether the button emptied it.
    b.serial()->setText("1234");
    b.dialogs.confirmAnswer = answer;
    b.click(tables ? static_cast<QWidget&>(b.tables) : b.probe, button.toLatin1().constData());

    QCOMPARE(b.host.events, events);
    QCOMPARE(rowsOf(grid), emptied ? QStringList{} : full);
    // Clearing empties the data rows but keeps the header row.
    QCOMPARE(CorrectionGrid::cell(grid, 0, 1), QString("Deg.C"));
    // Only Initialise empties the serial number.
    QCOMPARE(b.serial()->text(), button == "Button2" && answer ? QString() : QString("1234"));
}

// A table read from the instrument, saved on one page and loaded on either.
void TstCorrectionTables::saveThenLoad()
{
    Bench b;
    // Decoding gives two rows: 100 with 0.012, and -5.25 with 123456.5.
    QStringList listing = fieldsOf("0 2 0 0 0 0 100 1 0.012 C -5.25 2 123456.5 C Done");
    b.tables.decodeCorrectionTable(listing);
    b.click(b.tables, "bTables_Save");
    QCOMPARE(b.label(b.tables, "lCorFilename"), kSavedName);
    QCOMPARE(b.host.events, QStringList{"report: Saved to " + kSavedName});
    // Each number is written 10 wide with three decimals, separated by a space, in CR LF lines;
    // only the two filled rows are saved.
    QCOMPARE(fileBytes(kSavedName),
             QByteArray("   100.000      0.012\r\n    -5.250 123456.500\r\n"));

    // Tables: numbers come back 9 wide; rows below the file's lines stay.
    putRows(b.tables.SGTable(), kFiveRows);
    // Loading takes its path from the dialog double; the page label then shows just the file name.
    b.dialogs.fileToOpen = b.folder.dir.filePath(kSavedName);
    b.click(b.tables, "bTables_Load");
    QCOMPARE(b.label(b.tables, "lCorFN"), kSavedName);
    // Tables loading rewrites each number 9 wide (123456.500 runs past that width) and leaves rows
    // below the file's lines unchanged.
    QCOMPARE(rowsOf(b.tables.SGTable()), QStringList({"  100.000|    0.012", "   -5.250|123456.500",
                                                      "a3|b3", "a4|b4", "a5|b5"}));

    // Probe: the tokens as they stand.
    b.click(b.probe, "bProbeLoad");
    QCOMPARE(b.label(b.probe, "lProbeFN"), kSavedName);
    // The Probe page keeps each token as written, without padding.
    QCOMPARE(rowsOf(b.probe.SGPTable()), QStringList({"100.000|0.012", "-5.250|123456.500"}));

    // Saved on the Probe page, read on the Tables page.
    putRows(b.probe.SGPTable(), {"100|0", "138.5|100"});
    // Moving the clock on one second gives a new name, ending in 142306.
    b.clock.set(b.clock.now().addSecs(1));
    b.click(b.probe, "lProbeSave");
    const QString probeName = "Cor 20131106142306.txt";
    QCOMPARE(b.label(b.probe, "lProbeFilename"), probeName);
    // A Probe save writes the cells as typed, separated by a single space.
    QCOMPARE(fileBytes(probeName), QByteArray("100 0\r\n138.5 100\r\n"));
    b.dialogs.fileToOpen = probeName;
    b.click(b.tables, "bTables_Load");
    QCOMPARE(rowsOf(b.tables.SGTable()).mid(0, 3),
             QStringList({"  100.000|    0.000", "  138.500|  100.000", "a3|b3"}));

    // An empty table gives an empty file, still reported.
    b.clock.set(b.clock.now().addSecs(1));
    // Row 1 has an empty first cell, so the table counts as empty and the filled row 2 below it is
    // not written.
    b.tables.SGTable()->item(1, 0)->setText(QString());
    b.click(b.tables, "bTables_Save");
    QCOMPARE(fileBytes("Cor 20131106142307.txt"), QByteArray());
    QCOMPARE(b.host.events.last(), QString("report: Saved to Cor 20131106142307.txt"));
}

void TstCorrectionTables::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("tablesRows");
    QTest::addColumn<QStringList>("probeRows");
    QTest::addColumn<QStringList>("events");

    // A missing second token becomes 0.000 on Tables and an empty cell on Probe.
    QTest::newRow("one number a line, LF only")
        << QByteArray("1\n  2.5\n")
        << QStringList{"    1.000|    0.000", "    2.500|    0.000"} + kFiveRows.mid(2)
        << QStringList{"1|", "2.5|"} + kFiveRows.mid(2) << QStringList{};
    // CR, LF and CR LF each end a line: no rows merged.
    QTest::newRow("CR only") << QByteArray("100 0\r200 5\r")
                             << QStringList{"  100.000|    0.000", "  200.000|    5.000"} +
                                    kFiveRows.mid(2)
                             << QStringList{"100|0", "200|5"} + kFiveRows.mid(2) << QStringList{};
    // Blank lines add no row and a third token is dropped; "x" reads as 0.000 on Tables but stays
    // "x" on Probe.
    QTest::newRow("blank lines skipped, extra tokens ignored")
        << QByteArray("\r\n1 2 3\r\n   \r\nx 4\r\n")
        << QStringList{"    1.000|    2.000", "    0.000|    4.000"} + kFiveRows.mid(2)
        << QStringList{"1|2", "x|4"} + kFiveRows.mid(2) << QStringList{};
    // A value beyond a float stays as written, for Send to refuse; one that
    // rounds to zero has no sign.
    QTest::newRow("beyond a float, near zero")
        << QByteArray("1e39 -4.183E-12\r\n") << QStringList{"1e39|    0.000"} + kFiveRows.mid(1)
        << QStringList{"1e39|-4.183E-12"} + kFiveRows.mid(1) << QStringList{};
    QByteArray twelve;
    QStringList tablesTen, probeTen;
    for (int k = 1; k <= 12; ++k) {
        twelve += QByteArray::number(k) + " 0\r\n";
        if (k <= 10) {
            // Pads "k.000" to 9 characters, for example "    1.000", to match the Tables format.
            tablesTen << QStringLiteral("%1|    0.000").arg(QString::number(k) + ".000", 9);
            probeTen << QStringLiteral("%1|0").arg(k);
        }
    }
    QTest::newRow("twelve lines") << twelve << tablesTen << probeTen
                                  << QStringList{"report: " +
                                                 CorrectionGrid::rowsLeftOutNotice(12)};
}

void TstCorrectionTables::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, tablesRows);
    QFETCH(QStringList, probeRows);
    QFETCH(QStringList, events);

    Bench b;
    // Written by relative name into the bench folder, then opened by its full path.
    writeFile("table.txt", file);
    b.dialogs.fileToOpen = b.folder.dir.filePath("table.txt");
    putRows(b.tables.SGTable(), kFiveRows);
    putRows(b.probe.SGPTable(), kFiveRows);
    b.click(b.tables, "bTables_Load");
    b.click(b.probe, "bProbeLoad");
    QCOMPARE(rowsOf(b.tables.SGTable()), tablesRows);
    QCOMPARE(rowsOf(b.probe.SGPTable()), probeRows);
    // The same file is loaded on both pages, so each page's events appear once.
    QCOMPARE(b.host.events, events + events);
}

void TstCorrectionTables::fileErrors()
{
    Bench b;
    putRows(b.tables.SGTable(), {"1|2"});
    // Load cancelled: nothing happens.
    b.click(b.tables, "bTables_Load");
    // With no file chosen, Load does nothing: no box and no name shown.
    QVERIFY(b.host.events.isEmpty());
    QCOMPARE(b.label(b.tables, "lCorFN"), QString());

    // A file that cannot be opened: one error box, the name shown, rows kept.
    b.dialogs.fileToOpen = b.folder.dir.filePath("missing.txt");
    b.click(b.tables, "bTables_Load");
    // The name of the file that could not be opened is shown even though loading failed.
    QCOMPARE(b.label(b.tables, "lCorFN"), QString("missing.txt"));
    QCOMPARE(b.host.events.size(), 1);
    QVERIFY(b.host.events[0].startsWith("error: "));
    // A failed open leaves the grid as it was.
    QCOMPARE(rowsOf(b.tables.SGTable()), QStringList{"1|2"});

    // A file that cannot be written: the error instead of "Saved to ".
    QVERIFY(QDir().mkdir(kSavedName));
    b.click(b.probe, "lProbeSave");
    QCOMPARE(b.label(b.probe, "lProbeFilename"), kSavedName);
    // The failed save adds a single error box and no "Saved to" report.
    QCOMPARE(b.host.events.size(), 2);
    QVERIFY(b.host.events[1].startsWith("error: "));
}

void TstCorrectionTables::printToPdf()
{
    Bench b;
    QPrinter& printer = appPrinter();
    // The application's shared printer is pointed at a PDF file, so printing can be checked
    // without a real device.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = b.folder.dir.filePath("table.pdf");
    printer.setOutputFileName(pdf);
    putRows(b.probe.SGPTable(), {"100.0|0.0", "138.5|100.0", "|", "9|9"});

    // printerAnswer has not been set yet, so the print set-up is treated as cancelled and no file
    // appears.
    b.click(b.probe, "lProbePrint"); // set-up cancelled
    QVERIFY(!QFile::exists(pdf));

    b.dialogs.printerAnswer = true;
    b.click(b.probe, "lProbePrint");
    QVERIFY(b.host.events.isEmpty());
    // Printing raises no box and produces a file that starts with the PDF header.
    QVERIFY(fileBytes(pdf).startsWith("%PDF"));

    const QString tool = QStandardPaths::findExecutable("pdftotext");
    // The text check needs an external tool; if it is missing, the test is skipped after the PDF
    // checks.
    if (tool.isEmpty())
        QSKIP("pdftotext is not installed: the printed text is not checked");
    QProcess extract;
    // -layout keeps the two columns on one line, and "-" sends the text to standard output.
    extract.start(tool, {"-layout", pdf, "-"});
    QVERIFY(extract.waitForFinished());
    const QStringList printed =
        QString::fromUtf8(extract.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList trimmed;
    // simplified() reduces layout spacing to single spaces, so the lines compare regardless of
    // column widths.
    for (const QString& line : printed)
        if (!line.trimmed().isEmpty())
            trimmed << line.simplified();
    // Only the rows before the empty third row are printed; "9|9" below it is left out.
    QCOMPARE(trimmed, QStringList({"100.0 0.0", "138.5 100.0"}));
}

QTEST_MAIN(TstCorrectionTables)
#include "tst_correction_tables.moc"
