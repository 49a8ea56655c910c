// Uncertainty maths: a point's budget against a worked example by hand,
// Welch-Satterthwaite and the coverage factor from Student's t against hand
// values and the published table, the refusals of unusable inputs, the
// fitted curve's uncertainty against a Monte Carlo of the fit on noisy points,
// and a curve with no degrees of freedom left.
#include "CvdCurve.h"
#include "Uncertainty.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

using Uncertainty::Coverage;
using Uncertainty::PointInputs;

namespace {

constexpr double kMk = 1e-3;
const double kInfinity = std::numeric_limits<double>::infinity();

// A Pt100 at 100 C: dt/dR = 1 / (R0 (A + 2 B t)) = 2.6365746 K/ohm.
double pt100KPerOhmAt100()
{
    return 1.0 / Cvd::slope(Cvd::nominal(), 100.0);
}

// A probe a little off the nominal curve, as a real one is.
Cvd::Coefficients probe()
{
    Cvd::Coefficients k;
    k.r0 = 100.02;
    k.a = 3.9090e-3;
    k.b = -5.80e-7;
    k.c = -4.30e-12;
    return k;
}

// Coefficients of the size a standard thermometer's certificate gives.
Its90::Deviation standardThermometer(Its90::SubRange subRange)
{
    switch (subRange) {
    case Its90::SubRange::ArgonToWater:
        return {subRange, -1.7e-4, -3.9e-5, 0.0, 0.0};
    case Its90::SubRange::WaterToSilver:
        return {subRange, -2.2e-4, 6.0e-5, -2.0e-5, 2.0e-5};
    default:
        return {subRange, -1.9e-4, 1.1e-5, 0.0, 0.0};
    }
}

} // namespace

Q_DECLARE_METATYPE(Its90::SubRange)

class TestBudget : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void typeADominatesWithFewPairs();
    void studentTTable_data();
    void studentTTable();
    void refusesUnusableInputs_data();
    void refusesUnusableInputs();
    void curveAgainstMonteCarlo();
    void curveWithNoDegreesOfFreedom_data();
    void curveWithNoDegreesOfFreedom();
    void curveOverTheValidityRange();
    void its90CurveAgainstMonteCarlo_data();
    void its90CurveAgainstMonteCarlo();
    void its90CurveWithNoDegreesOfFreedom_data();
    void its90CurveWithNoDegreesOfFreedom();
};

