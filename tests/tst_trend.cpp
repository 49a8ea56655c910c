// The trend of measured values: replies of the simulated instrument become
// points of the series of their units; values that are no numbers are counted;
// statistics; saved log files read back in two locales; the reduction for
// drawing keeps every extreme; the window's statistics and stored place.
#include "CommandChannel.h"
#include "Errors.h"
#include "FileSizeLimit.h"
#include "Form1.h"
#include "LivePageDoubles.h"
#include "LogPage.h"
#include "PdfText.h"
#include "Registry.h"
#include "SimSession.h"
#include "TextUtils.h"
#include "TrendChart.h"
#include "TrendLogReader.h"
#include "TrendRecorder.h"
#include "TrendWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

double epoch(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

const QDateTime kStart(QDate(2013, 11, 6), QTime(14, 23, 5));

} // namespace

class TestTrend : public QObject {
    Q_OBJECT

private slots:
    void simulatorRepliesReachSeriesByUnits();
    void valuesThatAreNoNumbersAreCounted_data();
    void valuesThatAreNoNumbersAreCounted();
    void statisticsOverSpan();
    void seriesRunForwardInTime();
    void runInputsKeptApart();
    void logFileReadsBackWithBadLinesCounted_data();
    void logFileReadsBackWithBadLinesCounted();
    void logOfEveryLocaleReadsBack();
    void datesWithNamesReadBack_data();
    void datesWithNamesReadBack();
    void reductionKeepsExtremes();
    void windowShowsStatisticsAndKeepsItsPlace();
    void imageOnAFullDiskKeepsTheOldFile_data();
    void imageOnAFullDiskKeepsTheOldFile();
};

void TestTrend::simulatorRepliesReachSeriesByUnits()
{
    SimSession s{SimInstrument::Model::QZ7732};
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    TForm1& form = *s.form;

    // The start-up "ME" already gave a point, in the units "SU" reported.
    TrendRecorder& trend = form.trendRecorder();
    QCOMPARE(trend.seriesCount(), 1);
    QCOMPARE(trend.series(0).units(), form.logPage()->unitsText());
    QVERIFY(!trend.series(0).units().isEmpty());
    QCOMPARE(trend.series(0).size(), 1);

    auto measure = [&] {
        const int before = int(received(s.sim).count(QStringLiteral("ME")));
        form.findChild<QPushButton*>("bMeasure")->click();
        QTRY_COMPARE(int(received(s.sim).count(QStringLiteral("ME"))), before + 1);
        QTRY_VERIFY(!form.channel().awaitingReply);
    };
    measure();
    QCOMPARE(trend.series(0).size(), 2);
    const QString shown = form.findChild<QLabel*>("lLog_MV")->text();
    QCOMPARE(trend.series(0).last().value, ParseReal(shown));

    // Kelvin: the next value starts a series of its own.
    auto* units = form.findChild<QComboBox*>("cbUnits");
    units->setCurrentIndex(2);
    emit units->activated(2);
    QTRY_COMPARE(received(s.sim).mid(received(s.sim).size() - 2), QStringList({"UN K", "SU"}));
    QTRY_VERIFY(!form.channel().awaitingReply);
    measure();
    QCOMPARE(trend.seriesCount(), 2);
    QCOMPARE(trend.series(1).units(), QStringLiteral("Kelvin"));
    QCOMPARE(trend.series(1).size(), 1);
    QVERIFY(trend.series(1).last().value > 200); // room temperature in kelvin
    QCOMPARE(trend.series(0).size(), 2);

    // The Log page's button opens the window on the newest series.
    form.findChild<QPushButton*>("bTrend")->click();
    TrendWindow* window = form.trendWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->seriesEntries(), 2);
    QCOMPARE(window->currentSeries(), 1);
    QVERIFY2(window->statisticsText().contains("Points: 1"), qPrintable(window->statisticsText()));
    QVERIFY(s.fx.dialogs.boxes.isEmpty());
}

