// Logs that describe themselves: the Log page's "Save log header" and "CSV
// with ISO 8601 time" choices (off by default, kept in the settings), the
// file they write and the trend window reading it back; the page showing the whole
// path, the line count and the elapsed time, with no text cut off.
#include "AccessibleText.h"
#include "LivePageDoubles.h"
#include "LogPage.h"
#include "Registry.h"
#include "TestDoubles.h"
#include "TrendChart.h"
#include "TrendLogReader.h"
#include "TrendRecorder.h"
#include "TrendWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QDateTime kStart(QDate(2013, 11, 6), QTime(14, 23, 5));
const QString kLogName = QStringLiteral("Log 20131106142305");

// A page in a fresh current folder with its own settings file, the clock
// pinned and the instrument identified.
struct Fixture {
    InFolder folder;
    PinnedClock clock{kStart};
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    FakeHost host;
    std::unique_ptr<LogPage> page;

    Fixture()
    {
        Registry::setFileOverride(QDir::current().absoluteFilePath("settings.ini"));
        host.id = InstrumentId{0, QStringLiteral("1.30"), QStringLiteral("4711")};
        newPage();
    }
    ~Fixture()
    {
        page.reset();
        Registry::setFileOverride(QString());
    }
    void newPage()
    {
        page = std::make_unique<LogPage>(host);
        page->setDateTimeLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        page->setSyncLabels("A", "PT100", "\u00B0C");
    }
    QCheckBox* box(const char* name) const { return page->findChild<QCheckBox*>(name); }
    QString label(const char* name) const
    {
        return page->findChild<QLabel*>(name)->text().remove(QChar(0x200B));
    }
    void decode(const QString& value)
    {
        QStringList fields{QStringLiteral("0"), value};
        page->decodeMeasurement(fields);
    }
    static QByteArray contents(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// The header names the units: the degree sign is one byte (B0) in the
// default 8-bit log, two (C2 B0) in the UTF-8 of the ISO 8601 log.
const QByteArray kHeader = "Time,Value in \xB0"
                           "C (QZ7732 1.30/4711; input A; sensor PT100)\r\n";
const QByteArray kUtf8Header = "Time,Value in \xC2\xB0"
                               "C (QZ7732 1.30/4711; input A; sensor PT100)\r\n";

} // namespace

class TestLogChoices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void fileOfEachChoice_data();
    void fileOfEachChoice();
    void headerNamesWhatIsNotKnown();
    void choicesKeptInSettings();
    void pageShowsPathLinesAndElapsedTime();
    void noTextCutOff();
    void trendReadsEveryForm_data();
    void trendReadsEveryForm();
};

void TestLogChoices::fileOfEachChoice_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("iso");
    QTest::addColumn<int>("offset"); // of the clock's time from UTC, in seconds
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents");
    const QByteArray plain = "06/11/2013 14:23:05,20.5\r\n06/11/2013 14:23:15,20.6\r\n";
    QTest::newRow("default") << false << false << 3600 << kLogName + ".txt" << plain;
    QTest::newRow("header") << true << false << 3600 << kLogName + ".txt" << kHeader + plain;
    QTest::newRow("ISO")
        << false << true << 3600 << kLogName + ".csv"
        << QByteArray("2013-11-06T14:23:05+01:00,20.5\r\n2013-11-06T14:23:15+01:00,20.6\r\n");
    QTest::newRow("ISO west of UTC")
        << false << true << -(3 * 3600 + 1800) << kLogName + ".csv"
        << QByteArray("2013-11-06T14:23:05-03:30,20.5\r\n2013-11-06T14:23:15-03:30,20.6\r\n");
    QTest::newRow("header and ISO")
        << true << true << 0 << kLogName + ".csv"
        << kUtf8Header + "2013-11-06T14:23:05+00:00,20.5\r\n2013-11-06T14:23:15+00:00,20.6\r\n";
}

