// Long sends in the real window against the simulated instrument on a
// pseudo-terminal: nothing breaks into the coefficient upload, and an upload,
// a table send or a memory read meets a silent instrument, a link that goes
// away and comes back, and Exit without losing or corrupting a line.
#include "CoefficientUpload.h"
#include "CoefficientsPage.h"
#include "CommandChannel.h"
#include "Form1.h"
#include "GridRows.h"
#include "LogPage.h"
#include "MemoryPage.h"
#include "SimSession.h"
#include "TablesPage.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Values the instrument takes (it refuses a line that is not a number, and a
// refused line stops the upload), each told apart from the others.
const QStringList kUploadLines{"X!", "1.25", "Y!", "-2.5", "Z!", "3.75", "R!", "104", "&R"};

// The window against a simulator reached through a link in a temporary
// folder: the link can vanish and point at a new simulator, as an adapter
// pulled and plugged in again keeps its device name.
struct LinkSession {
    InFolder folder;
    QuickClock clock;
    ScopedClock scopedClock{&clock};
    QString link = folder.dir.filePath("ttyInstrument");
    std::unique_ptr<PtySimulator> sim = std::make_unique<PtySimulator>();
    PanelFixture fx;
    TForm1* form = nullptr;

    bool start()
    {
        if (!sim->start() || !QFile::link(sim->portName(), link))
            return false;
        fx.preset("Comms", "CommPort", link);
        fx.preset("Control", "Diagnostic_level", "1");
        form = &fx.start();
        return QTest::qWaitFor(
            [this] { return sim->commands().size() == 3 && !form->channel().awaitingReply; },
            10000);
    }
    template <typename T> T* find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    // The port goes away; true once the window has seen it.
    bool drop()
    {
        sim.reset();
        QFile::remove(link);
        return QTest::qWaitFor([this] { return !form->SerialPortNG1().Active(); }, 5000);
    }
    // A new instrument appears under the same name; true once reopened.
    bool restore()
    {
        sim = std::make_unique<PtySimulator>();
        if (!sim->start() || !QFile::link(sim->portName(), link))
            return false;
        return QTest::qWaitFor([this] { return form->SerialPortNG1().Active(); }, 8000);
    }
    // Runs Action on the main thread once the instrument received a line
    // that starts with Command.
    void onCommand(const QByteArray& command, const std::function<void()>& action)
    {
        QObject::connect(
            sim.get(), &PtySimulator::commandReceived, form,
            [command, action](const QByteArray& line) {
                if (line.startsWith(command))
                    action();
            },
            Qt::QueuedConnection);
    }
    // The instrument stays silent from the reply after that to the line
    // starting with Command on.
    void silentAfter(const QByteArray& command)
    {
        PtySimulator* s = sim.get();
        QObject::connect(
            s, &PtySimulator::commandReceived, s,
            [s, command](const QByteArray& line) {
                if (line.startsWith(command))
                    s->setFault(PtySimulator::Fault::NoReply);
            },
            Qt::DirectConnection);
    }
    void setFields()
    {
        const char* names[] = {"eCoeff_A", "eCoeff_B", "eCoeff_C", "eCoeff_R"};
        for (int i = 0; i < 4; ++i)
            find<QLineEdit>(names[i])->setText(kUploadLines.at(2 * i + 1));
    }
    QString uploadProgress() const { return find<QLabel>("lUploadProgress")->text(); }
    QStringList tracedCommands() const
    {
        const QStringList lines = find<QPlainTextEdit>("Terminal")->toPlainText().split('\n');
        QStringList out;
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines.at(i).startsWith(QLatin1String("Snd ")))
                out << lines.at(i + 1);
        return out;
    }
};