void TestTrend::valuesThatAreNoNumbersAreCounted_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("plotted");
    QTest::newRow("decimal") << "23.456" << true;
    QTest::newRow("negative exponent") << "-1.5E-3" << true;
    QTest::newRow("overrange word") << "OVER" << false;
    QTest::newRow("trailing text") << "12.5x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("beyond a double") << "1e400" << false;
    QTest::newRow("beyond a double, negative") << "-1e400" << false;
}

void TestTrend::valuesThatAreNoNumbersAreCounted()
{
    QFETCH(QString, value);
    QFETCH(bool, plotted);
    TrendRecorder trend;
    QSignalSpy changed(&trend, &TrendRecorder::seriesChanged);
    trend.addValue(kStart, QStringLiteral("1.0"), QStringLiteral("Celsius"));
    trend.addValue(kStart.addSecs(1), value, QStringLiteral("Celsius"));
    QCOMPARE(trend.seriesCount(), 1);
    const TrendSeries& s = trend.series(0);
    QCOMPARE(s.size(), plotted ? 2 : 1);
    QCOMPARE(s.nonNumeric(), plotted ? 0 : 1);
    if (plotted) {
        QCOMPARE(s.last().value, ParseReal(value));
        QCOMPARE(s.last().time, epoch(kStart.addSecs(1)));
    }
    QCOMPARE(changed.count(), 2);
}

void TestTrend::statisticsOverSpan()
{
    // Values far from zero: the spread must not drown in rounding.
    TrendSeries s(QStringLiteral("Ohms"));
    const double base = 1.0e6;
    const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
    const double t0 = epoch(kStart);
    s.append(t0 - 10, base + 1000); // before the span
    for (int i = 0; i < 8; ++i)
        s.append(t0 + i, base + values[i]);
    s.append(t0 + 100, base - 1000); // after it
    const TrendStats st = s.stats(t0, t0 + 7);
    QCOMPARE(st.count, 8);
    QCOMPARE(st.min, base + 2);
    QCOMPARE(st.max, base + 9);
    QCOMPARE(st.mean, base + 5);
    QVERIFY2(std::abs(st.stdDev - 2.0) < 1e-9, qPrintable(QString::number(st.stdDev, 'g', 17)));

    const TrendStats all = s.stats(t0 - 1000, t0 + 1000);
    QCOMPARE(all.count, 10);
    QCOMPARE(all.max, base + 1000);
    QCOMPARE(all.min, base - 1000);
    QCOMPARE(s.stats(t0 + 200, t0 + 300).count, 0);
}

// A calibration run alternates the inputs: each input's readings go on in a
// series of their own, and the readings after the run in a new one.
void TestTrend::runInputsKeptApart()
{
    TrendRecorder trend;
    const QString ohms = QStringLiteral("Ohms");
    trend.addValue(kStart, QStringLiteral("100.1"), ohms);
    int second = 1;
    for (int pair = 0; pair < 3; ++pair) {
        for (const char* input : {"A", "B", "B", "A"}) {
            const bool a = *input == 'A';
            trend.addValue(kStart.addSecs(second++), a ? QStringLiteral("100.0") : "138.5", ohms,
                           QLatin1Char(*input));
        }
    }
    trend.addValue(kStart.addSecs(second++), QStringLiteral("100.2"), ohms);
    QCOMPARE(trend.seriesCount(), 4);
    QCOMPARE(trend.series(0).size(), 1);
    QCOMPARE(trend.series(1).input(), QChar('A'));
    QCOMPARE(trend.series(2).input(), QChar('B'));
    for (int i = 1; i <= 2; ++i) {
        const TrendSeries& series = trend.series(i);
        QCOMPARE(series.size(), 6);
        const TrendStats stats = series.stats(series.at(0).time, series.last().time);
        QCOMPARE(stats.min, stats.max); // one input's readings alone
    }
    QVERIFY(trend.series(3).input().isNull());
    QCOMPARE(trend.series(3).size(), 1);
    // A clock set back during a run starts a new series of that input.
    trend.addValue(kStart.addSecs(second), QStringLiteral("100.0"), ohms, QLatin1Char('A'));
    trend.addValue(kStart, QStringLiteral("100.0"), ohms, QLatin1Char('A'));
    QCOMPARE(trend.seriesCount(), 6);
}

