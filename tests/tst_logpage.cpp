// The Log page against a recording host, in a folder of its own: starting
// and stopping a log, the lines written for "ME" replies, failures to create
// or write the file, a program killed while logging, the logging timer and
// the interval box.
#include "Errors.h"
#include "LivePageDoubles.h"
#include "LogPage.h"
#include "PanelPages.h"
#include "Registry.h"
#include "TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Start names the log after the pinned clock, so kLogName is "Log " followed by kStart's date and
// time digits, year first, down to the second; a change to kStart needs a matching change here, or
// every name and file check fails.
const QDateTime kStart(QDate(2013, 11, 6), QTime(14, 23, 5));
const QString kLogName = QStringLiteral("Log 20131106142305");

// A page in a fresh current folder, with the clock pinned and boxes recorded.
struct Fixture {
    // Every relative path the tests use (contents(), QDir() listings, the log file Start creates)
    // resolves in this fresh folder, so a test never sees another test's files.
    InFolder folder;
    PinnedClock clock{kStart};
    // Declared after clock, so it is destroyed before the clock it installs; the same order holds
    // for scopedDialogs and dialogs.
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    // Records each request the page makes in events; its active flag stands for the port being
    // open, which the logging timer checks.
    FakeHost host;
    QTemporaryDir settingsDir;
    QLabel mainValue{QStringLiteral("lMV")};
    // Held by pointer so the destructor can destroy the page while the settings override and the
    // folder still exist.
    std::unique_ptr<LogPage> page;