// A point at 100 C, every component present. By hand (python3, math only):
//   Type A, reference   0.69 mK / sqrt 5                = 0.3086 mK (4 dof)
//   Type A, probe       0.0002 ohm * 2.63657 / sqrt 5   = 0.2358 mK (4 dof)
//   certificate         2.0 mK / 2                      = 1.0000 mK
//   drift               1.0 mK / sqrt 3                 = 0.5774 mK
//   bath stability      0.5 mK / sqrt 3                 = 0.2887 mK
//   bath uniformity     1.0 mK / sqrt 3                 = 0.5774 mK
//   resolution, probe   0.0001 ohm * 2.63657 / sqrt 12  = 0.0761 mK
//   resolution, ref.    0.0001 ohm * 9.9 / sqrt 12      = 0.2858 mK
//   self-heating        0.3 mK / sqrt 3                 = 0.1732 mK
//   reference function 0.1 mK                          = 0.1000 mK
//   fitted curve        0.4 mK                          = 0.4000 mK (3 dof)
//   combined u_c = 1.47929 mK; nu_eff = u_c^4 / sum(u_i^4 / nu_i) = 413.77;
//   U (k = 2) = 2.95858 mK.
void TestBudget::workedExample()
{
    PointInputs in;
    in.pairs = 5;
    in.referenceSdK = 0.69 * kMk;
    in.probeSdOhms = 0.0002;
    in.probeKPerOhm = pt100KPerOhmAt100();
    in.referenceKPerOhm = 9.9;
    in.certificateUK = 2.0 * kMk;
    in.certificateK = 2.0;
    in.driftK = 1.0 * kMk;
    in.bathStabilityK = 0.5 * kMk;
    in.bathUniformityK = 1.0 * kMk;
    in.resolutionStepOhms = 0.0001;
    in.selfHeatingK = 0.3 * kMk;
    in.referenceFunctionK = 0.1 * kMk;
    in.curveK = 0.4 * kMk;
    in.curveDegreesOfFreedom = 3;
    const Uncertainty::Budget b = Uncertainty::pointBudget(in);
    QVERIFY2(b.ok, b.error.c_str());

    const double handMk[] = {0.3086, 0.2358, 1.0000, 0.5774, 0.2887, 0.5774,
                             0.0761, 0.2858, 0.1732, 0.1000, 0.4000};
    QCOMPARE(b.components.size(), std::size(handMk));
    for (std::size_t i = 0; i < b.components.size(); ++i) {
        const Uncertainty::Component& c = b.components[i];
        QVERIFY2(std::fabs(c.contributionK / kMk - handMk[i]) < 0.0001, c.name.c_str());
        // Each row explains its own number.
        QVERIFY(std::fabs(std::fabs(c.sensitivity) * c.value / c.divisor - c.contributionK) <
                1e-15);
    }
    QCOMPARE(b.components[0].divisor, std::sqrt(5.0));
    QCOMPARE(b.components[0].degreesOfFreedom, 4.0);
    QCOMPARE(b.components[1].unit, std::string("ohm"));
    QCOMPARE(b.components[3].distribution, Uncertainty::Distribution::Rectangular);
    QCOMPARE(b.components[6].divisor, std::sqrt(12.0));
    QCOMPARE(b.components[2].degreesOfFreedom, kInfinity);
    QCOMPARE(b.components[10].degreesOfFreedom, 3.0);

    QVERIFY(std::fabs(b.combinedK / kMk - 1.47929) < 0.00001); // far inside 0.01 mK
    QVERIFY(std::fabs(b.expandedK / kMk - 2.95858) < 0.00001);
    QCOMPARE(b.coverageFactor, 2.0);
    QVERIFY(std::fabs(b.effectiveDegreesOfFreedom - 413.77) < 0.01);

    // Rows that are not given are not in the table.
    in.referenceKPerOhm = 0.0;
    in.referenceFunctionK = -1.0;
    in.curveK = -1.0;
    const Uncertainty::Budget fewer = Uncertainty::pointBudget(in);
    QVERIFY(fewer.ok);
    QCOMPARE(fewer.components.size(), std::size_t(8));
    for (const Uncertainty::Component& c : fewer.components)
        QVERIFY(c.name != "Resolution, reference" && c.name != "Fitted curve");
}

// The Type A of five pairs at 0.69 mK (0.3086 mK, 4 dof) beside a
// certificate of 0.5 mK at k = 2 (0.25 mK): u_c = 0.39714 mK and
// nu_eff = u_c^4 / (0.3086^4 / 4) = 10.97, so k = t(10, 95.45 %) = 2.28.
void TestBudget::typeADominatesWithFewPairs()
{
    PointInputs in;
    in.pairs = 5;
    in.referenceSdK = 0.69 * kMk;
    in.probeKPerOhm = pt100KPerOhmAt100();
    in.certificateUK = 0.5 * kMk;
    const Uncertainty::Budget b = Uncertainty::pointBudget(in, Coverage::StudentT);
    QVERIFY2(b.ok, b.error.c_str());
    QVERIFY(std::fabs(b.components[0].contributionK / kMk - 0.31) < 0.01);
    QVERIFY(std::fabs(b.combinedK / kMk - 0.39714) < 0.00001);
    QVERIFY2(std::fabs(b.effectiveDegreesOfFreedom - 10.9743) < 0.0001,
             qPrintable(QString::number(b.effectiveDegreesOfFreedom)));
    QVERIFY(std::fabs(b.coverageFactor - 2.28) < 0.005);
    QCOMPARE(b.expandedK, b.coverageFactor * b.combinedK);
    // Components with no contribution (the probe's sd is 0) do not count.
    QCOMPARE(Uncertainty::pointBudget(in).coverageFactor, 2.0);
}

