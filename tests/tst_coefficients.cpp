// The Coefficients page on its own: reply decoding, the nine-line upload
// driven block by block through the real command channel, loading and saving
// the coefficient file, and the printed report (read back from a PDF).
#include "ChannelRig.h"
#include "CoefficientsPage.h"
#include "CommandChannel.h"
#include "Errors.h"
#include "LivePageDoubles.h"
#include "PdfText.h"
#include "TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The rigs start their clocks here. With the clock pinned, the save builds the name "Coef
// 20131106142305.txt" from this moment: year, month, day, hour, minute and second. saveThenLoad
// and fileErrors expect that exact name, so changing this time means changing those names too.
const QDateTime kNow{QDate(2013, 11, 6), QTime(14, 23, 5)};

// A host whose sends go through a real command channel on a scripted port.
class RigHost : public FakeHost {
public:
    // Keeps a reference to the rig, so the rig must outlive the host. UploadRig declares rig
    // before host, so the rig is built first and destroyed last.
    explicit RigHost(ChannelRig& rig) : m_rig(rig) {}
    // Set after construction, because the page itself is built from the host. endUpload
    // dereferences this pointer, so it must be set before endUpload is called.
    CoefficientsPage* page = nullptr;
    // Goes through the real channel. While an upload holds it, a send is refused with the
    // channel's reason, and othersAreRefusedDuringAnUpload checks both the refusal and the reason.
    bool CommsRequest(const QString& command) override
    {
        return m_rig.channel->CommsRequest(command);
    }
    // The int that holdSends returns is the token that sendHeld and releaseSends take. This lets
    // the upload send its own lines while every other sender is refused.
    int holdSends(const QString& reason) override { return m_rig.channel->holdSends(reason); }
    void releaseSends(int token) override { m_rig.channel->releaseSends(token); }
    bool sendHeld(int token, const QString& command) override
    {
        return m_rig.channel->sendHeld(token, command);
    }
    // True while the channel records any holder. The upload tests use it to prove that an ended or
    // declined upload leaves nothing held.
    bool sendsHeld() const override { return !m_rig.channel->heldFor().isEmpty(); }
    qint64 lastSendSerial() const override { return m_rig.channel->lastSendSerial(); }
    bool wasAnswered(qint64 serial) const override { return m_rig.channel->wasAnswered(serial); }
    // Forwards the giveUp predicate unchanged, so the wait lasts until a reply comes or giveUp
    // returns true. endedWhileAStepWaits ends the upload from a zero-time timer that fires inside
    // this wait.
    void waitForReply(const std::function<bool()>& giveUp) override
    {
        m_rig.channel->waitForReply(giveUp);
    }
    // Calls the page directly, standing in for another part of the program ending the upload. It
    // may be called twice, and endedFromOutside checks that the second call is harmless.
    void endUpload() { page->endUpload(); }
    // An upload runs: it holds the channel and takes its blocks.
    bool uploading() const { return m_rig.channel->blocksTaken(); }

private:
    ChannelRig& m_rig;
};

// The page wired to a channel as the window wires it; boxes recorded, the
// clock stepped (sleeps and the send waits take no time).
struct UploadRig {
    // Members are built in declaration order. The dialogs and the clock are scoped before the page
    // exists, the rig before the host, and the host before the page. Reordering them would hand
    // the page an unbuilt host.
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    SteppedClock clock{kNow};
    ScopedClock scopedClock{&clock};
    ChannelRig rig;
    RigHost host{rig};
    CoefficientsPage page{host};

