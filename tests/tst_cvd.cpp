// Calibration maths: the platinum curve against the published Pt100 table, its
// inverse over the whole range, the fit of a probe's coefficients for every
// number of points (and its refusals), residuals, and the settling figures.
#include "CvdCurve.h"
#include "Stability.h"

#include <QtTest>

#include <cmath>
#include <cstring>

using Cvd::Coefficients;
using Cvd::Point;

namespace {

// A probe that is not nominal, as the simulated instrument's channel B.
const Coefficients kProbe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};

std::vector<Point> pointsOf(const Coefficients& k, const QVector<double>& temperatures)
{
    std::vector<Point> points;
    for (double t : temperatures)
        points.push_back({t, Cvd::resistance(k, t)});
    return points;
}

} // namespace

class TestCvd : public QObject {
    Q_OBJECT
private slots:
    void publishedTable_data();
    void publishedTable();
    void inverseOverTheRange();
    void inverseRefusesWhatNoProbeReads();
    void fitRecoversTheProbe_data();
    void fitRecoversTheProbe();
    void fitRefuses_data();
    void fitRefuses();
    void fitIsLeastSquaresInTemperature();
    void fitSaysWhatItUsed_data();
    void fitSaysWhatItUsed();
    void threePointsAsADirectSolve();
    void residualsAndSummary();
    void stability();
};

void TestCvd::publishedTable_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<double>("ohms");
    QTest::newRow("-200") << -200.0 << 18.5201;
    QTest::newRow("-100") << -100.0 << 60.2558;
    QTest::newRow("-40") << -40.0 << 84.2707;
    QTest::newRow("0") << 0.0 << 100.0;
    QTest::newRow("100") << 100.0 << 138.5055;
    QTest::newRow("200") << 200.0 << 175.8560;
    QTest::newRow("500") << 500.0 << 280.9775;
    QTest::newRow("850") << 850.0 << 390.4811;
}

// The table gives four decimals; its temperatures come back within what that
// rounding allows (0.05 milliohm is about 0.13 mK at the steepest).
void TestCvd::publishedTable()
{
    QFETCH(double, celsius);
    QFETCH(double, ohms);
    const Coefficients k = Cvd::nominal();
    QVERIFY2(std::fabs(Cvd::resistance(k, celsius) - ohms) <= 0.00005,
             qPrintable(QString::number(Cvd::resistance(k, celsius), 'f', 6)));
    QVERIFY(std::fabs(Cvd::temperature(k, ohms) - celsius) <= 0.00015);
}

void TestCvd::inverseOverTheRange()
{
    for (const Coefficients& k : {Cvd::nominal(), kProbe}) {
        double worst = 0.0;
        for (double t = -200.0; t <= 850.0; t += 0.37) {
            const double back = Cvd::temperature(k, Cvd::resistance(k, t));
            worst = std::max(worst, std::fabs(back - t));
        }
        QVERIFY2(worst < 1e-6, qPrintable(QString::number(worst))); // far inside 0.1 mK
    }
    // Just either side of 0 C, where the C term starts.
    for (double t : {-1e-3, -1e-6, 0.0, 1e-6})
        QVERIFY(std::fabs(Cvd::temperature(kProbe, Cvd::resistance(kProbe, t)) - t) < 1e-9);
}

void TestCvd::inverseRefusesWhatNoProbeReads()
{
    const Coefficients k = Cvd::nominal();
    QVERIFY(std::isnan(Cvd::temperature(k, 0.0)));
    QVERIFY(std::isnan(Cvd::temperature(k, -5.0)));
    QVERIFY(std::isnan(Cvd::temperature(k, std::nan(""))));
    QVERIFY(std::isnan(Cvd::temperature(k, HUGE_VAL)));
    // Beyond where the quadratic turns over, no temperature gives the ohms.
    QVERIFY(std::isnan(Cvd::temperature(k, 800.0)));
}