    Fixture()
    {
        // Settings of its own: the default log format, whatever the user chose.
        Registry::setFileOverride(settingsDir.filePath("settings.ini"));
        // Built only after the override is set, so the page reads the temporary settings file and
        // never the user's.
        page = std::make_unique<LogPage>(host);
        QObject::connect(page.get(), &LogPage::measuredValue, &mainValue, &QLabel::setText);
        // A United Kingdom locale gives the day-first, four-digit-year date that most expected
        // lines use; logLine replaces it per row.
        page->setDateTimeLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~Fixture()
    {
        // Anything the page does as it is destroyed happens while the override still points at
        // settingsDir and before the folder is removed.
        page.reset();
        Registry::setFileOverride(QString());
    }
    QString label(const char* name) const { return page->findChild<QLabel*>(name)->text(); }
    void decode(const QString& value)
    {
        // The value goes in the second field behind a "0"; a reply with only the first field is
        // the ConversionError case in replyWithoutValueChangesNothing.
        QStringList fields{QStringLiteral("0"), value};
        page->decodeMeasurement(fields);
    }
    static QByteArray contents(const QString& name = kLogName + ".txt")
    {
        QFile file(name);
        // "<missing>" keeps a file that was never created apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

class TestLogPage : public QObject {
    Q_OBJECT

private slots:
    void startStopAndStartAgain();
    void stopBeforeStart();
    void logLine_data();
    void logLine();
    void eachLineReadableAtOnce();
    void notLoggingShowsValueOnly();
    void replyWithoutValueChangesNothing();
    void writeFailureThrowsAndLoggingGoesOn();
    void fullDiskLosesNoWholeLineAndSaysSo();
    void createFailureShowsErrorAndDoesNotStart();
    void programEndingWhileLoggingKeepsEveryLine_data();
    void programEndingWhileLoggingKeepsEveryLine();
    void logTicksOnlyWhilePortOpen_data();
    void logTicksOnlyWhilePortOpen();
    void intervalTypedOutsideRange_data();
    void intervalTypedOutsideRange();
};

void TestLogPage::startStopAndStartAgain()
{
    Fixture f;
    // Seconds in the box become milliseconds on the timer: 25 gives the 25000 checked below.
    f.page->findChild<QSpinBox*>("seInterval")->setValue(25);
    f.page->findChild<QPushButton*>("bStart")->click();
    QVERIFY(f.page->loggingActive());
    QCOMPARE(f.page->logName(), kLogName);
    QCOMPARE(f.label("lLogName"), "Log to: " + kLogName);
    QCOMPARE(f.host.events, QStringList({"ME"}));
    QVERIFY(f.page->tLog().isActive());
    QCOMPARE(f.page->tLog().interval(), 25000);
    // Start creates the file empty and sends one "ME" at once; lines appear only when replies are
    // decoded.
    QCOMPARE(Fixture::contents(), QByteArray());
    // Writes the first line, stamped with the pinned start time, which the check after Stop
    // expects.
    f.decode("1.0");

    // A second Start while logging does nothing: one file, one request.
    f.clock.set(kStart.addSecs(1));
    f.page->findChild<QPushButton*>("bStart")->click();
    QCOMPARE(f.page->logName(), kLogName);
    QCOMPARE(f.host.events, QStringList({"ME"}));
    QCOMPARE(QDir().entryList(QDir::Files), QStringList({kLogName + ".txt"}));

    f.page->findChild<QPushButton*>("bStop")->click();
    QVERIFY(!f.page->loggingActive());
    QVERIFY(!f.page->tLog().isActive());
    QCOMPARE(f.label("lLogName"), kLogName + " saved.");
    // Lines end in CR LF, and the value is written exactly as it arrived.
    QCOMPARE(Fixture::contents(), QByteArray("06/11/2013 14:23:05,1.0\r\n"));

    // Start again within the same second: the same name, the file replaced.
    f.clock.set(kStart.addMSecs(900));
    // At 900 ms past kStart the name, which has whole seconds only, is unchanged, so the old file
    // is opened again and emptied rather than a second file made.
    f.page->bStartClick();
    QCOMPARE(f.page->logName(), kLogName);
    QCOMPARE(Fixture::contents(), QByteArray());
    QCOMPARE(f.host.events, QStringList({"ME", "ME"}));
}

void TestLogPage::stopBeforeStart()
{
    Fixture f;
    f.page->findChild<QPushButton*>("bStop")->click();
    // Nothing was logged: Stop does not claim a saved file.
    QCOMPARE(f.label("lLogName"), QStringLiteral("No log was started."));
    QVERIFY(!f.page->loggingActive());
    QVERIFY(f.host.events.isEmpty());
    QVERIFY(QDir().entryList(QDir::Files).isEmpty());
}

void TestLogPage::logLine_data()
{
    // Each row gives the page's locale and the clock's time of day; the expected line is the
    // locale's short date, then its time unless the time is under one second past midnight, a
    // comma, the value and CR LF.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QTime t(14, 23, 5);
    QTest::newRow("en_GB") << gb << t << "23.456" << QByteArray("06/11/2013 14:23:05,23.456\r\n");
    QTest::newRow("C") << QLocale::c() << t << "23.456"
                       << QByteArray("06/11/2013 14:23:05,23.456\r\n");
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << t << "23.456"
                           << QByteArray("06.11.13 14:23:05,23.456\r\n");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << t << "23.456"
                           << QByteArray("11/6/13 2:23:05 PM,23.456\r\n");
    // Half a second past midnight still counts as midnight: the line holds the date alone.
    QTest::newRow("midnight") << gb << QTime(0, 0, 0, 500) << "1" << QByteArray("06/11/2013,1\r\n");
    QTest::newRow("midnight C") << QLocale::c() << QTime(0, 0) << "1"
                                << QByteArray("06/11/2013,1\r\n");
    QTest::newRow("one second past")
        << gb << QTime(0, 0, 1) << "1" << QByteArray("06/11/2013 00:00:01,1\r\n");
    // Quotes, a sign and a unit pass through untouched; the value is neither parsed nor quoted.
    QTest::newRow("value as received")
        << gb << t << "'-0.5 mV'" << QByteArray("06/11/2013 14:23:05,'-0.5 mV'\r\n");
    // The bytes the instrument sent (decoded one byte a character).
    QTest::newRow("8-bit value") << gb << t << QString::fromUtf8("25 \u00b0C")
                                 << QByteArray("06/11/2013 14:23:05,25 \xb0"
                                               "C\r\n");
}

void TestLogPage::logLine()
{
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    Fixture f;
    f.page->setDateTimeLocale(locale);
    // Start runs at kStart, so the file is named kLogName; the line's time comes from the clock as
    // the reply is decoded.
    f.page->bStartClick();
    f.clock.set(QDateTime(kStart.date(), time));
    f.decode(value);
    QCOMPARE(Fixture::contents(), line);
    QCOMPARE(f.mainValue.text(), value);
    QCOMPARE(f.label("lLog_MV"), value);
}

void TestLogPage::eachLineReadableAtOnce()
{
    Fixture f;
    f.page->bStartClick();
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        f.clock.set(kStart.addSecs(10 * i));
        f.decode(QString::number(20 + i));
        // For i = 2 the seconds are 5 + 20 = 25 and the value 22, giving "14:23:25,22" after the
        // date.
        expected += QStringLiteral("06/11/2013 14:23:%1,%2\r\n")
                        .arg(5 + 10 * i, 2, 10, QLatin1Char('0'))
                        .arg(20 + i)
                        .toLatin1();
        // Another reader sees the line while the file is still open.
        QCOMPARE(Fixture::contents(), expected);
    }
}

void TestLogPage::notLoggingShowsValueOnly()
{
    Fixture f;
    // Without Start a reply still updates both labels but creates no file.
    f.decode("12.5");
    QCOMPARE(f.mainValue.text(), QStringLiteral("12.5"));
    QCOMPARE(f.label("lLog_MV"), QStringLiteral("12.5"));
    QVERIFY(QDir().entryList(QDir::Files).isEmpty());
}

void TestLogPage::replyWithoutValueChangesNothing()
{
    Fixture f;
    f.page->bStartClick();
    f.decode("7.5");
    QStringList fields{QStringLiteral("0")};
    // A reply with no value field throws before anything changes: both labels and the file keep
    // the 7.5 reading and logging stays on.
    QVERIFY_THROWS_EXCEPTION(ConversionError, f.page->decodeMeasurement(fields));
    QCOMPARE(f.mainValue.text(), QStringLiteral("7.5"));
    QCOMPARE(f.label("lLog_MV"), QStringLiteral("7.5"));
    QCOMPARE(Fixture::contents(), QByteArray("06/11/2013 14:23:05,7.5\r\n"));
    QVERIFY(f.page->loggingActive());
}

void TestLogPage::writeFailureThrowsAndLoggingGoesOn()
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full to make every write fail");
    Fixture f;
    // The log file is a full disk: it opens, every write fails.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), kLogName + ".txt"));
    f.page->bStartClick();
    QVERIFY(f.page->loggingActive());
    // The write failure leaves decode as a FileError, yet both labels already show the value, no
    // dialog opens, and the timer keeps running.
    QVERIFY_THROWS_EXCEPTION(FileError, f.decode("3.25"));
    QCOMPARE(f.label("lLog_MV"), QStringLiteral("3.25"));
    QCOMPARE(f.mainValue.text(), QStringLiteral("3.25"));
    QVERIFY(f.page->loggingActive());
    QVERIFY(f.page->tLog().isActive());
    QVERIFY(f.dialogs.boxes.isEmpty());
    f.page->bStopClick();
    QVERIFY(!f.page->loggingActive());
}

// A disk that fills in the middle of a line (a file-size limit cuts the write
// short, as a full disk does) and has room again later.
void TestLogPage::fullDiskLosesNoWholeLineAndSaysSo()
{
#ifdef Q_OS_UNIX
    Fixture f;
    f.page->bStartClick();
    f.decode("22.875");
    const QByteArray firstLine = Fixture::contents();
    QVERIFY(firstLine.endsWith("22.875\r\n"));

    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // The next line has the same length as the first, so ten spare bytes hold only part of it: the
    // write is cut short.
    tight.rlim_cur = rlim_t(firstLine.size() + 10); // room for a part of a line
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &tight) == 0);
    QVERIFY_THROWS_EXCEPTION(FileError, f.decode("22.880"));
    QVERIFY_THROWS_EXCEPTION(FileError, f.decode("22.885"));
    ::setrlimit(RLIMIT_FSIZE, &saved);

    // Nothing of the lost lines stays in the file, and the page says so at once.
    QCOMPARE(Fixture::contents(), firstLine);
    QCOMPARE(f.page->lostLines(), 2);
    QVERIFY2(f.label("lLogName").contains("2 lost"), qPrintable(f.label("lLogName")));

    // Room again: the next line starts on a line of its own.
    f.decode("22.890");
    const QList<QByteArray> lines = Fixture::contents().split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest
    QVERIFY(lines.at(1).endsWith(",22.890\r"));

    // Stop does not call the log saved as if nothing happened.
    f.page->bStopClick();
    QVERIFY2(!f.label("lLogName").endsWith(" saved.") &&
                 f.label("lLogName").contains("2 line(s) not written"),
             qPrintable(f.label("lLogName")));