    // The page pointer is set before anything can call endUpload. The four texts set here are what
    // produce kNineLines.
    UploadRig()
    {
        host.page = &page;
        page.attachChannel(*rig.channel);
        set("eCoeff_A", "3.9083E-03");
        set("eCoeff_B", "-5.775E-07");
        set("eCoeff_C", "");
        set("eCoeff_R", " 25.500000");
    }
    // Returns nullptr when no edit has that name, and callers dereference the result. A renamed
    // widget therefore crashes the test instead of failing it.
    QLineEdit* edit(const char* name) { return page.findChild<QLineEdit*>(name); }
    void set(const char* name, const QString& text) { edit(name)->setText(text); }
    QString progress() { return page.findChild<QLabel*>("lUploadProgress")->text(); }
    // Converts with fromLatin1, one byte to one character. 8-bit bytes therefore compare one to
    // one, and the trailing "\r" of each line stays visible.
    QStringList sent() const
    {
        QStringList out;
        for (const QByteArray& s : rig.port.sent)
            out << QString::fromLatin1(s);
        return out;
    }
    // The confirmation box that follows the click is answered by dialogs.confirmAnswer. The tests
    // leave it at its default, except noSendsNothing, which sets it to false.
    void send() { page.findChild<QPushButton*>("bCoefficients_Send")->click(); }
};

// True only when an override cursor is set and its shape is WaitCursor. Calling it after an upload
// ends checks that the cursor was restored, not merely changed.
bool hourglass()
{
    return QGuiApplication::overrideCursor() &&
           QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// A command line, then the field's text, for each of A, B, C and R, then "&R". Each line ends in
// "\r". The empty C field becomes a line holding only "\r", and R keeps its leading blank.
const QStringList kNineLines{"X!\r", "3.9083E-03\r", "Y!\r",         "-5.775E-07\r", "Z!\r",
                             "\r",   "R!\r",         " 25.500000\r", "&R\r"};

// The page alone, for decoding, files and printing.
struct PageRig {
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    PinnedClock clock{kNow};
    ScopedClock scopedClock{&clock};
    FakeHost host;
    CoefficientsPage page{host};

    // Looks for a line edit first and falls back to a label. This lets one helper read both the
    // coefficient fields and the file-name labels; a name that matches neither crashes.
    QString text(const char* name) const
    {
        if (auto* e = page.findChild<QLineEdit*>(name))
            return e->text();
        return page.findChild<QLabel*>(name)->text();
    }
    // Always in the order A, B, C, R. On a fresh page each field shows "0.0", which the decode
    // tests rely on.
    QStringList fields() const
    {
        return {text("eCoeff_A"), text("eCoeff_B"), text("eCoeff_C"), text("eCoeff_R")};
    }
    // Needs at least four texts, because at() is used without a bounds check.
    void setFields(const QStringList& texts)
    {
        const char* names[] = {"eCoeff_A", "eCoeff_B", "eCoeff_C", "eCoeff_R"};
        for (int i = 0; i < 4; ++i)
            page.findChild<QLineEdit*>(names[i])->setText(texts.at(i));
    }
    void click(const char* name) { page.findChild<QPushButton*>(name)->click(); }
};

} // namespace

class TstCoefficients : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void decodeWithoutField();
    void readFillsFieldsOrSaysWhyItStopped();

    void uploadSendsNineLinesOneBlockEach();
    void splitReplyAdvancesTwoSteps();
    void othersAreRefusedDuringAnUpload();
    void refusedLineStopsTheUpload_data();
    void refusedLineStopsTheUpload();
    void noSendsNothing();
    void endedFromOutside();
    void endedWhileAStepWaits();

    void saveThenLoad();
    void loadShortAndLongFiles_data();
    void loadShortAndLongFiles();
    void fileErrors();
    void eightBitFileUploadsItsBytes();

    void printPutsLinesOnOnePage_data();
    void printPutsLinesOnOnePage();
    void printCancelledOrFailing();
};

