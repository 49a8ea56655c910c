// The simulated bath: its plan, the lag behind its set point, and what the two
// probes in it read in ohms and in temperature units, with and without the
// instrument's coefficients for the channel, a standard thermometer as the
// reference.
#include "CvdCurve.h"
#include "Its90.h"
#include "PtySimulator.h"
#include "SimBath.h"
#include "SimInstrument.h"

#include <QtTest>

#include <cmath>

namespace {

const Cvd::Coefficients kProbe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};
// A standard thermometer's certificate: water to zinc.
const Its90::Thermometer kSprt{25.5, {Its90::SubRange::WaterToZinc, -1.2e-4, -2.1e-5}};

double measure(SimInstrument& sim)
{
    const QByteArray reply = sim.respond("ME");
    const QList<QByteArray> fields = reply.trimmed().split(',');
    if (fields.size() != 2 || fields[0] != "0")
        return std::nan("");
    return fields[1].toDouble();
}

void send(SimInstrument& sim, const QByteArray& line)
{
    QCOMPARE(sim.respond(line), QByteArray("0\r"));
}

} // namespace

class TestSimBath : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void lagBehindTheSetPoint();
    void probesRead_data();
    void probesRead();
    void noiseAboutOneMillikelvin();
    void optionsAndFastClock();
};

void TestSimBath::plan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("steps");
    QTest::newRow("three") << "0@0,100@120,200@240" << true << 3;
    QTest::newRow("blanks, negative C") << " -40@0 , 0@300 " << true << 2;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("no @") << "0,100@120" << false << 0;
    QTest::newRow("not a number") << "0@0,hot@120" << false << 0;
    QTest::newRow("negative time") << "0@-5" << false << 0;
}

void TestSimBath::plan()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, steps);
    SimBath::Plan plan{{1.0, 2.0}};
    QCOMPARE(SimBath::parsePlan(text, &plan), ok);
    QCOMPARE(plan.size(), ok ? steps : 1); // a refused plan leaves it as it was
}

void TestSimBath::lagBehindTheSetPoint()
{
    // Starts at its first set point, steps at 100 s and 400 s (given out of order).
    SimBath bath(60.0, {{400.0, 50.0}, {0.0, 0.0}, {100.0, 100.0}});
    QCOMPARE(bath.temperature(0.0), 0.0);
    QCOMPARE(bath.temperature(99.0), 0.0);
    QVERIFY(std::fabs(bath.temperature(160.0) - 100.0 * (1 - std::exp(-1.0))) < 1e-9);
    const double at400 = 100.0 * (1 - std::exp(-5.0));
    QVERIFY(std::fabs(bath.temperature(400.0) - at400) < 1e-9);
    QVERIFY(std::fabs(bath.temperature(460.0) - (50.0 + (at400 - 50.0) * std::exp(-1.0))) < 1e-9);
    QCOMPARE(bath.setPoint(401.0), 50.0);
    // A set point told at 200 s holds until the plan's next step.
    bath.setSetPoint(200.0, -20.0);
    QCOMPARE(bath.setPoint(300.0), -20.0);
    QCOMPARE(bath.setPoint(400.0), 50.0);
    QVERIFY(bath.temperature(399.0) < 20.0);
    // One told in place of the plan's later steps holds from then on.
    SimBath taken = bath;
    taken.setSetPoint(250.0, 70.0, SimBath::LaterSteps::Drop);
    QCOMPARE(taken.setPoint(240.0), -20.0);
    QCOMPARE(taken.setPoint(1000.0), 70.0);
    QCOMPARE(taken.temperature(249.0), bath.temperature(249.0));
    // No plan: 20 C.
    QCOMPARE(SimBath().temperature(1000.0), 20.0);
    // A steady rise on top: 10 mK a minute from 60 s, 20 mK a minute from 120 s,
    // none from 180 s (what it added stays).
    SimBath ramp;
    ramp.setRamp(60.0, 0.010);
    QCOMPARE(ramp.temperature(60.0), 20.0);
    QVERIFY(std::fabs(ramp.temperature(90.0) - 20.005) < 1e-12);
    ramp.setRamp(120.0, 0.020);
    QVERIFY(std::fabs(ramp.temperature(150.0) - 20.020) < 1e-12);
    ramp.setRamp(180.0, 0.0);
    QVERIFY(std::fabs(ramp.temperature(1000.0) - 20.030) < 1e-12);
}