// Student's t for 95.45 % as the published table of coverage factors gives it.
void TestBudget::studentTTable_data()
{
    QTest::addColumn<double>("dof");
    QTest::addColumn<double>("k");
    QTest::newRow("1") << 1.0 << 13.97;
    QTest::newRow("2") << 2.0 << 4.53;
    QTest::newRow("3") << 3.0 << 3.31;
    QTest::newRow("4") << 4.0 << 2.87;
    QTest::newRow("5") << 5.0 << 2.65;
    QTest::newRow("10") << 10.0 << 2.28;
    QTest::newRow("20") << 20.0 << 2.13;
    QTest::newRow("50") << 50.0 << 2.05;
    QTest::newRow("100") << 100.0 << 2.025;
    QTest::newRow("infinite") << kInfinity << 2.00;
}

void TestBudget::studentTTable()
{
    QFETCH(double, dof);
    QFETCH(double, k);
    const double t = Uncertainty::studentT(dof, Uncertainty::normalTwoSigmaProbability());
    QVERIFY2(std::fabs(t - k) <= 0.005, qPrintable(QString::number(t, 'f', 4)));
    if (std::isinf(dof))
        QVERIFY(std::fabs(t - 2.0) < 1e-9);
}

void TestBudget::refusesUnusableInputs_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("one pair") << 0 << 1.0;
    QTest::newRow("no probe sensitivity") << 1 << 0.0;
    QTest::newRow("probe sensitivity NaN") << 1 << std::nan("");
    QTest::newRow("certificate k zero") << 2 << 0.0;
    QTest::newRow("negative drift") << 3 << -1e-4;
    QTest::newRow("infinite sd") << 4 << kInfinity;
    QTest::newRow("curve without dof") << 5 << 0.0;
}

void TestBudget::refusesUnusableInputs()
{
    QFETCH(int, field);
    QFETCH(double, value);
    PointInputs in;
    in.pairs = 5;
    in.probeKPerOhm = 2.6;
    in.referenceSdK = 0.5 * kMk;
    QVERIFY(Uncertainty::pointBudget(in).ok);
    switch (field) {
    case 0:
        in.pairs = static_cast<int>(value);
        break;
    case 1:
        in.probeKPerOhm = value;
        break;
    case 2:
        in.certificateK = value;
        break;
    case 3:
        in.driftK = value;
        break;
    case 4:
        in.probeSdOhms = value;
        break;
    case 5:
        in.curveK = 0.1 * kMk;
        in.curveDegreesOfFreedom = value;
        break;
    }
    const Uncertainty::Budget b = Uncertainty::pointBudget(in);
    QVERIFY(!b.ok);
    QVERIFY(!b.error.empty());
    QVERIFY(b.components.empty());
}