// Every row gives the reply's letter, its value field, the edit it lands in, and the text shown.
// X, Y and Z show the text unchanged, even "junk". The other rows are right-aligned to ten
// characters with six decimals.
void TstCoefficients::decode_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("X as received") << "X"
                                   << "3.9083E-03"
                                   << "eCoeff_A"
                                   << "3.9083E-03";
    QTest::newRow("Y as received") << "Y"
                                   << "junk"
                                   << "eCoeff_B"
                                   << "junk";
    QTest::newRow("Z as received") << "Z"
                                   << "-4.183E-12"
                                   << "eCoeff_C"
                                   << "-4.183E-12";
    QTest::newRow("R 6 decimals") << "R"
                                  << "100.0021"
                                  << "eCoeff_R"
                                  << "100.002100";
    QTest::newRow("R leading blank") << "R"
                                     << "12.5"
                                     << "eCoeff_R"
                                     << " 12.500000";
    // A, B and D are read in millionths: 3850 / 1000000 = 0.003850, and -577.5 / 1000000 =
    // -0.000578 after rounding to six places.
    QTest::newRow("A millionths") << "A"
                                  << "3850"
                                  << "eCoeff_A"
                                  << "  0.003850";
    QTest::newRow("B millionths") << "B"
                                  << "-577.5"
                                  << "eCoeff_B"
                                  << " -0.000578";
    // D has no field of its own, so its value lands in C's edit: 1000000 millionths is "
    // 1.000000".
    QTest::newRow("D into C") << "D"
                              << "1000000"
                              << "eCoeff_C"
                              << "  1.000000";
    // Not a number: the digits met before the first offending character.
    QTest::newRow("A not a number") << "A"
                                    << "12.5x"
                                    << "eCoeff_A"
                                    << "  0.000125";
}

void TstCoefficients::decode()
{
    QFETCH(QString, letter);
    QFETCH(QString, field);
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    PageRig r;
    // Reply fields as a split reply gives them: the status "0" first, then the value.
    QStringList fields{"0", field};
    r.page.decodeCoefficient(letter.at(0), fields);
    // The comparison that follows, three "0.0" fields, proves that only the named edit changed.
    QCOMPARE(r.text(edit.toLatin1()), shown);
    // The other fields keep their text.
    QCOMPARE(r.fields().count("0.0"), 3);
}

void TstCoefficients::decodeWithoutField()
{
    PageRig r;
    // Only a status and no value. Decoding throws ConversionError, and all four fields keep their
    // "0.0".
    QStringList fields{"0"};
    QVERIFY_THROWS_EXCEPTION(ConversionError, r.page.decodeCoefficient(QLatin1Char('R'), fields));
    QCOMPARE(r.fields(), QStringList({"0.0", "0.0", "0.0", "0.0"}));
}

// Read fills the fields as the replies come; a read that stops short says
// how in a box, in the words of the command line.
void TstCoefficients::readFillsFieldsOrSaysWhyItStopped()
{
    UploadRig u;
    // Routes coefficient replies to the host's feed, keyed by the first letter of the last command
    // in upper case. Without this route the page's read never receives a value.
    u.rig.channel->onReply(ReplyRoute::Coefficient, [&u](QStringList& f) {
        bool taken = false;
        u.host.feeds.coefficient.deliver(u.rig.channel->lastCommand.at(0).toUpper(), f, taken);
    });
    // Only X@ and Y@ are answered. Z@ meets silence, so the read stops after two of four and R@ is
    // never sent.
    const QMap<QByteArray, QByteArray> answers{{"X@\r", "0 3.9E-03\r"}, {"Y@\r", "0 -5.8E-07\r"}};
    u.rig.port.onSend = [&u, &answers](const QByteArray& data) {
        if (answers.contains(data))
            u.rig.port.post(answers.value(data));
    };
    u.page.findChild<QPushButton*>("bCoeff_Read")->click();
    QCOMPARE(u.sent(), (QStringList{"X@\r", "Y@\r", "Z@\r"}));
    QCOMPARE(u.edit("eCoeff_A")->text(), "3.9E-03");
    QCOMPARE(u.edit("eCoeff_B")->text(), "-5.8E-07");
    QCOMPARE(u.edit("eCoeff_C")->text(), "");
    // The wait cursor is gone even though the read stopped short.
    QVERIFY(!hourglass());
    // QTRY_COMPARE keeps handling events until the box's text matches, so the box may be raised
    // after the click has returned.
    QTRY_COMPARE(u.dialogs.texts(), QStringList{"Coefficient read stopped after 2 of 4: the "
                                                "instrument did not answer \"Z@\"."});
}