void TestLogChoices::fileOfEachChoice()
{
    QFETCH(bool, header);
    QFETCH(bool, iso);
    QFETCH(int, offset);
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    Fixture f;
    f.box("cbLogHeader")->setChecked(header);
    f.box("cbLogIsoTime")->setChecked(iso);
    const QDateTime start(kStart.date(), kStart.time(), Qt::OffsetFromUTC, offset);
    f.clock.set(start);
    f.page->bStartClick();
    // The choices hold for the whole log.
    f.box("cbLogHeader")->setChecked(!header);
    f.box("cbLogIsoTime")->setChecked(!iso);
    f.decode("20.5");
    f.clock.set(start.addSecs(10));
    f.decode("20.6");
    f.page->bStopClick();
    QCOMPARE(QDir().entryList({"Log*"}, QDir::Files), QStringList{file});
    QCOMPARE(Fixture::contents(file), contents);
    QCOMPARE(f.label("lLogName"), kLogName + " saved.");
    QCOMPARE(f.page->linesWritten(), header ? 3 : 2);
    QVERIFY(f.dialogs.boxes.isEmpty());
}

void TestLogChoices::headerNamesWhatIsNotKnown()
{
    // Before the instrument answered: no model in the title, no labels.
    QCOMPARE(LogPage::headerText("", "", " ", ""),
             "Time,Value in unknown (unknown; input unknown; sensor unknown)");
    // A comma in a part would make a third column.
    QCOMPARE(LogPage::headerText("QZ7731 1.2/3", "B", "Type K, CJC", "mV"),
             "Time,Value in mV (QZ7731 1.2/3; input B; sensor Type K  CJC)");
}

void TestLogChoices::choicesKeptInSettings()
{
    Fixture f;
    QVERIFY(!f.box("cbLogHeader")->isChecked());
    QVERIFY(!f.box("cbLogIsoTime")->isChecked());
    f.box("cbLogHeader")->click();
    {
        const Registry registry;
        QCOMPARE(registry.readInteger("Log", "SaveHeader", -1), 1);
        QCOMPARE(registry.readInteger("Log", "IsoTime", -1), 0);
    }
    f.box("cbLogIsoTime")->click();
    f.newPage();
    QVERIFY(f.box("cbLogHeader")->isChecked());
    QVERIFY(f.box("cbLogIsoTime")->isChecked());
    f.box("cbLogHeader")->click();
    f.newPage();
    QVERIFY(!f.box("cbLogHeader")->isChecked());
    QVERIFY(f.box("cbLogIsoTime")->isChecked());
    QVERIFY(f.dialogs.boxes.isEmpty());
}

void TestLogChoices::pageShowsPathLinesAndElapsedTime()
{
    Fixture f;
    QCOMPARE(f.label("lLogPath"), QString());
    f.box("cbLogHeader")->setChecked(true);
    f.page->bStartClick();
    const QString path = QDir::current().absoluteFilePath(kLogName + ".txt");
    QCOMPARE(f.label("lLogPath"), "File: " + path);
    QCOMPARE(f.label("lLogCount"), "Lines: 1    Elapsed: 0:00:00");
    f.decode("1.5");
    f.clock.set(kStart.addSecs(3725));
    f.decode("1.6");
    QCOMPARE(f.label("lLogCount"), "Lines: 3    Elapsed: 1:02:05");
    // A screen reader hears what the labels show, and what it is.
    const auto heardOf = [&f](const char* name) {
        return heard(f.page->findChild<QLabel*>(name)).remove(QChar(0x200B));
    };
    QCOMPARE(heardOf("lLogCount"), "Lines: 3    Elapsed: 1:02:05 | Lines written and time elapsed");
    QCOMPARE(heardOf("lLogPath"), "File: " + path + " | Log file");
    QCOMPARE(heardOf("lLog_MV"), "1.6 | Measured value");
    QCOMPARE(heardOf("lLogUnits"), "\u00B0C | Current units");
    // The time goes on without readings too (the page's own second tick).
    f.clock.set(kStart.addSecs(2 * 86400 + 7));
    QTRY_COMPARE_WITH_TIMEOUT(f.label("lLogCount"), "Lines: 3    Elapsed: 2 d 0:00:07", 3000);
    // After Stop the figures of the log stay.
    f.page->bStopClick();
    f.clock.set(kStart.addSecs(3 * 86400));
    QTest::qWait(1100);
    QCOMPARE(f.label("lLogCount"), "Lines: 3    Elapsed: 2 d 0:00:07");
    QCOMPARE(f.label("lLogPath"), "File: " + path);
    QCOMPARE(heardOf("lLogName"), kLogName + " saved. | Log state");
}

