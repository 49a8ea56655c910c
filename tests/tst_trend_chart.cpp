// The trend window as a user reads it: a span longer than the series fills
// the chart, a pan or zoom shows "Custom" in the span box, a pause in the
// readings is a gap in the curve, the value axis names the units, statistics
// in the readings' own decimals, and a saved image that says what it shows.
#include "PdfText.h"
#include "Registry.h"
#include "TestDoubles.h"
#include "TrendChart.h"
#include "TrendRecorder.h"
#include "TrendWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <qcustomplot.h>

#include <cmath>
#include <memory>

namespace {

// Readings are placed at whole-second offsets from this start. The fixture's clock is pinned one
// hour later, at 15:23:05, and that time appears in the proposed image name checked below.
const QDateTime kStart(QDate(2013, 11, 6), QTime(14, 23, 5));

// Seconds since the epoch as a double that keeps the milliseconds. The chart's shownFrom and
// shownTo are compared exactly against this value.
double epoch(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

// A window over a recorder, with its settings, boxes and clock pinned.
struct Fixture {
    QTemporaryDir dir;
    // This is the program's "now", set apart from the readings. With it, a name built from the
    // current time (20131106152305) cannot be confused with the time of the first reading.
    PinnedClock clock{kStart.addSecs(3600)};
    // Members are built in declaration order and destroyed in reverse, so the clock outlives the
    // scope that installs it.
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    TrendRecorder trend;
    // The window is destroyed explicitly in the destructor, before the settings override is
    // cleared. Anything the window writes to the Registry as it goes still lands in the temporary
    // file.
    std::unique_ptr<TrendWindow> window;

    // The window reads and writes its settings, such as its stored place, in the temporary
    // directory. It never touches the user's settings.
    Fixture() { Registry::setFileOverride(dir.filePath("settings.ini")); }
    ~Fixture()
    {
        window.reset();
        Registry::setFileOverride(QString());
    }
    // Values at Step seconds from kStart, in units Celsius.
    void add(const QStringList& values, int step = 1, int from = 0)
    {
        for (int i = 0; i < values.size(); ++i)
            trend.addValue(kStart.addSecs(from + i * step), values[i], QStringLiteral("Celsius"));
    }
    TrendWindow& open()
    {
        // The fixed 800x500 size keeps the pixel layout the same for the wheel and drag gestures.
        // The redraw fills the plot before tests read its data.
        window = std::make_unique<TrendWindow>(trend);
        window->resize(800, 500);
        window->showAndRaise();
        window->chart()->redraw();
        return *window;
    }
    // Tests set this box's index straight to a TrendWindow span value, so the item order matches
    // that enum.
    QComboBox* spanBox() const { return window->findChild<QComboBox*>("cbTrendSpan"); }
    // The values drawn that break the curve.
    int gapsDrawn() const
    {
        int gaps = 0;
        // Only the first graph is inspected. A NaN value in its data is how a break in the curve
        // is drawn, so each NaN counts as one gap.
        const auto data = window->chart()->plot()->graph(0)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            gaps += std::isnan(it->value) ? 1 : 0;
        return gaps;
    }
};

} // namespace

class TestTrendChart : public QObject {
    Q_OBJECT

private slots:
    // The C locale makes the expected number texts use a dot and no grouping, whatever the
    // machine's locale is.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void spanLongerThanSeriesFillsChart_data();
    void spanLongerThanSeriesFillsChart();
    void panOrZoomShowsCustom_data();
    void panOrZoomShowsCustom();
    void pauseInReadingsIsAGap_data();
    void pauseInReadingsIsAGap();
    void valueAxisNamesUnits();
    void statisticsInReadingsDecimals_data();
    void statisticsInReadingsDecimals();
    void savedImageSaysWhatItShows();
};

void TestTrendChart::spanLongerThanSeriesFillsChart_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("seconds"); // of readings, one every 10 s
    QTest::addColumn<int>("shownSeconds");
    // Readings come every 10 s, from 0 to seconds inclusive. The view ends at the newest reading
    // and starts "shownSeconds" earlier. A span longer than the data shows only the data, so "hour
    // over 5 minutes" shows 300 s.
    QTest::newRow("hour over 5 minutes") << int(TrendWindow::Hour) << 300 << 300;
    QTest::newRow("10 minutes over 5 minutes") << int(TrendWindow::TenMinutes) << 300 << 300;
    QTest::newRow("day over 2 hours") << int(TrendWindow::Day) << 7200 << 7200;
    QTest::newRow("10 minutes over 2 hours") << int(TrendWindow::TenMinutes) << 7200 << 600;
    QTest::newRow("all over 2 hours") << int(TrendWindow::All) << 7200 << 7200;
}

