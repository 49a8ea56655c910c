// The calibration run's reading loop and what the window says of it: the
// order reference, probe, probe, reference and the pairs of means it hands on
// (a steady drift of the bath cancels), set-up commands the instrument
// refuses or leaves unanswered, sensors that give no ohms, the words of the
// guidance and the lamp, closing the window during a run, and its place on
// the screen.
#include "CalibrationBench.h"
#include "CalibrationGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(CalGuide::State)

namespace {

QLabel* lamp(const CalibrationBench& b)
{
    return b.label(QStringLiteral("Stability lamp"));
}

QString guidance(const CalibrationBench& b)
{
    return b.label(QStringLiteral("Stability"))->text();
}

} // namespace

class TestCalReader : public QObject {
    Q_OBJECT
private slots:
    void readingOrder_data();
    void readingOrder();
    void steadyDriftCancels_data();
    void steadyDriftCancels();
    void refusedSetUpStopsTheRun_data();
    void refusedSetUpStopsTheRun();
    void setUpNotConfirmedIsNotTrusted();
    void sensorsWithoutOhmsRefusedAtStart_data();
    void sensorsWithoutOhmsRefusedAtStart();
    void guidanceWords_data();
    void guidanceWords();
    void lampGreenOnlyNearTheSetPoint();
    void closingDuringARunAsks();
    void opensInsideItsScreen();
};

void TestCalReader::readingOrder_data()
{
    QTest::addColumn<int>("referenceIndex");
    QTest::addColumn<QStringList>("pair");
    QTest::newRow("reference on A")
        << 0 << QStringList{"IN A", "ME", "IN B", "ME", "ME", "IN A", "ME"};
    QTest::newRow("reference on B")
        << 1 << QStringList{"IN B", "ME", "IN A", "ME", "ME", "IN B", "ME"};
}

// Reference, probe, probe, reference; the pair handed on holds each channel's
// mean at one time, the middle of the readings.
void TestCalReader::readingOrder()
{
    QFETCH(int, referenceIndex);
    QFETCH(QStringList, pair);
    CalibrationBench b;
    b.window->findChild<QComboBox*>(QStringLiteral("referenceChannel"))->setCurrentIndex(referenceIndex);
    QList<QDateTime> times;
    connect(&b.window->reader(), &CalibrationReader::pairRead,
            [&](double, const QDateTime& timeA, double, const QDateTime& timeB) {
                times << timeA << timeB;
            });
    b.window->bStartClick();
    QCOMPARE(b.window->reader().referenceChannel(), referenceIndex ? QChar('B') : QChar('A'));
    QVERIFY(b.serve(2));
    QCOMPARE(b.host.events.mid(0, 16), QStringList({"UN OH", "SU"}) + pair + pair);
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    QCOMPARE(times.value(0), start.addMSecs(1250));
    QCOMPARE(times.value(1), start.addMSecs(1250));
    QCOMPARE(times.value(2), start.addMSecs(3250));
    QCOMPARE(times.value(3), start.addMSecs(3250));
}

void TestCalReader::steadyDriftCancels_data()
{
    QTest::addColumn<int>("referenceIndex");
    QTest::newRow("reference on A") << 0;
    QTest::newRow("reference on B") << 1;
}

// A bath rising 10 mK a minute: the probe's and the reference's means of a
// pair fall at the same moment, so a point made of pairs is not biased by the
// drift. (The first reading of each channel alone, as read one after the
// other, is half a second apart: 0.08 mK.)
void TestCalReader::steadyDriftCancels()
{
    QFETCH(int, referenceIndex);
    CalibrationBench b;
    b.window->findChild<QComboBox*>(QStringLiteral("referenceChannel"))->setCurrentIndex(referenceIndex);
    b.noiseCelsius = 0;
    b.decimals = 9;
    const QDateTime start = b.clock.now();
    b.ramp = [&](const QDateTime& t) { return 100.0 + 0.010 / 60 * start.msecsTo(t) / 1000.0; };
    // The bench's channel A has the nominal curve, channel B the probe's.
    auto celsiusA = [](double ohms) { return Cvd::temperature(Cvd::nominal(), ohms); };
    auto celsiusB = [](double ohms) { return Cvd::temperature(kBenchProbe, ohms); };
    double worstMk = 0;
    double sumMk = 0;
    int pairs = 0;
    connect(&b.window->reader(), &CalibrationReader::pairRead,
            [&](double ohmsA, const QDateTime& timeA, double ohmsB, const QDateTime& timeB) {
                QCOMPARE(timeA, timeB);
                const double mk = (celsiusB(ohmsB) - celsiusA(ohmsA)) * 1000;
                worstMk = std::max(worstMk, std::fabs(mk));
                sumMk += mk;
                ++pairs;
            });
    double first[2] = {std::nan(""), std::nan("")};
    connect(&b.window->reader(), &CalibrationReader::reading,
            [&](QChar channel, double ohms, const QDateTime&) {
                double& f = first[channel == QLatin1Char('A') ? 0 : 1];
                if (std::isnan(f))
                    f = channel == QLatin1Char('A') ? celsiusA(ohms) : celsiusB(ohms);
            });
    b.window->bStartClick();
    QVERIFY(b.serve(10));
    const double skewMk = std::fabs(first[1] - first[0]) * 1000;
    qInfo("10 mK/min ramp: a point of %d pairs biased %.5f mK (worst pair %.5f mK); one reading "
          "of each channel after the other: %.3f mK",
          pairs, sumMk / pairs, worstMk, skewMk);
    QVERIFY(skewMk > 0.05); // the ramp is steep enough to show a skew
    QVERIFY(std::fabs(sumMk / pairs) < 0.02);
    QVERIFY(worstMk < 0.02);
}