void TestTrend::seriesRunForwardInTime()
{
    // The computer's clock set back: the next value starts a new series.
    TrendRecorder trend;
    trend.addValue(kStart, QStringLiteral("1"), QStringLiteral("Celsius"));
    trend.addValue(kStart.addSecs(1), QStringLiteral("2"), QStringLiteral("Celsius"));
    trend.addValue(kStart.addSecs(-60), QStringLiteral("3"), QStringLiteral("Celsius"));
    QCOMPARE(trend.seriesCount(), 2);
    QCOMPARE(trend.series(0).size(), 2);
    QCOMPARE(trend.series(1).units(), QStringLiteral("Celsius"));

    // A log whose local times repeat (daylight saving ends) is put in order.
    const TrendLogFile log = ReadTrendLogText("06/11/2013 02:30:00,1\n06/11/2013 02:59:59,2\n"
                                              "06/11/2013 02:00:00,3\n06/11/2013 03:00:00,4\n",
                                              "Log.txt", QLocale::c());
    const TrendSeries& s = *log.series;
    QVERIFY(s.isOrdered());
    QCOMPARE(s.size(), 4);
    QCOMPARE(s.at(0).value, 3.0);
    QCOMPARE(s.last().value, 4.0);
    QCOMPARE(s.stats(s.at(0).time, s.at(1).time).count, 2);

    // CR, LF and CR LF each end a line: none is merged with the next.
    const TrendLogFile ends = ReadTrendLogText("06/11/2013 02:30:00,1\r06/11/2013 02:31:00,2\r\n"
                                               "06/11/2013 02:32:00,3\n",
                                               "Log.txt", QLocale::c());
    QCOMPARE(ends.lines, 3);
    QCOMPARE(ends.series->size(), 3);
}

void TestTrend::logFileReadsBackWithBadLinesCounted_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::newRow("German") << "de_DE";
    QTest::newRow("US English") << "en_US";
}

void TestTrend::logFileReadsBackWithBadLinesCounted()
{
    QFETCH(QString, localeName);
    const QLocale locale(localeName);
    InFolder folder;

    // The Log page writes the file, one line per reply, at pinned times; the
    // last falls on midnight (written without its time) and one in the afternoon.
    FakeHost host;
    PinnedClock clock(kStart);
    ScopedClock scopedClock(&clock);
    LogPage page(host);
    page.setDateTimeLocale(locale);
    page.bStartClick();
    QVERIFY(page.loggingActive());
    const QList<QDateTime> times = {kStart, kStart.addSecs(1), kStart.addSecs(3600),
                                    QDateTime(QDate(2013, 11, 7), QTime(0, 0)),
                                    QDateTime(QDate(2013, 11, 7), QTime(13, 5, 9))};
    const QStringList values = {"23.456", "-0.125", "OVER", "1.5E2", "100"};
    for (int i = 0; i < times.size(); ++i) {
        clock.set(times[i]);
        QStringList fields = {"0", values[i]};
        page.decodeMeasurement(fields);
    }
    page.bStopClick();
    const QString name = page.logName() + ".txt";
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::Append));
        // A line from a log of a C-locale system reads in any locale.
        file.write("07/11/2013 13:05:10,101\r\n");
        // Lines that do not read: no comma, a date that does not exist, rubbish.
        file.write("07/11/2013 13:05:11\r\n31/02/2013 10:00:00,1\r\n\r\nnot a line,2\r\n");
    }

    const TrendLogFile log = ReadTrendLog(name, locale);
    QCOMPARE(log.lines, 9);
    QCOMPARE(log.badLines, 3);
    const TrendSeries& s = *log.series;
    QCOMPARE(s.nonNumeric(), 1);
    QCOMPARE(s.label(), name);
    QCOMPARE(s.size(), 5);
    const QList<int> plotted = {0, 1, 3, 4};
    for (int k = 0; k < plotted.size(); ++k) {
        QCOMPARE(s.at(k).time, epoch(times[plotted[k]]));
        QCOMPARE(s.at(k).value, ParseReal(values[plotted[k]]));
    }
    QCOMPARE(s.at(4).time, epoch(QDateTime(QDate(2013, 11, 7), QTime(13, 5, 10))));
    QCOMPARE(s.at(4).value, 101.0);

    QVERIFY_THROWS_EXCEPTION(FileError, ReadTrendLog("missing.txt", locale));
}