#else
    QSKIP("needs a file-size limit");
#endif
}

void TestLogPage::createFailureShowsErrorAndDoesNotStart()
{
    Fixture f;
    // A folder of the log's name: the file cannot be created.
    QVERIFY(QDir().mkdir(kLogName + ".txt"));
    f.page->bStartClick();
    // Creating the file fails because a folder already has its name: one error box naming the log,
    // no "ME", no timer, and the label stays empty.
    QCOMPARE(f.dialogs.boxes.size(), 1);
    QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("error"));
    QVERIFY(f.dialogs.boxes[0].text.contains(kLogName));
    QVERIFY(!f.page->loggingActive());
    QCOMPARE(f.page->logName(), kLogName);
    QCOMPARE(f.label("lLogName"), QString());
    QVERIFY(f.host.events.isEmpty());
    QVERIFY(!f.page->tLog().isActive());
    f.decode("1.5");
    // A reply after the failed Start opens no further box.
    QVERIFY(f.dialogs.boxes.size() == 1);
}

void TestLogPage::programEndingWhileLoggingKeepsEveryLine_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("killed") << true;
    QTest::newRow("page destroyed") << false;
}

void TestLogPage::programEndingWhileLoggingKeepsEveryLine()
{
    QFETCH(bool, killed);
    Fixture f;
    // The child works on the same folder as the parent: it logs three lines, then either kills
    // itself before any cleanup or destroys the page; its exit code 2 marks an exception.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        int code = 0;
        try {
            f.page->bStartClick();
            for (int i = 0; i < 3; ++i) {
                f.clock.set(kStart.addSecs(i));
                f.decode(QString::number(i));
            }
            if (killed)
                ::kill(::getpid(), SIGKILL);
            f.page.reset();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (killed)
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    else
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // All three lines must be in the file in both cases, so each line has reached the file as soon
    // as it was decoded.
    QCOMPARE(Fixture::contents(), QByteArray("06/11/2013 14:23:05,0\r\n"
                                             "06/11/2013 14:23:06,1\r\n"
                                             "06/11/2013 14:23:07,2\r\n"));
}

void TestLogPage::logTicksOnlyWhilePortOpen_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("open") << true;
    QTest::newRow("closed") << false;
}