void TestCalReader::refusedSetUpStopsTheRun_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("reportedUnits");   // what "SU" says of the units; -1 as set
    QTest::addColumn<int>("reportedSensorB"); // and of channel B's sensor
    QTest::addColumn<QString>("words");
    QTest::newRow("UN OH refused")
        << QStringList{"UN OH"} << -1 << 0 << "The instrument refused \"UN OH\" (status 3)";
    QTest::newRow("SU refused") << QStringList{"SU"} << -1 << 0
                                << "The instrument refused \"SU\" (status 3)";
    QTest::newRow("IN A refused") << QStringList{"IN A"} << -1 << 0
                                  << "The instrument refused \"IN A\" (status 3)";
    QTest::newRow("IN B refused") << QStringList{"IN B"} << -1 << 0
                                  << "The instrument refused \"IN B\" (status 3)";
    QTest::newRow("units reported in C")
        << QStringList() << 1 << 0 << "give its units as °C, not ohms";
    QTest::newRow("a thermocouple on B reported")
        << QStringList() << -1 << 7 << "Channel B (the probe under test) is set to a type K";
}

// A set-up command the instrument refuses, or settings that do not say ohms
// on both channels, stop the run with words before any reading is used; the
// units and input are put back.
void TestCalReader::refusedSetUpStopsTheRun()
{
    QFETCH(QStringList, refused);
    QFETCH(int, reportedUnits);
    QFETCH(int, reportedSensorB);
    QFETCH(QString, words);
    CalibrationBench b;
    b.refused = refused;
    b.onSetup = [&] {
        if (reportedUnits >= 0)
            b.host.state.Units = reportedUnits;
        b.host.state.SensorB = reportedSensorB;
    };
    b.window->bStartClick();
    QVERIFY(b.window->isRunning());
    QVERIFY(QTest::qWaitFor(
        [&] {
            b.answerReading();
            return !b.window->isRunning();
        },
        3000));
    QCOMPARE(b.pairs, 0);
    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes[0].kind, QStringLiteral("error"));
    QVERIFY2(b.dialogs.boxes[0].text.contains(words), qPrintable(b.dialogs.boxes[0].text));
    QVERIFY(b.window->statusText().contains(QStringLiteral("The run is stopped.")));
    QVERIFY(readingLines(b.window->runFileName()).isEmpty()); // the head alone
    QCOMPARE(b.host.events.mid(b.host.events.size() - 3), QStringList({"UN OH", "IN A", "SU"}));
    if (refused == QStringList{"UN OH"} || refused == QStringList{"SU"})
        QVERIFY(!b.host.events.contains(QStringLiteral("ME")));
}

// No reply to "IN B": the readings after it may be channel A's, and none is
// used; the units and inputs are set again. Units another page sets during
// the run are not trusted either.
void TestCalReader::setUpNotConfirmedIsNotTrusted()
{
    CalibrationBench b;
    b.silent = QStringList{"IN B"};
    b.window->bStartClick();
    for (int i = 0; i < 12; ++i)
        QVERIFY(QTest::qWaitFor([&] { return b.answerReading(); }, 2000));
    QCOMPARE(b.pairs, 0);
    QVERIFY(b.window->isRunning());
    QVERIFY(b.host.events.count(QStringLiteral("UN OH")) >= 5);
    QVERIFY(readingLines(b.window->runFileName()).isEmpty());
    b.silent.clear();
    QVERIFY(b.serve(1));

    QVERIFY(b.host.CommsRequest(QStringLiteral("UN C")));
    const qsizetype sent = b.host.events.size();
    QVERIFY(b.serve(1));
    // The first pair after it is read under units set again.
    const QStringList after = b.host.events.mid(sent);
    QCOMPARE(after.mid(after.size() - 9),
             QStringList({"UN OH", "SU", "IN A", "ME", "IN B", "ME", "ME", "IN A", "ME"}));
}