void TestLogChoices::noTextCutOff()
{
    // A deep folder, lost lines and a lost link: the longest texts the page shows.
    Fixture f;
    const QString deep = "Laboratory measurements/Calibration of the reference probe/"
                         "Week 45 of 2013";
    QVERIFY(QDir().mkpath(deep));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(deep));
    auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    f.host.held = QStringLiteral("upload");
    f.page->bStartClick();
    f.page->tLogTimer();
    f.page->setLinkLost(kStart, "Resource temporarily unavailable");
    f.page->setSyncLabels("A-B", "Pt100", "Kelvin");
    f.decode("-123.45678");
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    for (QWidget* w : f.page->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QString what = w->objectName();
        QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(what));
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->wordWrap())
                QVERIFY2(l->heightForWidth(l->width()) <= l->height(),
                         qPrintable(what + ": " + l->text()));
            else
                QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(what + ": " + l->text()));
        } else if (qobject_cast<QCheckBox*>(w)) {
            QVERIFY2(w->sizeHint().width() <= w->width(),
                     qPrintable(what + QStringLiteral(" needs %1").arg(w->sizeHint().width())));
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A push button's size hint has a minimum width; its text must fit.
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width(),
                     qPrintable(what));
        }
    }
}

void TestLogChoices::trendReadsEveryForm_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("iso");
    QTest::newRow("default") << false << false;
    QTest::newRow("header") << true << false;
    QTest::newRow("ISO") << false << true;
    QTest::newRow("header and ISO") << true << true;
}

void TestLogChoices::trendReadsEveryForm()
{
    QFETCH(bool, header);
    QFETCH(bool, iso);
    Fixture f;
    f.box("cbLogHeader")->setChecked(header);
    f.box("cbLogIsoTime")->setChecked(iso);
    f.page->bStartClick();
    const QDateTime times[] = {kStart, kStart.addSecs(10), QDateTime(QDate(2013, 11, 7), QTime())};
    for (const QDateTime& t : times) {
        f.clock.set(t);
        f.decode(QString::number(t.time().second() + 0.25));
    }
    f.page->bStopClick();

    const QString file = QFileInfo(f.page->logPath()).fileName();
    const TrendLogFile log = ReadTrendLog(file, QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(log.badLines, 0);
    QCOMPARE(log.series->size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(log.series->at(i).time, double(times[i].toMSecsSinceEpoch()) / 1000.0);
        QCOMPARE(log.series->at(i).value, times[i].time().second() + 0.25);
    }
    QCOMPARE(log.series->units(), header ? QStringLiteral("\u00B0C") : QString());
    QCOMPARE(log.series->label(),
             header ? file + " - QZ7732 1.30/4711; input A; sensor PT100" : file);

    // The window: the units on the value axis, the name proposed for an image.
    TrendRecorder live;
    TrendWindow window(live);
    window.setLogLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QVERIFY(window.openLog(file));
    QCOMPARE(window.chart()->valueAxisLabel(),
             header ? QStringLiteral("Value (\u00B0C)") : QStringLiteral("Value"));
    QCOMPARE(window.defaultImageName(),
             (header ? kLogName + " - QZ7732 1.30_4711; input A; sensor PT100" : kLogName) +
                 " 20131107000000.pdf");
    QVERIFY(f.dialogs.boxes.isEmpty());
}

QTEST_MAIN(TestLogChoices)
#include "tst_logchoices.moc"