// The covariance predicts how far the fitted curve moves when the points'
// reference temperatures are off by sigma: a Monte Carlo of the same fit on
// 3000 noisy sets of points (fixed seed) gives the same spread within 5 %,
// in the range and outside it, and the residual variance averages sigma^2.
void TestBudget::curveAgainstMonteCarlo()
{
    const Cvd::Coefficients truth = probe();
    const std::vector<double> temps{-80.0, -40.0, 0.01, 50.0, 100.0, 150.0, 200.0, 250.0};
    const std::vector<double> checks{-120.0, -60.0, 0.0, 125.0, 250.0, 300.0};
    const double sigma = 5 * kMk;

    std::vector<Cvd::Point> exact;
    for (double t : temps)
        exact.push_back({t, Cvd::resistance(truth, t)});
    const Cvd::Fit exactFit = Cvd::fit(exact);
    QVERIFY(exactFit.ok && exactFit.fittedC);
    Uncertainty::Curve predicted = Uncertainty::curve(exactFit, exact);
    QVERIFY2(predicted.ok, predicted.error.c_str());
    QCOMPARE(predicted.parameters, 4);
    QCOMPARE(predicted.degreesOfFreedom, 4);
    QVERIFY(predicted.scaledByResiduals);
    predicted.varianceK2 = sigma * sigma; // the spread the noise below has

    std::mt19937 random(20261213);
    std::normal_distribution<double> noise(0.0, sigma);
    const int trials = 3000;
    std::vector<double> sumSquares(checks.size(), 0.0);
    double varianceSum = 0.0;
    for (int n = 0; n < trials; ++n) {
        std::vector<Cvd::Point> points;
        for (double t : temps)
            points.push_back({t, Cvd::resistance(truth, t + noise(random))});
        const Cvd::Fit f = Cvd::fit(points);
        QVERIFY(f.ok);
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const double error =
                Cvd::temperature(f.coefficients, Cvd::resistance(truth, checks[i])) - checks[i];
            sumSquares[i] += error * error;
        }
        varianceSum += Uncertainty::curve(f, points).varianceK2;
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const double monteCarlo = std::sqrt(sumSquares[i] / trials);
        const double u = Uncertainty::curveStandardK(predicted, checks[i]);
        QVERIFY2(std::fabs(u / monteCarlo - 1.0) < 0.05,
                 qPrintable(QStringLiteral("%1 C: %2 mK predicted, %3 mK by Monte Carlo")
                                .arg(checks[i])
                                .arg(u / kMk)
                                .arg(monteCarlo / kMk)));
    }
    QVERIFY(std::fabs(varianceSum / trials / (sigma * sigma) - 1.0) < 0.05);
}

// With as many coefficients as points the residuals are nil by construction:
// the curve says so and is not scaled by them. Given the points' own
// uncertainty it passes through each point with exactly that uncertainty
// (the fit is then an exact solve); without it the uncertainty is unknown.
void TestBudget::curveWithNoDegreesOfFreedom_data()
{
    QTest::addColumn<QList<double>>("temps");
    QTest::newRow("R0, A") << QList<double>{0.01, 100.0};
    QTest::newRow("R0, A, B") << QList<double>{0.01, 100.0, 200.0};
    QTest::newRow("R0, A, B, C") << QList<double>{-100.0, 0.01, 100.0, 200.0};
}

void TestBudget::curveWithNoDegreesOfFreedom()
{
    QFETCH(QList<double>, temps);
    std::vector<Cvd::Point> points;
    for (double t : temps)
        points.push_back({t, Cvd::resistance(probe(), t)});
    const Cvd::Fit f = Cvd::fit(points);
    QVERIFY(f.ok);
    QCOMPARE(f.degreesOfFreedom, 0);

    const Uncertainty::Curve unknown = Uncertainty::curve(f, points);
    QVERIFY(unknown.ok);
    QVERIFY(!unknown.scaledByResiduals);
    QVERIFY(std::isnan(unknown.residualSdK));
    QVERIFY(unknown.note.find("No degrees of freedom") != std::string::npos);
    QVERIFY(std::isnan(Uncertainty::curveStandardK(unknown, 50.0)));

    const double pointU = 0.7 * kMk;
    const Uncertainty::Curve c = Uncertainty::curve(f, points, pointU);
    QVERIFY(c.ok && !c.scaledByResiduals);
    QCOMPARE(c.varianceK2, pointU * pointU);
    for (double t : temps)
        QVERIFY(std::fabs(Uncertainty::curveStandardK(c, t) / pointU - 1.0) < 1e-6);
    // No Student's t without residual degrees of freedom.
    const auto range = Uncertainty::curveOverRange(c, {50.0}, Coverage::StudentT);
    QCOMPARE(range.front().coverageFactor, 2.0);
}