void TestTrendChart::spanLongerThanSeriesFillsChart()
{
    QFETCH(int, span);
    QFETCH(int, seconds);
    QFETCH(int, shownSeconds);
    Fixture f;
    QStringList values;
    // For example, seconds = 300 gives 31 readings, with values cycling from 20 to 26.
    for (int t = 0; t <= seconds; t += 10)
        values << QString::number(20 + t % 7);
    f.add(values, 10);
    f.open();
    f.spanBox()->setCurrentIndex(span);
    // setCurrentIndex does not emit activated. The signal is raised by hand, as a user's pick
    // would raise it.
    emit f.spanBox()->activated(span);
    const double newest = epoch(kStart.addSecs(seconds));
    QCOMPARE(f.window->chart()->shownTo(), newest);
    QCOMPARE(f.window->chart()->shownFrom(), newest - shownSeconds);
}

void TestTrendChart::panOrZoomShowsCustom_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("drag") << "drag";
    QTest::newRow("follow unchecked") << "unfollow";
}

void TestTrendChart::panOrZoomShowsCustom()
{
    QFETCH(QString, gesture);
    Fixture f;
    QStringList values;
    // With 600 readings at 1 s apart, the newest is at 599 s. That is where the view must end once
    // following resumes.
    for (int i = 0; i < 600; ++i)
        values << QString::number(20 + i % 5);
    f.add(values);
    f.open();
    f.spanBox()->setCurrentIndex(TrendWindow::TenMinutes);
    emit f.spanBox()->activated(TrendWindow::TenMinutes);
    QCustomPlot* plot = f.window->chart()->plot();
    // The centre of the axis rect is inside the plot area, so both the wheel and the drag act on
    // the axes.
    const QPoint centre = plot->axisRect()->rect().center();
    if (gesture == "wheel") {
        // An angle delta of 120 is one wheel notch.
        QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
    } else if (gesture == "drag") {
        QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(plot, centre + QPoint(80, 0));
        QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, centre + QPoint(80, 0));
    } else {
        f.window->findChild<QCheckBox*>("cbTrendFollow")->click();
    }
    // Each of the three gestures must stop following and switch the span box to "Custom".
    QVERIFY(!f.window->chart()->following());
    QCOMPARE(f.spanBox()->currentText(), QStringLiteral("Custom"));
    QCOMPARE(f.window->spanChoice(), TrendWindow::Custom);

    // Following again: the span chosen before, the newest part shown.
    f.window->findChild<QCheckBox*>("cbTrendFollow")->click();
    // Re-checking follow restores "Last 10 minutes", the choice made before the gesture, not
    // "Custom".
    QCOMPARE(f.spanBox()->currentText(), QStringLiteral("Last 10 minutes"));
    QCOMPARE(f.window->chart()->shownTo(), epoch(kStart.addSecs(599)));
}

void TestTrendChart::pauseInReadingsIsAGap_data()
{
    QTest::addColumn<int>("step");  // seconds between readings
    QTest::addColumn<int>("pause"); // seconds without a reading, in the middle
    QTest::addColumn<int>("gaps");
    // The batches meet with an interval of exactly "pause" seconds. Intervals of 3 steps, or 2.5
    // steps at 10 s, stay joined. Intervals of 4 steps, or 60 steps at 10 s, are broken once.
    QTest::newRow("no pause") << 1 << 1 << 0;
    QTest::newRow("three intervals") << 1 << 3 << 0;
    QTest::newRow("four intervals") << 1 << 4 << 1;
    QTest::newRow("ten minutes at 10 s") << 10 << 600 << 1;
    QTest::newRow("25 s at 10 s") << 10 << 25 << 0;
}

void TestTrendChart::pauseInReadingsIsAGap()
{
    QFETCH(int, step);
    QFETCH(int, pause);
    QFETCH(int, gaps);
    Fixture f;
    const QStringList values{"20.1", "20.2", "20.3", "20.4", "20.5", "20.6"};
    f.add(values, step);
    // The second batch starts at 5*step + pause. For example, with step 10 and pause 25, the first
    // batch spans 0..50 and the second 75..125.
    f.add(values, step, 5 * step + pause);
    f.open();
    f.spanBox()->setCurrentIndex(TrendWindow::All);
    emit f.spanBox()->activated(TrendWindow::All);
    QCOMPARE(f.gapsDrawn(), gaps);
    // The value axis still fits the readings, not the break.
    QCOMPARE(f.window->chart()->plot()->yAxis->range().lower < 20.1, true);
    QCOMPARE(f.window->chart()->plot()->yAxis->range().upper > 20.6, true);
}