bool hourglass()
{
    return QGuiApplication::overrideCursor() &&
           QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

class TstLongSends : public QObject {
    Q_OBJECT

private slots:
    void nothingBreaksIntoAnUpload();
    void uploadEndsWhenThePortGoes();
    void uploadEndsOnSilenceAndOnCancel();
    void tableSendStopsWhenThePortGoes();
    void exitDuringAnUploadSendsNothingMoreOfIt();
    void silentInstrumentCostsOneWaitPerMemoryBlock();
};

// Read, Measure, the terminal and the logging timer during an upload: the
// instrument gets the nine lines and nothing between them; the log skips its
// readings and says so.
void TstLongSends::nothingBreaksIntoAnUpload()
{
    LinkSession s;
    QVERIFY(s.start());
    s.setFields();
    s.find<QSpinBox>("seInterval")->setValue(1);
    s.click("bStart");
    LogPage* log = s.form->logPage();
    const QString logFile = log->logName() + ".txt";
    QTRY_VERIFY_WITH_TIMEOUT(QFile(logFile).size() > 0, 5000);

    const int before = int(s.sim->commands().size());
    s.click("bCoefficients_Send");
    QVERIFY(s.form->instrument().sendsHeld());
    for (const char* name : {"bCoeff_Read", "bMeasure", "bTables_Read", "bMemory_Read"})
        QVERIFY2(!s.find<QPushButton>(name)->isEnabled(), name);
    const qint64 logSize = QFile(logFile).size();
    // Senders that slip past the disabled buttons are refused at once.
    s.form->coefficientsPage()->bCoeff_ReadClick();
    s.find<QLineEdit>("SendEdit")->setText("X@");
    s.form->channelView().SendBtnClick();
    QVERIFY2(s.find<QLabel>("lOnline")->toolTip().contains("upload is running"),
             qPrintable(s.find<QLabel>("lOnline")->toolTip()));

    QTRY_VERIFY_WITH_TIMEOUT(!s.form->instrument().sendsHeld(), 30000);
    QVERIFY2(s.uploadProgress().contains("9 of 9"), qPrintable(s.uploadProgress()));
    QTRY_COMPARE_WITH_TIMEOUT(received(*s.sim).mid(before, 9), kUploadLines, 2000);
    // No line was written for the skipped readings, and the page counts them.
    QCOMPARE(QFile(logFile).size(), logSize);
    QVERIFY(log->skippedReadings() > 0);
    QVERIFY2(s.find<QLabel>("lLogName")->text().contains("skipped"),
             qPrintable(s.find<QLabel>("lLogName")->text()));
    QVERIFY(s.find<QPushButton>("bMeasure")->isEnabled());
    // Logging goes on after the upload.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(logFile).size() > logSize, 6000);
    log->bStopClick();
}

// The port goes after "Z!": the upload ends and says which line the
// instrument acknowledged; once the port is back, replies are decoded again
// and nothing waits for a reply that died with the link.
void TstLongSends::uploadEndsWhenThePortGoes()
{
    LinkSession s;
    QVERIFY(s.start());
    s.setFields();
    s.silentAfter("-2.5");
    s.onCommand("Z!", [&s] { s.sim->stop(); });
    s.click("bCoefficients_Send");
    QTRY_VERIFY_WITH_TIMEOUT(!s.form->SerialPortNG1().Active(), 20000);
    QVERIFY(s.drop());

    // The port's loss reaches the window as an event after the port closed.
    QTRY_VERIFY_WITH_TIMEOUT(!s.form->instrument().sendsHeld(), 5000);
    QVERIFY(!s.form->channel().blocksTaken());
    QVERIFY(!hourglass());
    QVERIFY(!s.form->channel().awaitingReply);
    QCOMPARE(s.find<QLineEdit>("eError")->text(), QStringLiteral("0"));
    QVERIFY2(s.uploadProgress().contains("port closed") &&
                 s.uploadProgress().contains("line 4 of 9 (B = -2.5)") &&
                 s.uploadProgress().contains("partly written"),
             qPrintable(s.uploadProgress()));
    QTRY_VERIFY_WITH_TIMEOUT(s.fx.dialogs.texts().contains(s.uploadProgress()), 1000);

    s.form->setWindowTitle(TForm1::baseTitle());
    QVERIFY(s.restore());
    QTRY_VERIFY_WITH_TIMEOUT(received(*s.sim).mid(0, 2) == (QStringList{"ID", "SU"}), 5000);
    // The "ID" reply is decoded again: the title names the instrument.
    QTRY_VERIFY_WITH_TIMEOUT(s.form->windowTitle() != TForm1::baseTitle(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!s.form->channel().awaitingReply, 5000);
}

// An instrument that goes silent ends the upload after 10 s, naming the last
// line it acknowledged; Cancel ends one at once. The ten seconds pass on a
// stepped clock, which also makes the paced waits of the upload take none.
void TstLongSends::uploadEndsOnSilenceAndOnCancel()
{
    SteppedClock stepped; // outlives the window, whose timers it may drive
    LinkSession s;
    QVERIFY(s.start());
    s.setFields();
    s.silentAfter("Y!");
    setAppClock(&stepped);
    s.click("bCoefficients_Send");
    // Line 4 went out once the instrument answered "Y!"; nothing answers it.
    QTRY_VERIFY_WITH_TIMEOUT(received(*s.sim).contains("-2.5"), 5000);
    QVERIFY(s.form->instrument().sendsHeld());
    stepped.advance(CoefficientUpload::SilenceLimitMs - 3500);
    QVERIFY(s.form->instrument().sendsHeld());
    stepped.advance(3500);
    QVERIFY(!s.form->instrument().sendsHeld());
    QVERIFY2(s.uploadProgress().contains("no answer from the instrument for 10 s") &&
                 s.uploadProgress().contains("line 3 of 9 (Y!)"),
             qPrintable(s.uploadProgress()));
    QVERIFY(!hourglass());
    // Nothing more of the upload goes out (a paced send would take no time).
    const int after = int(s.sim->commands().size());
    QTest::qWait(200);
    QCOMPARE(int(s.sim->commands().size()), after);

    // Real time again (a third of it), so that the line after "1.25" waits.
    setAppClock(&s.clock);
    s.sim->setFault(PtySimulator::Fault::None);
    s.click("bCoefficients_Send");
    QTRY_VERIFY_WITH_TIMEOUT(received(*s.sim).last() == "1.25", 5000);
    s.click("bCoeff_Cancel");
    QVERIFY(!s.form->instrument().sendsHeld());
    QVERIFY2(s.uploadProgress().contains("cancelled"), qPrintable(s.uploadProgress()));
    const int cancelled = int(s.sim->commands().size());
    QTest::qWait(2500);
    QCOMPARE(int(s.sim->commands().size()), cancelled);
}

// The port goes while row 4 of 10 waits for its answer: the send stops, names
// the rows the instrument acknowledged, and sends nothing once the port is
// back; the trace shows only what went out.
void TstLongSends::tableSendStopsWhenThePortGoes()
{
    LinkSession s;
    QVERIFY(s.start());
    QTableWidget* grid = s.form->tablesPage()->SGTable();
    QStringList rows;
    for (int i = 0; i < 10; ++i)
        rows << QStringLiteral("%1.000|%2.000").arg(i * 10).arg(i * 10 + 1);
    putRows(grid, rows);
    s.silentAfter("E1 10 2 ");
    s.onCommand("E1 10 3 ", [&s] { s.sim->stop(); });
    s.form->tablesPage()->bTables_SendClick();
    QVERIFY(s.drop());

    const QStringList boxes = s.fx.dialogs.texts();
    // Row 4 is not answered: the port closed, or the wait for it ended first.
    QVERIFY2(!boxes.isEmpty() && boxes.last().startsWith("Send stopped at row 4 of 10: ") &&
                 boxes.last().endsWith("The last row the instrument acknowledged was row 3 of "
                                       "10; the correction table may be partly written."),
             qPrintable(boxes.join(" | ")));
    QCOMPARE(rowsOf(grid), rows);
    QVERIFY(s.find<QLabel>("lTablesProgress")->text().isEmpty());
    int rowsTraced = 0;
    for (const QString& c : s.tracedCommands())
        rowsTraced += c.startsWith("E1 ");
    QCOMPARE(rowsTraced, 4);

    QVERIFY(s.restore());
    QTest::qWait(2000);
    for (const QString& c : received(*s.sim))
        QVERIFY2(!c.startsWith("E1"), qPrintable(c));
}

// Exit while the upload runs: the upload ends first, nothing more of it goes
// out, then "LO".
void TstLongSends::exitDuringAnUploadSendsNothingMoreOfIt()
{
    LinkSession s;
    QVERIFY(s.start());
    s.setFields();
    QPointer<TForm1> form = s.form;
    s.click("bCoefficients_Send");
    QTRY_VERIFY_WITH_TIMEOUT(received(*s.sim).contains("Y!"), 10000);
    const int before = int(s.sim->commands().size());
    s.click("bExit");
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(received(*s.sim).mid(before), QStringList{"LO"}, 3000);
    QTest::qWait(1500);
    QCOMPARE(received(*s.sim).mid(before), QStringList{"LO"});
}

// "DU" unanswered: the block pauses 100 ms and waits once for the reply (30
// passes), never a second wait on top, and the read ends there.
void TstLongSends::silentInstrumentCostsOneWaitPerMemoryBlock()
{
    InFolder folder;
    SimSession s;
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    // From here the waits' sleeps are counted, not slept.
    PinnedClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    ScopedClock scopedClock(&clock);
    s.sim.setFault(PtySimulator::Fault::NoReply);
    MemoryPage* page = s.form->memoryPage();
    page->slotCountLabel(1)->setText("24"); // three blocks
    const qint64 slept = clock.sleptMs;
    page->bMemory_ReadClick();
    QCOMPARE(page->readProgress().blocksSent, 1);
    QCOMPARE(clock.sleptMs - slept, 100 + 3000);
    QCOMPARE(s.find<QLabel>("lMemProgress")->toolTip(),
             QStringLiteral("Slot 1 stopped: 0 of 3 blocks, 0 entries received; the instrument "
                            "did not answer \"DU 1 1 8\"."));
}

QTEST_MAIN(TstLongSends)
#include "tst_longsends.moc"