void TestLogPage::logTicksOnlyWhilePortOpen()
{
    QFETCH(bool, portOpen);
    Fixture f;
    f.host.active = portOpen;
    // A 1 ms interval gives many ticks within the 30 ms wait.
    f.page->tLog().start(1);
    QTest::qWait(30);
    f.page->tLog().stop();
    // Ticks ask for a reading only while the host reports the port open, and every request they
    // make is "ME".
    QCOMPARE(!f.host.events.isEmpty(), portOpen);
    QCOMPARE(f.host.events.count(QStringLiteral("ME")), f.host.events.size());
}

void TestLogPage::intervalTypedOutsideRange_data()
{
    // The box runs from 1 to 3600 with 10 at the start; typed values outside that end at the
    // nearer bound, and an empty box ends at 1.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("in range") << "25" << 25;
    QTest::newRow("upper bound") << "3600" << 3600;
    QTest::newRow("0 to minimum") << "0" << 1;
    QTest::newRow("above maximum") << "5000" << 3600;
    QTest::newRow("far above maximum") << "99999999999999999999999" << 3600;
    QTest::newRow("negative") << "-5" << 1;
    QTest::newRow("empty") << "" << 1;
    // Delete has emptied the box, so refused letters leave it empty and it ends at 1 like the
    // empty row.
    QTest::newRow("letters are refused") << "abc" << 1;
}

void TestLogPage::intervalTypedOutsideRange()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    Fixture f;
    auto* box = f.page->findChild<QSpinBox*>("seInterval");
    QCOMPARE(box->value(), 10);
    f.page->show();
    // Typing and focus changes only reach the box once the page is the active window.
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    // Moving focus away is what makes the box correct its text; the checks below read the
    // corrected value.
    f.page->findChild<QPushButton*>("bStop")->setFocus(Qt::TabFocusReason);
    QCOMPARE(box->value(), value);
    QCOMPARE(box->text(), QString::number(value));
    // Start takes the value shown.
    f.page->bStartClick();
    QCOMPARE(f.page->tLog().interval(), value * 1000);
}

QTEST_MAIN(TestLogPage)
#include "tst_logpage.moc"