void TestBudget::curveOverTheValidityRange()
{
    std::vector<Cvd::Point> points;
    const double offsetsMk[] = {1.0, -2.0, 1.5, 0.5, -1.0, 0.0};
    const double temps[] = {0.01, 50.0, 100.0, 150.0, 200.0, 250.0};
    for (std::size_t i = 0; i < std::size(temps); ++i)
        points.push_back({temps[i], Cvd::resistance(probe(), temps[i] + offsetsMk[i] * kMk)});
    const Cvd::Fit f = Cvd::fit(points);
    QVERIFY(f.ok && !f.fittedC);
    const Uncertainty::Curve c = Uncertainty::curve(f, points);
    QVERIFY2(c.ok, c.error.c_str());
    QCOMPARE(c.degreesOfFreedom, 3);
    // The residual standard error is the fit's residuals' (in kelvin).
    double squares = 0.0;
    for (double r : Cvd::residualsMk(f.coefficients, points))
        squares += r * r;
    QVERIFY(std::fabs(c.residualSdK / kMk - std::sqrt(squares / 3.0)) < 1e-9);

    const std::vector<double> range = Uncertainty::validityRange(f, 6);
    QCOMPARE(range.size(), std::size_t(6));
    QCOMPARE(range.front(), 0.01);
    QCOMPARE(range.back(), 250.0);
    const auto twoSigma = Uncertainty::curveOverRange(c, range);
    const auto student = Uncertainty::curveOverRange(c, range, Coverage::StudentT);
    for (std::size_t i = 0; i < range.size(); ++i) {
        QVERIFY(twoSigma[i].standardK > 0.0 && twoSigma[i].standardK < c.residualSdK);
        QCOMPARE(twoSigma[i].expandedK, 2.0 * twoSigma[i].standardK);
        QVERIFY(std::fabs(student[i].coverageFactor - 3.31) < 0.005); // 3 dof
        QCOMPARE(student[i].expandedK, student[i].coverageFactor * student[i].standardK);
    }
    // Outside the points the curve is an extrapolation and less certain.
    QVERIFY(Uncertainty::curveStandardK(c, -100.0) > 3 * Uncertainty::curveStandardK(c, 100.0));
}

// As for the CVD curve: the covariance of a sub-range's coefficients against a
// Monte Carlo of Its90::fit on noisy points, for a fit in one go and for
// water to silver, whose d comes after a, b and c from the points above
// aluminium (there the residual variance averages sigma^2 only when divided by
// the two stages' expected sum of squares: by the degrees of freedom it comes
// out 1.78 times too large).
void TestBudget::its90CurveAgainstMonteCarlo_data()
{
    QTest::addColumn<Its90::SubRange>("subRange");
    QTest::addColumn<QList<double>>("temps");
    QTest::addColumn<QList<double>>("checks");
    QTest::newRow("argon-water") << Its90::SubRange::ArgonToWater
                                 << QList<double>{-189.3442, -150.0, -100.0, -38.8344}
                                 << QList<double>{-189.0, -120.0, -20.0};
    QTest::newRow("water-zinc") << Its90::SubRange::WaterToZinc
                                << QList<double>{50.0, 156.5985, 231.928, 300.0, 419.527}
                                << QList<double>{25.0, 231.928, 419.527};
    QTest::newRow("water-silver") << Its90::SubRange::WaterToSilver
                                  << QList<double>{100.0,   156.5985, 231.928, 419.527,
                                                   660.323, 800.0,    961.78}
                                  << QList<double>{200.0, 600.0, 700.0, 961.78};
}