void TstCoefficients::uploadSendsNineLinesOneBlockEach()
{
    UploadRig u;
    u.send();
    QCOMPARE(u.dialogs.texts(), QStringList{"Send coefficients to the instrument?"});
    QCOMPARE(u.sent(), QStringList{"X!\r"});
    QVERIFY(u.host.uploading());
    QVERIFY(hourglass());
    QVERIFY(u.progress().contains("1 of 9"));

    // Every "0" acknowledges one line and sends the next. The eighth "0" sends "&R" and ends the
    // upload, which is why the last pass skips the checks for a running upload.
    for (int block = 0; block < 8; ++block) {
        u.rig.port.receive("0\r");
        QCOMPARE(u.sent().size(), block + 2);
        if (block < 7) {
            QVERIFY(u.host.uploading());
            QVERIFY(hourglass());
            QVERIFY2(u.progress().contains(QStringLiteral("%1 of 9").arg(block + 2)),
                     qPrintable(u.progress()));
            // Each step shows idle and takes back the count its send raised.
            QVERIFY(u.rig.lampIdle());
            QCOMPARE(u.rig.count(), "1");
        }
    }
    QCOMPARE(u.sent(), kNineLines);
    QVERIFY(!u.host.uploading());
    QVERIFY(!u.host.sendsHeld());
    QVERIFY(!hourglass());
    QVERIFY(u.progress().contains("ended"));
    // The fields were sent, not changed, and no answer was decoded.
    QCOMPARE(u.edit("eCoeff_R")->text(), " 25.500000");
    QVERIFY(u.rig.handlers.calls.isEmpty());
    // "&R" still awaits its answer, but the ended upload no longer takes blocks, so that answer
    // goes to the normal handlers.
    QVERIFY(u.rig.channel->awaitingReply);

    // The answer to "&R" takes the normal path again.
    u.rig.port.receive("0\r");
    QVERIFY(!u.rig.channel->awaitingReply);
    // The answer is listed once, the count drops to "0", and no tenth line goes out.
    QCOMPARE(u.rig.listItems(), QStringList{"0"});
    QCOMPARE(u.rig.count(), "0");
    QCOMPARE(u.sent().size(), 9);
}

void TstCoefficients::splitReplyAdvancesTwoSteps()
{
    UploadRig u;
    u.send();
    // Each received block counts as one acknowledgement, not each complete line. "0" and then "\r"
    // advance the upload twice, and neither is left behind in unfinishedReply.
    u.rig.port.receive("0");
    QCOMPARE(u.sent(), kNineLines.mid(0, 2));
    u.rig.port.receive("\r");
    QCOMPARE(u.sent(), kNineLines.mid(0, 3));
    QVERIFY(u.host.uploading());
    QVERIFY(u.rig.channel->unfinishedReply.isEmpty());
}