void TestTrendChart::valueAxisNamesUnits()
{
    Fixture f;
    f.add({"1", "2"});
    // Kelvin readings start a second series. The window opens on the newest series, so the axis
    // first names Kelvin, and choosing entry 0 switches it to Celsius.
    f.trend.addValue(kStart.addSecs(5), "300.1", QStringLiteral("Kelvin"));
    TrendWindow& window = f.open();
    QCOMPARE(window.chart()->valueAxisLabel(), QStringLiteral("Value (Kelvin)"));
    auto* series = window.findChild<QComboBox*>("cbTrendSeries");
    series->setCurrentIndex(0);
    emit series->activated(0);
    QCOMPARE(window.chart()->valueAxisLabel(), QStringLiteral("Value (Celsius)"));
}

void TestTrendChart::statisticsInReadingsDecimals_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("stats");
    // The standard deviation is the population form. For 20.1, 20.2 and 20.4, the mean is 20.2333,
    // the squared deviations sum to 0.04667, and 0.04667/3 gives 0.01556, whose root 0.1247 shows
    // as 0.125.
    QTest::newRow("three decimals")
        << QStringList{"20.100", "20.200", "20.400"}
        << "Now: 20.400 Celsius    Min: 20.100    Max: 20.400    Mean: 20.233    "
           "Std dev: 0.125    Points: 3";
    QTest::newRow("whole numbers") << QStringList{"5", "6", "6"}
                                   << "Now: 6 Celsius    Min: 5    Max: 6    Mean: 6    "
                                      "Std dev: 0    Points: 3";
    // The most decimals in any reading (2.25) set two decimals for all. The mean is 5.75/3 =
    // 1.9167, shown as 1.92, and the std dev is sqrt(0.2917/3) = 0.312, shown as 0.31.
    QTest::newRow("most decimals seen")
        << QStringList{"1.5", "2.25", "2"}
        << "Now: 2.00 Celsius    Min: 1.50    Max: 2.25    Mean: 1.92    Std dev: 0.31    "
           "Points: 3";
    // The mean is -0.001/4 = -0.00025, which rounds to zero at three decimals and must show
    // without a minus sign.
    QTest::newRow("mean rounding to zero has no sign")
        << QStringList{"-0.002", "0.001", "0.001", "-0.001"}
        << "Now: -0.001 Celsius    Min: -0.002    Max: 0.001    Mean: 0.000    "
           "Std dev: 0.001    Points: 4";
    // Readings given with an exponent are shown in plain decimal notation.
    QTest::newRow("exponent form") << QStringList{"1.5E-3", "2.5E-3"}
                                   << "Now: 0.0025 Celsius    Min: 0.0015    Max: 0.0025    "
                                      "Mean: 0.002    Std dev: 0.0005    Points: 2";
}

void TestTrendChart::statisticsInReadingsDecimals()
{
    QFETCH(QStringList, values);
    QFETCH(QString, stats);
    Fixture f;
    f.add(values);
    QCOMPARE(f.open().statisticsText(), stats);
}

void TestTrendChart::savedImageSaysWhatItShows()
{
    Fixture f;
    // Three readings 60 s apart span 14:23:05 to 14:25:05, the range the saved PDF must state.
    f.add({"20.100", "20.200", "20.400"}, 60);
    TrendWindow& window = f.open();

    // The name proposed: the series and the program's time now.
    QString proposed;
    // Replacing the file prompt records the proposed name and returns a path in the temporary
    // directory, so no dialog opens.
    window.askImageName = [&](const QString& name) {
        proposed = name;
        return f.dir.filePath("trend.pdf");
    };
    window.bSaveImageClick();
    // The name combines the series label, its units and the pinned "now", 15:23:05, not the time
    // of the first reading.
    QCOMPARE(proposed, QStringLiteral("Measured values 1 (Celsius) 20131106152305.pdf"));
    QVERIFY(f.dialogs.boxes.isEmpty());
    QVERIFY(QFile::exists(f.dir.filePath("trend.pdf")));
    // What the window shows is as it was.
    QCOMPARE(window.chart()->plot()->plotLayout()->rowCount(), 2);

    // The skip comes after the save and layout checks, so those run even without pdftotext.
    if (!pdfToolsInstalled())
        QSKIP("needs pdftotext");
    QStringList words;
    // Words are joined with single spaces, so multi-word phrases match however pdftotext splits
    // the lines.
    for (const PdfWord& w : pdfWords(f.dir.filePath("trend.pdf")))
        words << w.text;
    const QString text = words.join(' ');
    const QStringList parts{"Measured values 1 (Celsius)",
                            "2013-11-06 14:23:05 to 2013-11-06 14:25:05", "Mean: 20.233",
                            "Std dev: 0.125", "Points: 3"};
    for (const QString& part : parts)
        QVERIFY2(text.contains(part), qPrintable(part + " not in: " + text));
}

QTEST_MAIN(TestTrendChart)
#include "tst_trend_chart.moc"