void TestCalReader::sensorsWithoutOhmsRefusedAtStart_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("sensorA");
    QTest::addColumn<int>("sensorB");
    QTest::addColumn<int>("referenceIndex");
    QTest::addColumn<QString>("words"); // empty: the run starts
    QTest::newRow("probe on B a type K")
        << 0 << 0 << 7 << 0
        << "Channel B (the probe under test) is set to a type K thermocouple, which gives no "
           "ohms";
    QTest::newRow("reference on B a type T") << 0 << 0 << 5 << 1 << "Channel B (the reference)";
    QTest::newRow("probe on A a type N") << 0 << 8 << 0 << 1 << "Channel A (the probe under test)";
    QTest::newRow("both Pt100") << 0 << 0 << 0 << 0 << QString();
    QTest::newRow("QZ7731: resistance inputs only") << 1 << 3 << 3 << 0 << QString();
}

void TestCalReader::sensorsWithoutOhmsRefusedAtStart()
{
    QFETCH(int, model);
    QFETCH(int, sensorA);
    QFETCH(int, sensorB);
    QFETCH(int, referenceIndex);
    QFETCH(QString, words);
    CalibrationBench b;
    b.host.state.ModelIndex = model;
    b.host.state.SensorA = sensorA;
    b.host.state.SensorB = sensorB;
    b.window->findChild<QComboBox*>(QStringLiteral("referenceChannel"))->setCurrentIndex(referenceIndex);
    b.window->bStartClick();
    if (words.isEmpty()) {
        QVERIFY(b.window->isRunning());
        QVERIFY(b.serve(1));
        return;
    }
    QVERIFY(!b.window->isRunning());
    QCOMPARE(b.dialogs.boxes.size(), 1);
    QVERIFY2(b.dialogs.boxes[0].text.contains(words), qPrintable(b.dialogs.boxes[0].text));
    QVERIFY(b.host.events.isEmpty());
}

void TestCalReader::guidanceWords_data()
{
    QTest::addColumn<CalGuide::State>("state");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("green");
    CalGuide::State s;
    s.running = true;
    s.hasPoint = true;
    s.setPoint = 200;
    s.referenceCelsius = 100.003;
    s.windowSeconds = 300;
    s.lastRecorded = std::nan("");
    QTest::newRow("bath elsewhere")
        << s << "Set the bath to 200 °C: the reference reads 100.003 °C" << false;
    s.stable = true; // steady, but at another temperature
    QTest::newRow("steady elsewhere")
        << s << "Set the bath to 200 °C: the reference reads 100.003 °C" << false;
    s.stable = false;
    s.setPoint = 100;
    s.reference = {30, 0.0031, 0.004, true};
    s.probe = {30, 0.0012, -0.012, true};
    s.windowSpan = 48;
    QTest::newRow("settling, window not full")
        << s
        << "Waiting for stability: 48 s of 300 s read, sd 3.1 of 10 mK, drift 12.0 of 10 mK/min"
        << false;
    s.windowFull = true;
    QTest::newRow("settling") << s
                              << "Waiting for stability: sd 3.1 of 10 mK, drift 12.0 of 10 mK/min"
                              << false;
    s.stable = true;
    s.stableSeconds = 75;
    QTest::newRow("stable near") << s << "Stable for 1 min 15 s at 100 °C: press Record point"
                                 << true;
    s.paused = true;
    QTest::newRow("paused") << s << "Paused" << false;
    s.paused = false;
    s.recording = true;
    s.recordedPairs = 3;
    QTest::newRow("recording") << s << "Recording 4 of 10" << true;
    s.recording = false;
    s.stable = false;
    s.lastRecorded = 100;
    s.setPoint = 200;
    s.referenceCelsius = 100.01;
    QTest::newRow("next point")
        << s
        << "Point 100 °C recorded; next 200 °C. Set the bath to 200 °C: the reference reads "
           "100.010 °C"
        << false;
    s.lastMarked = true;
    QTest::newRow("next point after a marked one")
        << s
        << "Point 100 °C recorded but marked; next 200 °C. Set the bath to 200 °C: the reference "
           "reads 100.010 °C"
        << false;
    s.lastMarked = false;
    s.allRecorded = true;
    QTest::newRow("all recorded") << s
                                  << "Point 100 °C recorded; every point is recorded: press Fit."
                                  << false;
    CalGuide::State first;
    first.running = true;
    first.hasPoint = true;
    first.referenceCelsius = std::nan("");
    first.lastRecorded = std::nan("");
    QTest::newRow("no reading yet") << first << "Waiting for the first readings of 0 °C." << false;
    first.hasPoint = false;
    QTest::newRow("no point") << first << "Choose the point to record in the table." << false;
    QTest::newRow("not running") << CalGuide::State() << "Not running" << false;
}