void TstCoefficients::othersAreRefusedDuringAnUpload()
{
    UploadRig u;
    QStringList reasons;
    // Collects "command: reason" for each refusal so the exact wording can be compared.
    QObject::connect(u.rig.channel.get(), &CommandChannel::sendRefused,
                     [&reasons](const QString& command, const QString& reason) {
                         reasons << command + ": " + reason;
                     });
    u.send();
    // Another page's send, a Read, the terminal: refused at once, nothing
    // goes out between the upload's lines.
    QVERIFY(!u.host.CommsRequest("ME"));
    QVERIFY(!u.host.CommsRequest("X@"));
    QCOMPARE(reasons, QStringList({"ME: the coefficient upload is running",
                                   "X@: the coefficient upload is running"}));
    // Send, Read and Load are disabled while the upload runs. Only Cancel stays enabled, and the
    // fields turn read-only so the lines being sent cannot change.
    for (const char* name : {"bCoefficients_Send", "bCoeff_Read", "bCoeff_Load"})
        QVERIFY2(!u.page.findChild<QPushButton*>(name)->isEnabled(), name);
    QVERIFY(u.page.findChild<QPushButton*>("bCoeff_Cancel")->isEnabled());
    QVERIFY(u.edit("eCoeff_A")->isReadOnly());
    // Eight acknowledgements after the first line bring out all nine lines, and the progress label
    // then reads "9 of 9".
    for (int i = 1; i < 9; ++i)
        u.rig.port.receive("0\r");
    QCOMPARE(u.sent(), kNineLines);
    QVERIFY(u.progress().contains("9 of 9"));
    // Once it has ended the channel is free again.
    QVERIFY(u.host.CommsRequest("ME"));
    QVERIFY(u.page.findChild<QPushButton*>("bCoefficients_Send")->isEnabled());
    QVERIFY(!u.edit("eCoeff_A")->isReadOnly());
}

void TstCoefficients::refusedLineStopsTheUpload_data()
{
    QTest::addColumn<int>("acknowledged"); // lines answered "0" before the refusal
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("first line")
        << 0 << QByteArray("1\r")
        << "Upload stopped after line 1 of 9: the instrument refused line 1 "
           "(X!) with status 1. The instrument acknowledged no line of it.";
    QTest::newRow("a value") << 3 << QByteArray("01A,2\r")
                             << "Upload stopped after line 4 of 9: the instrument refused line 4 "
                                "(B = -5.775E-07) with status 01A. The last line the instrument "
                                "acknowledged was line 3 of 9 (Y!); its coefficients may be partly "
                                "written.";
}

// A refused line is not acknowledged: the upload stops there, and the page
// says which line, in the words the command line uses.
void TstCoefficients::refusedLineStopsTheUpload()
{
    QFETCH(int, acknowledged);
    QFETCH(QByteArray, refusal);
    QFETCH(QString, text);
    UploadRig u;
    u.send();
    for (int i = 0; i < acknowledged; ++i)
        u.rig.port.receive("0\r");
    u.rig.port.receive(refusal);

    // The lines out are the acknowledged ones plus the refused one; nothing after it is sent.
    QCOMPARE(u.sent(), kNineLines.mid(0, acknowledged + 1));
    QCOMPARE(u.progress(), text);
    QVERIFY(!u.host.uploading());
    QVERIFY(!hourglass());
    // The box repeats the progress label's text word for word, after the earlier confirmation box.
    QTRY_COMPARE(u.dialogs.texts(), (QStringList{"Send coefficients to the instrument?", text}));
    QVERIFY(u.page.findChild<QPushButton*>("bCoefficients_Send")->isEnabled());
}

void TstCoefficients::noSendsNothing()
{
    UploadRig u;
    // Answers the confirmation with no: nothing is sent or held, the cursor is untouched, and the
    // progress label stays empty.
    u.dialogs.confirmAnswer = false;
    u.send();
    QVERIFY(u.sent().isEmpty());
    QVERIFY(!u.host.sendsHeld());
    QVERIFY(!hourglass());
    QVERIFY(u.progress().isEmpty());
}

void TstCoefficients::endedFromOutside()
{
    UploadRig u;
    u.send();
    u.rig.port.receive("0\r");
    u.host.endUpload(); // as the probe serial number send does
    QVERIFY(!u.host.uploading());
    QVERIFY(!u.host.sendsHeld());
    QVERIFY(!hourglass());
    // After one acknowledgement, two lines have gone out, so the label names 2 of 9.
    QVERIFY2(u.progress().contains("ended after 2 of 9"), qPrintable(u.progress()));
    // Ending twice restores no cursor twice; later blocks are replies again.
    u.host.endUpload();
    u.rig.port.receive("0\r");
    QCOMPARE(u.sent().size(), 2);
    QVERIFY(!u.rig.channel->awaitingReply);
}