// Every locale Qt knows: the Log page writes a log in it and the trend reads
// back the times it was written with. The times have single-digit fields, a
// two-digit year, day and month apart, the hours around noon and midnight,
// and midnight itself (written without its time).
void TestTrend::logOfEveryLocaleReadsBack()
{
    InFolder folder;
    FakeHost host;
    PinnedClock clock(kStart);
    ScopedClock scopedClock(&clock);
    LogPage page(host);
    const QList<QDateTime> times = {QDateTime(QDate(2013, 1, 9), QTime(9, 7, 3)),
                                    QDateTime(QDate(2013, 2, 28), QTime(0, 30, 15)), kStart,
                                    QDateTime(QDate(2013, 12, 31), QTime(12, 0, 1)),
                                    QDateTime(QDate(2014, 1, 1), QTime(0, 0))};

    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 300);
    QStringList failures;
    for (const QLocale& locale : locales) {
        page.setDateTimeLocale(locale);
        clock.set(kStart);
        page.bStartClick();
        for (int i = 0; i < times.size(); ++i) {
            clock.set(times[i]);
            QStringList fields = {"0", QString::number(i)};
            page.decodeMeasurement(fields);
        }
        page.bStopClick();
        const TrendLogFile log = ReadTrendLog(page.logName() + ".txt", locale);
        const TrendSeries& s = *log.series;
        QString wrong;
        if (log.badLines > 0 || s.size() != times.size()) {
            wrong = QStringLiteral("%1 of %2 lines unread").arg(log.badLines).arg(log.lines);
        } else {
            for (int i = 0; i < times.size() && wrong.isEmpty(); ++i) {
                if (s.at(i).time != epoch(times[i]) || s.at(i).value != i)
                    wrong = QStringLiteral("'%1' read as %2")
                                .arg(LogPage::logDateTimeText(times[i], locale),
                                     QDateTime::fromSecsSinceEpoch(qint64(s.at(i).time))
                                         .toString(Qt::ISODate));
            }
        }
        if (!wrong.isEmpty())
            failures << locale.name() + QLatin1Char(' ') +
                            QLocale::scriptToString(locale.script()) + QStringLiteral(": ") + wrong;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 locales:\n").arg(failures.size()) +
                                            failures.join(QLatin1Char('\n'))));
}

// A system whose short date the user set to names (as regional settings
// allow): every month of a year reads back, short names that begin long ones too.
void TestTrend::datesWithNamesReadBack_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("format");
    QTest::newRow("English, short month") << "en_US"
                                          << "dd-MMM-yy h:mm:ss AP";
    QTest::newRow("English, day and month") << "en_GB"
                                            << "dddd d MMMM yyyy HH:mm:ss";
    QTest::newRow("Russian, quoted text") << "ru_RU"
                                          << "ddd, d MMM yyyy 'г.' H:mm";
    QTest::newRow("French, long month") << "fr_FR"
                                        << "d MMMM yy HH:mm:ss";
}