void TestSimBath::probesRead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("mode"); // coefficient mode
    QTest::addColumn<bool>("probeCoefficients");
    QTest::addColumn<bool>("sprt"); // channel A a standard thermometer (kSprt)
    QTest::addColumn<double>("expected");
    const double bath = 150.0;
    const double probeOhms = Cvd::resistance(kProbe, bath);
    const double probeNominal = Cvd::temperature(Cvd::nominal(), probeOhms);
    QTest::newRow("A ohms") << QByteArray("A") << QByteArray("OH") << QByteArray("AB") << true
                            << false << Cvd::resistance(Cvd::nominal(), bath);
    QTest::newRow("B ohms, whatever the mode")
        << QByteArray("B") << QByteArray("OH") << QByteArray("B") << true << false << probeOhms;
    QTest::newRow("B C, mode off")
        << QByteArray("B") << QByteArray("C") << QByteArray("OFF") << true << false << probeNominal;
    QTest::newRow("B C, mode A") << QByteArray("B") << QByteArray("C") << QByteArray("A") << true
                                 << false << probeNominal;
    QTest::newRow("B C, mode B") << QByteArray("B") << QByteArray("C") << QByteArray("B") << true
                                 << false << bath;
    QTest::newRow("B K, mode AB") << QByteArray("B") << QByteArray("K") << QByteArray("AB") << true
                                  << false << bath + 273.15;
    QTest::newRow("B F, mode B") << QByteArray("B") << QByteArray("F") << QByteArray("B") << true
                                 << false << bath * 1.8 + 32;
    QTest::newRow("A C, mode AB, the probe's coefficients")
        << QByteArray("A") << QByteArray("C") << QByteArray("AB") << true << false
        << Cvd::temperature(kProbe, Cvd::resistance(Cvd::nominal(), bath));
    QTest::newRow("A C, mode B") << QByteArray("A") << QByteArray("C") << QByteArray("B") << true
                                 << false << bath;
    QTest::newRow("B C, mode B, nominal stored")
        << QByteArray("B") << QByteArray("C") << QByteArray("B") << false << false << probeNominal;
    // The standard thermometer's ohms at 150 C: 25.5 W, W - a8 (W - 1) - b8 (W - 1)^2 =
    // Wr(150 C) = 1.5846950881, worked out apart from the code.
    const double sprtOhms = Its90::resistanceAt(kSprt, bath);
    QVERIFY(std::fabs(sprtOhms - 40.4077528) < 1e-6);
    QTest::newRow("A ohms, a standard thermometer")
        << QByteArray("A") << QByteArray("OH") << QByteArray("AB") << true << true << sprtOhms;
    QTest::newRow("B ohms beside a standard thermometer")
        << QByteArray("B") << QByteArray("OH") << QByteArray("AB") << true << true << probeOhms;
}

void TestSimBath::probesRead()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, units);
    QFETCH(QByteArray, mode);
    QFETCH(bool, probeCoefficients);
    QFETCH(bool, sprt);
    QFETCH(double, expected);
    SimInstrument sim;
    double now = 0.0;
    sim.setTimeSource([&now] { return now; });
    sim.setBath(SimBath(10.0, {{0.0, 150.0}}), kProbe, 0.0);
    if (sprt)
        sim.setReferenceThermometer(kSprt);
    if (probeCoefficients) {
        // As the panel uploads them: the text each "X!" and the like announce.
        for (const auto& pair : {std::pair<QByteArray, double>{"X!", kProbe.a},
                                 {"Y!", kProbe.b},
                                 {"Z!", kProbe.c},
                                 {"R!", kProbe.r0}}) {
            send(sim, pair.first);
            send(sim, QByteArray::number(pair.second, 'E', 6));
        }
    }
    send(sim, "HR");
    send(sim, "IN " + input);
    send(sim, "UN " + units);
    send(sim, "CM " + mode);
    const double tolerance = units == "OH" ? 0.00006 : 0.0006; // the reply's last decimal
    const double value = measure(sim);
    QVERIFY2(
        std::fabs(value - expected) <= tolerance,
        qPrintable(QStringLiteral("%1, not %2").arg(value, 0, 'f', 5).arg(expected, 0, 'f', 5)));
}

void TestSimBath::noiseAboutOneMillikelvin()
{
    SimInstrument sim;
    sim.setTimeSource([] { return 0.0; });
    sim.setBath(SimBath(), kProbe);
    send(sim, "HR");
    send(sim, "UN OH");
    const double slope = Cvd::slope(Cvd::nominal(), 20.0);
    const int n = 2000;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double mk = (measure(sim) - Cvd::resistance(Cvd::nominal(), 20.0)) / slope * 1000;
        sum += mk;
        squares += mk * mk;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(squares / n - mean * mean);
    QVERIFY2(std::fabs(mean) < 0.15 && sd > 0.8 && sd < 1.2,
             qPrintable(QStringLiteral("mean %1 sd %2 mK").arg(mean).arg(sd)));
}

void TestSimBath::optionsAndFastClock()
{
    PtySimulator::Options options;
    options.bath = true;
    options.bathTauSeconds = 2.0;
    options.bathPlan = {{0.0, 0.0}, {1.0, 100.0}};
    options.clockRate = 50.0; // 1 s on the wall is 50 s of the bath's
    options.referenceIts90 = kSprt;
    PtySimulator simulator(options);
    QVERIFY(simulator.snapshot().hasBath());
    QCOMPARE(simulator.snapshot().referenceThermometer()->rtpw, kSprt.rtpw);
    QTRY_VERIFY_WITH_TIMEOUT(simulator.snapshot().temperature(1) > 99.99, 3000);
    simulator.setBathSetPoint(-30.0);
    QTRY_VERIFY_WITH_TIMEOUT(simulator.snapshot().temperature(0) < -29.99, 3000);
    QVERIFY(!PtySimulator().snapshot().hasBath());
}

QTEST_GUILESS_MAIN(TestSimBath)
#include "tst_sim_bath.moc"