void TstCoefficients::endedWhileAStepWaits()
{
    UploadRig u;
    u.send();
    // The step's send waits for the instrument while events are handled; the
    // upload is ended during that wait.
    QTimer::singleShot(0, [&u] { u.host.endUpload(); });
    u.rig.port.receive("0\r");
    // The line that waited does not go out once the upload has ended.
    QCOMPARE(u.sent().size(), 1);
    QVERIFY(!u.host.uploading());
    QVERIFY(!hourglass());
    u.rig.port.receive("0\r");
    QCOMPARE(u.sent().size(), 1);

    // Ended while its first line waits for the answer to another command.
    u.host.CommsRequest("ME");
    QTimer::singleShot(0, [&u] { u.host.endUpload(); });
    u.send();
    QCOMPARE(u.sent().mid(1), QStringList({"ME\r"}));
    QVERIFY(!u.host.uploading());
    QVERIFY(!u.host.sendsHeld());
    QVERIFY(!hourglass());
    // Answers "ME", so the third upload does not start behind a pending reply.
    u.rig.port.receive("0\r");

    // Send again during a wait starts nothing: the running upload goes on.
    u.send();
    // The second Send click lands during the wait for the first upload's step. It starts nothing,
    // and the running upload goes on to its second line.
    QTimer::singleShot(0, [&u] { u.send(); });
    u.rig.port.receive("0\r");
    QCOMPARE(u.sent().mid(2), QStringList({"X!\r", "3.9083E-03\r"}));
    QVERIFY(u.page.uploadRunning());
    QVERIFY(u.host.uploading());
    // Ends the running upload so that no wait cursor or hold outlasts the test.
    u.host.endUpload();
    QVERIFY(!hourglass());
}

void TstCoefficients::saveThenLoad()
{
    // The save opens the file by bare name, and the load finds it in folder.dir, so the current
    // folder is folder.dir while this runs.
    InFolder folder;
    const QTemporaryDir& dir = folder.dir;
    PageRig r;
    // A leading blank, an empty field and an inner space are all written as typed and must come
    // back unchanged.
    const QStringList texts{"3.9083E-03", " 25.500000", "", "x y"};
    r.setFields(texts);
    r.click("bCoeff_Save");
    const QString name = "Coef 20131106142305.txt";
    QCOMPARE(r.text("lCoefFilename"), name);
    QCOMPARE(r.dialogs.texts(), QStringList{"Saved to " + name});
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One line per field, each ended by "\r\n". The empty C field gives an empty line.
    QCOMPARE(file.readAll(), QByteArray("3.9083E-03\r\n 25.500000\r\n\r\nx y\r\n"));

    r.setFields({"1", "2", "3", "4"});
    r.dialogs.fileToOpen = dir.filePath(name);
    r.click("bCoeff_Load");
    QCOMPARE(r.fields(), texts);
    // The save's name is shown in lCoefFilename and the loaded file's name in lCoefFN.
    QCOMPARE(r.text("lCoefFN"), name);
}

void TstCoefficients::loadShortAndLongFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("fields");
    // A line may end in CR, LF or CRLF, and only the first four lines are used. Missing lines
    // leave their fields empty, a last line without an ending still counts, and any text is
    // accepted as a coefficient.
    QTest::newRow("two lines") << QByteArray("1.5\r\n2.5\r\n") << QStringList{"1.5", "2.5", "", ""};
    QTest::newRow("CR alone") << QByteArray("1.5\r2.5\r3\r4")
                              << QStringList{"1.5", "2.5", "3", "4"};
    QTest::newRow("LF alone, six lines")
        << QByteArray("a\nb\nc\nd\ne\nf\n") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("no coefficient file")
        << QByteArray("Log of 6.11.2013\r\n14:23:05 21.50 C")
        << QStringList{"Log of 6.11.2013", "14:23:05 21.50 C", "", ""};
    QTest::newRow("empty") << QByteArray() << QStringList{"", "", "", ""};
}