void TestTrend::datesWithNamesReadBack()
{
    QFETCH(QString, localeName);
    QFETCH(QString, format);
    const QLocale locale(localeName);
    const DateTimePattern pattern(format, locale);
    for (int month = 1; month <= 12; ++month) {
        const QDateTime written(QDate(2013, month, month + 15), QTime(month + 8, 7, 3));
        const QString text = locale.toString(written, format);
        QDate date;
        QTime time;
        QVERIFY2(pattern.read(text, date, time), qPrintable(text));
        QCOMPARE(QDateTime(date, time).toString(format), written.toString(format));
    }
}

void TestTrend::reductionKeepsExtremes()
{
    TrendSeries s(QStringLiteral("Celsius"));
    const int n = 100000;
    const double t0 = epoch(kStart);
    for (int i = 0; i < n; ++i) {
        double v = 20 + std::sin(i / 1000.0);
        if (i == 12345)
            v = 100; // one-sample spikes, far narrower than a column
        if (i == 67890)
            v = -100;
        if (i == 67891)
            v = 99;
        s.append(t0 + i, v);
    }
    const int columns = 500;
    QVector<double> times;
    QVector<double> values;
    s.reduce(t0, t0 + n - 1, columns, times, values);
    QVERIFY(times.size() <= 4 * columns + 8);
    QVERIFY(times.size() >= 2 * columns);
    QVERIFY(std::is_sorted(times.begin(), times.end()));
    for (double spike : {100.0, -100.0, 99.0})
        QVERIFY2(values.contains(spike), qPrintable(QString::number(spike)));
    QCOMPARE(times.first(), t0);
    QCOMPARE(times.last(), t0 + n - 1);

    // Every column keeps its lowest and highest value.
    const double width = double(n - 1) / columns;
    for (int c = 0; c < columns; c += 37) {
        const TrendStats st = s.stats(t0 + c * width, t0 + (c + 1) * width - 1e-6);
        double lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < times.size(); ++i) {
            if (times[i] >= t0 + c * width && times[i] < t0 + (c + 1) * width) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
        }
        QCOMPARE(lo, st.min);
        QCOMPARE(hi, st.max);
    }

    // A span inside the series gets one point beyond each edge.
    s.reduce(t0 + 1000.5, t0 + 2000.5, 100, times, values);
    QCOMPARE(times.first(), t0 + 1000);
    QCOMPARE(times.last(), t0 + 2001);
}