void TestCvd::fitRecoversTheProbe_data()
{
    QTest::addColumn<QVector<double>>("temperatures");
    QTest::addColumn<int>("fitted"); // 1 R0, 2 and A, 3 and B, 4 and C
    QTest::newRow("one point") << QVector<double>{0.0} << 1;
    QTest::newRow("two points") << QVector<double>{0.0, 100.0} << 2;
    QTest::newRow("three points") << QVector<double>{0.0, 100.0, 200.0} << 3;
    QTest::newRow("five at or above 0") << QVector<double>{0.0, 50.0, 100.0, 200.0, 420.0} << 3;
    QTest::newRow("ice point read low") << QVector<double>{-0.002, 100.0, 200.0, 420.0} << 3;
    QTest::newRow("three with one below 0") << QVector<double>{-50.0, 100.0, 200.0} << 2;
    QTest::newRow("four with one below 0") << QVector<double>{-80.0, 0.0, 100.0, 200.0} << 4;
    QTest::newRow("six from -196") << QVector<double>{-196.0, -80.0, -40.0, 0.0, 100.0, 231.9} << 4;
}

// Exact points of a probe: the coefficients the points determine are the
// probe's, the others nominal, and the residuals of points used are nil.
void TestCvd::fitRecoversTheProbe()
{
    QFETCH(QVector<double>, temperatures);
    QFETCH(int, fitted);
    // A probe that differs from nominal only in what this many points can find.
    Coefficients probe = Cvd::nominal();
    probe.r0 = kProbe.r0;
    if (fitted >= 2)
        probe.a = kProbe.a;
    if (fitted >= 3)
        probe.b = kProbe.b;
    if (fitted >= 4)
        probe.c = kProbe.c;
    const Cvd::Fit fit = Cvd::fit(pointsOf(probe, temperatures));
    QVERIFY2(fit.ok, fit.error.c_str());
    QCOMPARE(fit.fittedA, fitted >= 2);
    QCOMPARE(fit.fittedB, fitted >= 3);
    QCOMPARE(fit.fittedC, fitted >= 4);
    const Coefficients& k = fit.coefficients;
    QVERIFY(std::fabs(k.r0 - probe.r0) < 1e-9);
    QVERIFY(std::fabs(k.a / probe.a - 1.0) < 1e-9);
    QVERIFY(std::fabs(k.b / probe.b - 1.0) < 1e-6);
    QVERIFY(std::fabs(k.c / probe.c - 1.0) < 1e-4);
    for (double t = -200.0; t <= 850.0; t += 10.0)
        QVERIFY(std::fabs(Cvd::resistance(k, t) - Cvd::resistance(probe, t)) < 1e-6);
}

void TestCvd::fitRefuses_data()
{
    QTest::addColumn<QVector<double>>("temperatures");
    QTest::addColumn<QVector<double>>("ohms"); // empty: the probe's own
    QTest::newRow("no points") << QVector<double>{} << QVector<double>{};
    QTest::newRow("only below 0, too few")
        << QVector<double>{-100.0, -50.0, -20.0} << QVector<double>{};
    QTest::newRow("zero ohms") << QVector<double>{0.0, 100.0, 200.0}
                               << QVector<double>{100.0, 0.0, 175.0};
    QTest::newRow("not a number") << QVector<double>{0.0, 100.0, 200.0}
                                  << QVector<double>{100.0, std::nan(""), 175.0};
}

void TestCvd::fitRefuses()
{
    QFETCH(QVector<double>, temperatures);
    QFETCH(QVector<double>, ohms);
    std::vector<Point> points = pointsOf(kProbe, temperatures);
    for (int i = 0; i < ohms.size(); ++i)
        points[i].ohms = ohms[i];
    const Cvd::Fit fit = Cvd::fit(points);
    QVERIFY(!fit.ok);
    QVERIFY(!fit.error.empty());
    QVERIFY(!fit.fittedA && !fit.fittedB && !fit.fittedC);
}

// Points with known errors: no nearby curve has smaller residuals in
// temperature than the fitted one (the probe's own curve included).
void TestCvd::fitIsLeastSquaresInTemperature()
{
    std::vector<Point> points = pointsOf(kProbe, {0.0, 100.0, 200.0, 300.0, 420.0, 660.0});
    const double errorsMk[] = {+3.0, -2.0, +1.0, -4.0, +2.0, -1.0};
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].celsius -= errorsMk[i] / 1000.0;
    const Cvd::Fit fit = Cvd::fit(points);
    QVERIFY2(fit.ok, fit.error.c_str());
    const double best = Cvd::summarise(Cvd::residualsMk(fit.coefficients, points)).rmsMk;
    QVERIFY(best > 1.0);
    QVERIFY(best < Cvd::summarise(Cvd::residualsMk(kProbe, points)).rmsMk);
    // Steps of about a millikelvin in each coefficient, either way.
    const double steps[3] = {4e-4, 4e-9, 1e-11};
    for (int which = 0; which < 3; ++which) {
        for (int sign : {-1, 1}) {
            Coefficients k = fit.coefficients;
            double* c[3] = {&k.r0, &k.a, &k.b};
            *c[which] += sign * steps[which];
            const double rms = Cvd::summarise(Cvd::residualsMk(k, points)).rmsMk;
            QVERIFY2(rms > best * 0.999, qPrintable(QStringLiteral("%1 %2").arg(which).arg(rms)));
        }
    }
}