void TstCoefficients::loadShortAndLongFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);
    QTemporaryDir dir;
    QFile file(dir.filePath("Short.TXT"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    PageRig r;
    r.dialogs.fileToOpen = file.fileName();
    r.click("bCoeff_Load");
    QCOMPARE(r.fields(), fields);
    QCOMPARE(r.text("lCoefFN"), "Short.TXT");
    // Short, long or foreign files raise no box.
    QVERIFY(r.dialogs.boxes.isEmpty());
}

void TstCoefficients::fileErrors()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // Restores the current folder even if a check fails midway, because the save part below moves
    // it.
    auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    PageRig r;
    // Cancelled: nothing changes.
    r.click("bCoeff_Load");
    QCOMPARE(r.text("lCoefFN"), "");
    QVERIFY(r.dialogs.boxes.isEmpty());

    // A file that cannot be opened: the label already shows it, the fields stay.
    r.dialogs.fileToOpen = dir.filePath("gone.txt");
    r.click("bCoeff_Load");
    // The label is updated before the open fails, so it names the missing file while the fields
    // stay unchanged.
    QCOMPARE(r.text("lCoefFN"), "gone.txt");
    QCOMPARE(r.fields(), QStringList({"0.0", "0.0", "0.0", "0.0"}));
    QCOMPARE(r.dialogs.boxes.size(), 1);
    QCOMPARE(r.dialogs.boxes.at(0).kind, "error");
    QVERIFY(r.dialogs.boxes.at(0).text.contains("gone.txt"));

    // A name taken by a folder: the file cannot be written, no "Saved to".
    const QString name = "Coef 20131106142305.txt";
    // A folder holding the save's own name makes the write fail. The current folder is moved into
    // dir only for the click and moved back straight away.
    QVERIFY(QDir(dir.path()).mkdir(name));
    QDir::setCurrent(dir.path());
    r.dialogs.boxes.clear();
    r.click("bCoeff_Save");
    QDir::setCurrent(before);
    QCOMPARE(r.text("lCoefFilename"), name);
    QCOMPARE(r.dialogs.boxes.size(), 1);
    QCOMPARE(r.dialogs.boxes.at(0).kind, "error");
    QVERIFY(r.dialogs.boxes.at(0).text.contains(name));
}

// A coefficient file is 8-bit text like the serial line: the upload sends the
// bytes the file holds.
void TstCoefficients::eightBitFileUploadsItsBytes()
{
    InFolder folder;
    QFile file("In.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Holds bytes above 127 in the B and C lines.
    file.write("3.9083E-03\r\ncaf\xe9\r\n\xb0\x7f\xff\r\n 25.5\r\n");
    file.close();
    UploadRig u;
    u.dialogs.fileToOpen = file.fileName();
    u.page.findChild<QPushButton*>("bCoeff_Load")->click();
    QCOMPARE(u.edit("eCoeff_B")->text(), QString::fromUtf8("caf\u00e9"));
    QCOMPARE(u.edit("eCoeff_C")->text(), QString::fromUtf8("\u00b0\u007f\u00ff"));

    u.send();
    for (int block = 0; block < 8; ++block)
        u.rig.port.receive("0\r");
    // The upload writes those bytes back unchanged. Index 3 is B's value line and index 5 is C's
    // value line.
    QCOMPARE(u.rig.port.sent.size(), 9);
    QCOMPARE(u.rig.port.sent.at(3), QByteArray("caf\xe9\r"));
    QCOMPARE(u.rig.port.sent.at(5), QByteArray("\xb0\x7f\xff\r"));
}

void TstCoefficients::printPutsLinesOnOnePage_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("pixelFont");
    QTest::newRow("screen resolution") << 96 << false;
    // As the window prints: at the printer's resolution, in its pixel-sized font.
    QTest::newRow("1200 dpi, window font") << 1200 << true;
}