void TestTrend::windowShowsStatisticsAndKeepsItsPlace()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings.ini");
    Registry::setFileOverride(settings);
    auto restore = qScopeGuard([] { Registry::setFileOverride(QString()); });
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs(&dialogs);

    TrendRecorder trend;
    const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
    for (int i = 0; i < 8; ++i)
        trend.addValue(kStart.addSecs(i), QString::number(values[i]), QStringLiteral("Celsius"));
    trend.addValue(kStart.addSecs(8), QStringLiteral("OVER"), QStringLiteral("Celsius"));
    {
        TrendWindow window(trend);
        window.showAndRaise();
        window.chart()->redraw();
        QCOMPARE(window.statisticsText(), QStringLiteral("Now: 9 Celsius    Min: 2    Max: 9    "
                                                         "Mean: 5    Std dev: 2    Points: 8    "
                                                         "Not numbers: 1"));
        QVERIFY(window.chart()->drawnPoints() >= 2);

        // A log file with a bad line: plotted, and the bad line reported.
        QFile log(dir.filePath("Log 20131106142305.txt"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        // A value beyond a double is no number: it leaves the statistics alone.
        log.write("06/11/2013 14:23:05,1.5\r\n06/11/2013 14:23:06,1e400\r\n"
                  "06/11/2013 14:23:07,2.5\r\nrubbish\r\n");
        log.close();
        window.setLogLocale(QLocale::c());
        QVERIFY(window.openLog(log.fileName()));
        QCOMPARE(window.currentSeries(), 1);
        QCOMPARE(window.statisticsText(),
                 QStringLiteral("Now: 2.5    Min: 1.5    Max: 2.5    Mean: 2.0    Std dev: 0.5    "
                                "Points: 2    Not numbers: 1    Unreadable lines: 1"));
        QCOMPARE(dialogs.texts(),
                 QStringList({"1 of the 4 lines of Log 20131106142305.txt could not be read and "
                              "were left out."}));

        QVERIFY(window.saveImage(dir.filePath("trend.pdf")));
        QVERIFY(QFile(dir.filePath("trend.pdf")).size() > 0);
        QVERIFY(!window.saveImage(dir.filePath("trend.bmp")));
        QCOMPARE(dialogs.boxes.size(), 2);

        window.resize(780, 480);
        window.move(40, 30);
        window.close();
    }
    Registry registry;
    QCOMPARE(registry.readInteger("Trend", "Width", 0), 780);
    QCOMPARE(registry.readInteger("Trend", "Height", 0), 480);
    QVERIFY(!registry.valueExists("Control", "Width"));

    TrendWindow again(trend);
    again.showAndRaise();
    QCOMPARE(again.size(), QSize(780, 480));
    again.close();

    // A place larger than the screen, or reaching past it, is brought inside.
    registry.writeInteger("Trend", "Width", 3000);
    registry.writeInteger("Trend", "Height", 2000);
    registry.writeInteger("Trend", "Left", 500);
    registry.writeInteger("Trend", "Top", 400);
    registry.flush();
    TrendWindow large(trend);
    large.showAndRaise();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(large.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(large.x())
                                                               .arg(large.y())
                                                               .arg(large.width())
                                                               .arg(large.height())));
}

void TestTrend::imageOnAFullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "Trend.png";
    QTest::newRow("PDF") << "Trend.pdf";
}

// The image is written whole or not at all: on a disk that fills up the error
// names the file and the reason, and the image saved before stays.
void TestTrend::imageOnAFullDiskKeepsTheOldFile()
{
    QFETCH(QString, name);
    if (!FileSizeLimit::available())
        QSKIP("needs a file-size limit");
    QTemporaryDir dir;
    Registry::setFileOverride(dir.filePath("settings.ini"));
    auto restore = qScopeGuard([] { Registry::setFileOverride(QString()); });
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs(&dialogs);
    TrendRecorder trend;
    for (int i = 0; i < 100; ++i)
        trend.addValue(kStart.addSecs(i), QString::number(20 + std::sin(i / 10.0)),
                       QStringLiteral("Celsius"));
    TrendWindow window(trend);
    window.showAndRaise();
    window.chart()->redraw();
    const QSize size = window.chart()->size();

    const QString file = dir.filePath(name);
    QVERIFY(window.saveImage(file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray image = saved.readAll();
    saved.close();
    if (name.endsWith(".png")) {
        QCOMPARE(QImage::fromData(image, "PNG").size(), size);
    } else {
        QVERIFY(image.startsWith("%PDF") && image.trimmed().endsWith("%%EOF"));
        if (pdfToolsInstalled())
            QCOMPARE(pdfPageCount(file), 1);
    }

    bool saveReported = true;
    {
        FileSizeLimit full(image.size() / 2);
        QVERIFY(full.isSet());
        saveReported = window.saveImage(file);
    }
    QVERIFY(!saveReported);
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes.at(0).kind, "error");
    QVERIFY2(dialogs.boxes.at(0).text.contains(file) &&
                 dialogs.boxes.at(0).text.contains("File too large"),
             qPrintable(dialogs.boxes.at(0).text));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), image);
    QCOMPARE(QDir(dir.path()).entryList({"Trend*"}, QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