void TestCvd::fitSaysWhatItUsed_data()
{
    QTest::addColumn<QVector<double>>("temperatures");
    QTest::addColumn<QVector<bool>>("used");
    QTest::addColumn<int>("dof");
    QTest::addColumn<double>("coldest");
    QTest::addColumn<double>("warmest");
    QTest::newRow("three: none to spare") << QVector<double>{100.0, 0.0, 200.0}
                                          << QVector<bool>{true, true, true} << 0 << 0.0 << 200.0;
    QTest::newRow("five at or above 0")
        << QVector<double>{0.0, 50.0, 100.0, 200.0, 420.0}
        << QVector<bool>{true, true, true, true, true} << 2 << 0.0 << 420.0;
    // C cannot be fitted from three points: the point below 0 C is left out.
    QTest::newRow("-40, 0, 100") << QVector<double>{-40.0, 0.0, 100.0}
                                 << QVector<bool>{false, true, true} << 0 << 0.0 << 100.0;
    QTest::newRow("four with C") << QVector<double>{-80.0, 0.0, 100.0, 200.0}
                                 << QVector<bool>{true, true, true, true} << 0 << -80.0 << 200.0;
    // A set point run twice (a few mK apart) is one temperature: a degree of
    // freedom, no coefficient more. One temperature gives R0 only.
    QTest::newRow("0, 50, 0 again: R0 and A")
        << QVector<double>{0.0, 50.0, 0.0012} << QVector<bool>{true, true, true} << 1 << 0.0
        << 50.0;
    QTest::newRow("two at one temperature: R0")
        << QVector<double>{50.0, 50.0} << QVector<bool>{true, true} << 1 << 50.0 << 50.0;
    QTest::newRow("three at one temperature: R0")
        << QVector<double>{100.0, 100.0, 100.0} << QVector<bool>{true, true, true} << 2 << 100.0
        << 100.0;
    QTest::newRow("four, three alike: R0 from those at 100")
        << QVector<double>{-40.0, 100.0, 100.0, 100.0} << QVector<bool>{false, true, true, true}
        << 2 << 100.0 << 100.0;
    QTest::newRow("ice point twice") << QVector<double>{0.0, 100.0, 200.0, 0.002}
                                     << QVector<bool>{true, true, true, true} << 1 << 0.0 << 200.0;
    // Three temperatures: C is not fitted, the point below 0 C (run twice) is
    // left out.
    QTest::newRow("-80 twice, 0, 100")
        << QVector<double>{-80.0, 0.0, 100.0, -79.999} << QVector<bool>{false, true, true, false}
        << 0 << 0.0 << 100.0;
    QTest::newRow("six from -196")
        << QVector<double>{-196.0, -80.0, -40.0, 0.0, 100.0, 231.9}
        << QVector<bool>{true, true, true, true, true, true} << 2 << -196.0 << 231.9;
}

void TestCvd::fitSaysWhatItUsed()
{
    QFETCH(QVector<double>, temperatures);
    QFETCH(QVector<bool>, used);
    QFETCH(int, dof);
    QFETCH(double, coldest);
    QFETCH(double, warmest);
    const Cvd::Fit fit = Cvd::fit(pointsOf(kProbe, temperatures));
    QVERIFY2(fit.ok, fit.error.c_str());
    QCOMPARE(QVector<bool>(fit.used.begin(), fit.used.end()), used);
    // Near the probe's own R0 whatever else was fitted: within 2 mOhm when A
    // is fitted (the probe's B and C are near the nominal ones the fit keeps),
    // within 20 mOhm from points at 100 C alone through the nominal A.
    const double r0Limit = fit.fittedA ? 0.002 : 0.02;
    QVERIFY2(std::fabs(fit.coefficients.r0 - kProbe.r0) < r0Limit,
             qPrintable(QString::number(fit.coefficients.r0, 'f', 6)));
    QCOMPARE(fit.degreesOfFreedom, dof);
    QCOMPARE(fit.coldest, coldest);
    QCOMPARE(fit.warmest, warmest);
}