void TstCoefficients::printPutsLinesOnOnePage()
{
    QFETCH(int, dpi);
    QFETCH(bool, pixelFont);
    // The words and their positions are read back from the PDF with pdftotext, so without it the
    // test cannot run.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QFont appFont = QGuiApplication::font();
    // Puts back the application font even if a check fails, because the font is global.
    auto restore = qScopeGuard([&] { QGuiApplication::setFont(appFont); });
    if (pixelFont) {
        QFont font = appFont;
        font.setPixelSize(11);
        QGuiApplication::setFont(font);
    }
    QTemporaryDir dir;
    PageRig r;
    r.setFields({"3.9083E-03", "-5.775E-07", "-4.183E-12", "100.000000"});
    // The printer is shared and keeps its settings between tests. Each print test therefore sets
    // its own format and output file.
    QPrinter& printer = appPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(dpi);
    printer.setOutputFileName(dir.filePath("coef.pdf"));
    r.dialogs.printerAnswer = true;
    r.click("bCoeff_Print");
    QVERIFY(r.dialogs.boxes.isEmpty());

    const QList<PdfWord> words = pdfWords(dir.filePath("coef.pdf"));
    // The four fields hold no blanks, so pdftotext reports exactly one word per field, all on one
    // page.
    QCOMPARE(words.size(), 4);
    QCOMPARE(pdfPageCount(dir.filePath("coef.pdf")), 1);
    // At 96 dpi one device unit is 0.75 pt, and at 1200 dpi it is 0.06 pt.
    const double pt = 72.0 / printer.resolution(); // points per device unit
    // Device units count from the corner of the printable area.
    const QPoint origin = printer.pageLayout().paintRectPixels(printer.resolution()).topLeft();
    // The line height is the height of the text: the box pdftotext gives a word.
    const double h = words.at(0).yMax - words.at(0).yMin;
    QVERIFY2(h > 6 && h < 16, qPrintable(QStringLiteral("text %1 pt high").arg(h)));
    for (int n = 0; n < 4; ++n) {
        QCOMPARE(words.at(n).text, r.fields().at(n));
        // Every line starts 200 device units right of the printable corner. At 96 dpi that is 150
        // pt beyond the origin.
        QVERIFY2(qAbs(words.at(n).xMin - (origin.x() + 200) * pt) < 1.0,
                 qPrintable(QString::number(words.at(n).xMin)));
        // Line n starts n line heights below the first. The tolerance is 15 % of the height plus
        // half a point.
        QVERIFY2(qAbs(words.at(n).yMin - ((origin.y() + 200) * pt + n * h)) < 0.15 * h + 0.5,
                 qPrintable(QStringLiteral("line %1 at %2").arg(n).arg(words.at(n).yMin)));
    }
}

void TstCoefficients::printCancelledOrFailing()
{
    QTemporaryDir dir;
    PageRig r;
    QPrinter& printer = appPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("coef.pdf"));
    // The print dialog is declined: no file is written and no box is shown.
    r.dialogs.printerAnswer = false;
    r.click("bCoeff_Print");
    QVERIFY(!QFile::exists(dir.filePath("coef.pdf")));
    QVERIFY(r.dialogs.boxes.isEmpty());

    // A folder that does not exist makes the print fail, and one error box names the output file.
    printer.setOutputFileName(dir.filePath("no/such/folder/coef.pdf"));
    r.dialogs.printerAnswer = true;
    r.click("bCoeff_Print");
    QCOMPARE(r.dialogs.boxes.size(), 1);
    QCOMPARE(r.dialogs.boxes.at(0).kind, "error");
    QVERIFY(r.dialogs.boxes.at(0).text.contains("coef.pdf"));
}

QTEST_MAIN(TstCoefficients)
#include "tst_coefficients.moc"