void TestBudget::its90CurveAgainstMonteCarlo()
{
    QFETCH(Its90::SubRange, subRange);
    QFETCH(QList<double>, temps);
    QFETCH(QList<double>, checks);
    const Its90::Deviation truth = standardThermometer(subRange);
    const double sigma = 1 * kMk;

    std::vector<Its90::Point> exact;
    for (double t : temps)
        exact.push_back({t, Its90::ratio(truth, t)});
    const Its90::Fit exactFit = Its90::fit(subRange, exact);
    QVERIFY2(exactFit.ok, exactFit.error.c_str());
    Uncertainty::Its90Curve predicted = Uncertainty::its90Curve(exactFit, exact);
    QVERIFY2(predicted.ok, predicted.error.c_str());
    QCOMPARE(predicted.parameters, Its90::info(subRange).coefficientCount);
    QVERIFY(predicted.scaledByResiduals);
    predicted.varianceK2 = sigma * sigma;

    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, sigma);
    const int trials = 3000;
    std::vector<double> sumSquares(static_cast<std::size_t>(checks.size()), 0.0);
    double varianceSum = 0.0;
    for (int n = 0; n < trials; ++n) {
        std::vector<Its90::Point> points;
        for (double t : temps)
            points.push_back({t, Its90::ratio(truth, t + noise(random))});
        const Its90::Fit f = Its90::fit(subRange, points);
        QVERIFY(f.ok);
        for (qsizetype i = 0; i < checks.size(); ++i) {
            const double error =
                Its90::temperature(f.deviation, Its90::ratio(truth, checks[i])) - checks[i];
            sumSquares[static_cast<std::size_t>(i)] += error * error;
        }
        varianceSum += Uncertainty::its90Curve(f, points).varianceK2;
    }
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const double monteCarlo = std::sqrt(sumSquares[static_cast<std::size_t>(i)] / trials);
        const double u = Uncertainty::curveStandardK(predicted, checks[i]);
        QVERIFY2(std::fabs(u / monteCarlo - 1.0) < 0.05,
                 qPrintable(QStringLiteral("%1 C: %2 mK predicted, %3 mK by Monte Carlo")
                                .arg(checks[i])
                                .arg(u / kMk)
                                .arg(monteCarlo / kMk)));
    }
    QVERIFY(std::fabs(varianceSum / trials / (sigma * sigma) - 1.0) < 0.05);
}

// A sub-range calibrated at just as many points as it has coefficients: the
// curve passes through each with the points' own uncertainty.
void TestBudget::its90CurveWithNoDegreesOfFreedom_data()
{
    QTest::addColumn<Its90::SubRange>("subRange");
    QTest::addColumn<QList<double>>("temps");
    QTest::newRow("water-zinc") << Its90::SubRange::WaterToZinc << QList<double>{231.928, 419.527};
    QTest::newRow("water-silver") << Its90::SubRange::WaterToSilver
                                  << QList<double>{231.928, 419.527, 660.323, 961.78};
}

void TestBudget::its90CurveWithNoDegreesOfFreedom()
{
    QFETCH(Its90::SubRange, subRange);
    QFETCH(QList<double>, temps);
    std::vector<Its90::Point> points;
    for (double t : temps)
        points.push_back({t, Its90::ratio(standardThermometer(subRange), t)});
    const Its90::Fit f = Its90::fit(subRange, points);
    QVERIFY2(f.ok, f.error.c_str());
    QCOMPARE(f.degreesOfFreedom, 0);
    QVERIFY(std::isnan(Uncertainty::curveStandardK(Uncertainty::its90Curve(f, points), 300.0)));
    const double pointU = 0.2 * kMk;
    const Uncertainty::Its90Curve c = Uncertainty::its90Curve(f, points, pointU);
    QVERIFY(c.ok && !c.scaledByResiduals);
    for (double t : temps)
        QVERIFY2(std::fabs(Uncertainty::curveStandardK(c, t) / pointU - 1.0) < 1e-6,
                 qPrintable(QString::number(Uncertainty::curveStandardK(c, t) / kMk)));
    // At the triple point of water every term vanishes: the curve is exact there.
    QVERIFY(Uncertainty::curveStandardK(c, Its90::kWaterTriplePoint) < 1e-9);
}

QTEST_GUILESS_MAIN(TestBudget)
#include "tst_budget.moc"