// Three points at or above 0 C determine R0, A and B exactly: the fit must
// agree with Cramer's rule on R = R0 + (R0 A) t + (R0 B) t^2.
void TestCvd::threePointsAsADirectSolve()
{
    const double t[3] = {0.01, 156.5985, 419.527};
    const double r[3] = {100.0473, 160.9081, 253.1179};
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = 1.0;
        m[i][1] = t[i];
        m[i][2] = t[i] * t[i];
    }
    const double d = det(m);
    double x[3];
    for (int c = 0; c < 3; ++c) {
        double mc[3][3];
        std::memcpy(mc, m, sizeof m);
        for (int i = 0; i < 3; ++i)
            mc[i][c] = r[i];
        x[c] = det(mc) / d;
    }
    const Cvd::Fit fit = Cvd::fit({{t[0], r[0]}, {t[1], r[1]}, {t[2], r[2]}});
    QVERIFY2(fit.ok, fit.error.c_str());
    QCOMPARE(fit.degreesOfFreedom, 0);
    QVERIFY(std::fabs(fit.coefficients.r0 / x[0] - 1) < 1e-12);
    QVERIFY(std::fabs(fit.coefficients.a / (x[1] / x[0]) - 1) < 1e-10);
    QVERIFY(std::fabs(fit.coefficients.b / (x[2] / x[0]) - 1) < 1e-8);
}

void TestCvd::residualsAndSummary()
{
    // A point whose reference reads 2 mK below the curve's temperature: +2 mK.
    const std::vector<Point> points{{100.0 - 0.002, Cvd::resistance(kProbe, 100.0)},
                                    {0.0 + 0.005, Cvd::resistance(kProbe, 0.0)},
                                    {-50.0, Cvd::resistance(kProbe, -50.0)}};
    const std::vector<double> r = Cvd::residualsMk(kProbe, points);
    QCOMPARE(r.size(), std::size_t(3));
    QVERIFY(std::fabs(r[0] - 2.0) < 1e-6);
    QVERIFY(std::fabs(r[1] + 5.0) < 1e-6);
    QVERIFY(std::fabs(r[2]) < 1e-6);
    const Cvd::ResidualSummary s = Cvd::summarise(r);
    QVERIFY(std::fabs(s.rmsMk - std::sqrt((4.0 + 25.0) / 3.0)) < 1e-6);
    QVERIFY(std::fabs(s.maxMk + 5.0) < 1e-6); // the largest magnitude keeps its sign
    QCOMPARE(Cvd::summarise({}).rmsMk, 0.0);
}

void TestCvd::stability()
{
    // A ramp of 1 mK a second read every 2 s, as ohms near 138 (precision).
    Cvd::StabilityWindow window(60.0);
    QVERIFY(!window.figures().valid);
    for (int i = 0; i <= 100; ++i)
        window.add(2.0 * i, 138.5 + 0.001 * 2.0 * i);
    // Only the last 60 s stay: 31 values.
    QCOMPARE(window.figures().count, 31);
    QVERIFY(window.full());
    QVERIFY(std::fabs(window.figures().driftPerMinute - 0.060) < 1e-9);
    // The sample standard deviation of an even ramp: step sqrt(n (n + 1) / 12).
    QVERIFY(std::fabs(window.figures().stdDev - 0.002 * std::sqrt(31.0 * 32.0 / 12.0)) < 1e-9);

    // Alternating +-e about a level: no drift, deviation e sqrt(n / (n - 1)).
    window.clear();
    window.setWindow(10.0);
    for (int i = 0; i < 6; ++i)
        window.add(1000.0 + 2.0 * i, 25.0 + ((i % 2) ? 0.004 : -0.004));
    const Cvd::StabilityFigures f = window.figures();
    QVERIFY(f.valid);
    QVERIFY(window.full());
    QVERIFY(std::fabs(f.stdDev - 0.004 * std::sqrt(6.0 / 5.0)) < 1e-12);
    QVERIFY(std::fabs(f.driftPerMinute) < 0.004 * 60.0 / 10.0);

    // Just started: not yet a whole window, and one value gives no figures.
    window.clear();
    window.add(0.0, 1.0);
    QVERIFY(!window.figures().valid && !window.full());
    window.add(2.0, 1.0);
    QVERIFY(window.figures().valid && !window.full());
}

QTEST_APPLESS_MAIN(TestCvd)
#include "tst_cvd.moc"