void TestCalReader::guidanceWords()
{
    QFETCH(CalGuide::State, state);
    QFETCH(QString, words);
    QFETCH(bool, green);
    QCOMPARE(CalGuide::text(state), words);
    QCOMPARE(CalGuide::readyToRecord(state), green);
}

// With the current point at 200 °C and a steady bath at 100 °C the lamp is not
// green and the window asks for the bath's set point; at the point it is green.
void TestCalReader::lampGreenOnlyNearTheSetPoint()
{
    CalibrationBench b(QStringLiteral("100;200"));
    b.bath = 100;
    b.noiseCelsius = 0;
    auto* table = b.window->findChild<QTableWidget*>();
    table->setCurrentCell(1, 0);
    b.window->bStartClick();
    QVERIFY(b.serve(6));
    QVERIFY(b.window->isStable());
    QVERIFY(!b.window->isNearSetPoint());
    QCOMPARE(lamp(b)->accessibleDescription(), QStringLiteral("not ready to record"));
    QVERIFY(!lamp(b)->styleSheet().contains(QStringLiteral("#20a020")));
    QVERIFY2(guidance(b).startsWith(
                 QStringLiteral("Set the bath to 200 °C: the reference reads 100.00")),
             qPrintable(guidance(b)));

    table->setCurrentCell(0, 0);
    QVERIFY(b.serve(5));
    QVERIFY(b.window->isStable() && b.window->isNearSetPoint());
    QCOMPARE(lamp(b)->accessibleDescription(), QStringLiteral("stable near the set point"));
    QVERIFY(lamp(b)->styleSheet().contains(QStringLiteral("#20a020")));
    QVERIFY2(guidance(b).startsWith(QStringLiteral("Stable for ")), qPrintable(guidance(b)));

    // Recorded when stable: on to the next point, which the bath has not reached.
    b.window->findChild<QCheckBox*>()->setChecked(true);
    QVERIFY(b.serve(1));
    QCOMPARE(guidance(b), QStringLiteral("Recording 1 of 3"));
    QVERIFY(b.serve(3));
    QVERIFY(b.window->points()[0].recorded);
    QVERIFY2(guidance(b).startsWith(QStringLiteral(
                 "Point 100 °C recorded; next 200 °C. Set the bath to 200 °C: the reference reads "
                 "100.000 °C")),
             qPrintable(guidance(b)));
    QVERIFY(!lamp(b)->styleSheet().contains(QStringLiteral("#20a020")));
}

void TestCalReader::closingDuringARunAsks()
{
    CalibrationBench b;
    b.host.state.Units = 1; // C
    b.window->show();
    b.window->bStartClick();
    QVERIFY(b.serve(1));
    b.dialogs.confirmAnswer = false;
    b.window->close();
    QVERIFY(b.window->isVisible());
    QVERIFY(b.window->isRunning());
    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes[0].kind, QStringLiteral("confirm"));
    QVERIFY(b.serve(1));
    b.dialogs.confirmAnswer = true;
    b.window->close();
    QVERIFY(!b.window->isVisible());
    QVERIFY(!b.window->isRunning());
    QCOMPARE(b.host.events.mid(b.host.events.size() - 3), QStringList({"UN C", "IN A", "SU"}));
}

// Its whole frame within the room its screen has, however small the screen;
// the parts scroll where they do not fit.
void TestCalReader::opensInsideItsScreen()
{
    CalibrationBench b;
    b.window->move(5000, 5000);
    b.window->showAndRaise();
    QVERIFY(QTest::qWaitForWindowExposed(b.window.get()));
    const QRect room = b.window->screen()->availableGeometry();
    QVERIFY2(room.contains(b.window->frameGeometry()),
             qPrintable(QStringLiteral("room %1x%2, window %3x%4 at %5,%6")
                            .arg(room.width())
                            .arg(room.height())
                            .arg(b.window->frameGeometry().width())
                            .arg(b.window->frameGeometry().height())
                            .arg(b.window->frameGeometry().x())
                            .arg(b.window->frameGeometry().y())));
}

QTEST_MAIN(TestCalReader)
#include "tst_calreader.moc"
