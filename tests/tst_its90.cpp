// ITS-90 maths: the reference functions at the defining fixed points and
// their inverse against a bisection, every sub-range's deviation function
// taken there and back over the whole range, worked examples of each
// sub-range solved apart in high precision, the fit's recovery of known
// coefficients, its least squares in temperature and its refusals.
#include "Its90.h"

#include <QtTest>

#include <cmath>

using Its90::Deviation;
using Its90::Point;
using Its90::SubRange;

Q_DECLARE_METATYPE(Its90::SubRange)

namespace {

// Coefficients of the size a standard thermometer's certificate gives, per
// sub-range (a, b, c, d as the sub-range has them).
Deviation sample(SubRange subRange)
{
    switch (subRange) {
    case SubRange::ArgonToWater:
        return {subRange, -1.7e-4, -3.9e-5, 0.0, 0.0};
    case SubRange::MercuryToGallium:
        return {subRange, -1.5e-4, 2.0e-5, 0.0, 0.0};
    case SubRange::WaterToGallium:
        return {subRange, -1.6e-4, 0.0, 0.0, 0.0};
    case SubRange::WaterToIndium:
        return {subRange, -1.7e-4, 0.0, 0.0, 0.0};
    case SubRange::WaterToTin:
        return {subRange, -1.8e-4, 8.0e-6, 0.0, 0.0};
    case SubRange::WaterToZinc:
        return {subRange, -1.9e-4, 1.1e-5, 0.0, 0.0};
    case SubRange::WaterToAluminium:
        return {subRange, -2.2e-4, 6.0e-5, -2.0e-5, 0.0};
    case SubRange::WaterToSilver:
        return {subRange, -2.2e-4, 6.0e-5, -2.0e-5, 2.0e-5};
    }
    return {};
}

void addSubRangeRows()
{
    QTest::addColumn<SubRange>("subRange");
    for (SubRange s : Its90::subRanges())
        QTest::newRow(Its90::info(s).key) << s;
}

// Wr's inverse by plain bisection on the reference function: slow, but it
// shares nothing with the Newton iteration but Wr itself.
double bisectReference(double wr)
{
    double lo = Its90::kLowestCelsius - Its90::kEndMarginK;
    double hi = Its90::kHighestCelsius + Its90::kEndMarginK;
    for (int i = 0; i < 200 && hi - lo > 1e-12; ++i) {
        const double mid = 0.5 * (lo + hi);
        (Its90::referenceW(mid) < wr ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::array<double, 4> coefficientsOf(const Deviation& k)
{
    return {k.a, k.b, k.c, k.d};
}

} // namespace

class TestIts90 : public QObject {
    Q_OBJECT
private slots:
    void referenceAtFixedPoints_data();
    void referenceAtFixedPoints();
    void referenceInverseAgainstBisection();
    void referenceRefusesOutsideItsRange();
    void roundTripOverTheRange_data();
    void roundTripOverTheRange();
    void workedExamples_data();
    void workedExamples();
    void fitRecoversCoefficients_data();
    void fitRecoversCoefficients();
    void fitIsLeastSquaresInTemperature();
    void silverAddsItsTermAboveAluminiumOnly();
    void fitRefuses_data();
    void fitRefuses();
    void thermometerFromItsCertificate();
};

void TestIts90::referenceAtFixedPoints_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<double>("published"); // Wr as the scale's table gives it, 8 decimals
    QTest::newRow("argon") << -189.3442 << 0.21585975;
    QTest::newRow("mercury") << -38.8344 << 0.84414211;
    QTest::newRow("water") << 0.01 << 1.00000000;
    QTest::newRow("gallium") << 29.7646 << 1.11813889;
    QTest::newRow("indium") << 156.5985 << 1.60980185;
    QTest::newRow("tin") << 231.928 << 1.89279768;
    QTest::newRow("zinc") << 419.527 << 2.56891730;
    QTest::newRow("aluminium") << 660.323 << 3.37600860;
    QTest::newRow("silver") << 961.78 << 4.28642053;
}

// Wr at each defining point within 1e-8 of the table; the table's value taken
// back lands on the point within what its rounding allows (5e-9 in W is at
// most 2 microkelvin at the shallowest slope, at argon).
void TestIts90::referenceAtFixedPoints()
{
    QFETCH(double, celsius);
    QFETCH(double, published);
    const double wr = Its90::referenceW(celsius);
    QVERIFY2(std::fabs(wr - published) <= 1e-8, qPrintable(QString::number(wr, 'f', 12)));
    QVERIFY(std::fabs(Its90::referenceCelsius(published) - celsius) <= 3e-6);
}

// Over the whole range, Newton's inverse agrees with a bisection and takes Wr
// back to its temperature to far below a microkelvin; the slope that weights
// the fit agrees with a central difference of Wr.
void TestIts90::referenceInverseAgainstBisection()
{
    double worstBisection = 0.0;
    double worstRoundTrip = 0.0;
    double worstSlope = 0.0;
    std::vector<double> temperatures;
    for (double t = Its90::kLowestCelsius; t < Its90::kHighestCelsius; t += 0.731)
        temperatures.push_back(t);
    // The ends, and either side of the triple point of water where the two
    // functions meet.
    for (double t :
         {Its90::kLowestCelsius, Its90::kHighestCelsius, 0.01, 0.01 - 1e-7, 0.01 + 1e-7, 0.0, 0.02})
        temperatures.push_back(t);
    for (double t : temperatures) {
        const double wr = Its90::referenceW(t);
        worstBisection =
            std::max(worstBisection, std::fabs(Its90::referenceCelsius(wr) - bisectReference(wr)));
        worstRoundTrip = std::max(worstRoundTrip, std::fabs(Its90::referenceCelsius(wr) - t));
        const double h = 1e-3;
        const double lo = t - h;
        const double hi = t + h;
        if (lo < 0.01 && hi >= 0.01)
            continue; // the difference would straddle the two functions
        const double difference = (Its90::referenceW(hi) - Its90::referenceW(lo)) / (hi - lo);
        worstSlope = std::max(worstSlope, std::fabs(difference / Its90::referenceSlope(t) - 1.0));
    }
    QVERIFY2(worstBisection < 1e-9, qPrintable(QString::number(worstBisection)));
    QVERIFY2(worstRoundTrip < 1e-9, qPrintable(QString::number(worstRoundTrip)));
    QVERIFY2(worstSlope < 1e-6, qPrintable(QString::number(worstSlope)));
}

void TestIts90::referenceRefusesOutsideItsRange()
{
    QVERIFY(std::isnan(Its90::referenceW(-259.36)));
    QVERIFY(std::isnan(Its90::referenceW(961.8)));
    QVERIFY(std::isnan(Its90::referenceW(std::nan(""))));
    QVERIFY(std::isnan(Its90::referenceSlope(1000.0)));
    for (double wr : {0.0, -1.0, 1e-4, 4.3, HUGE_VAL, std::nan("")})
        QVERIFY2(std::isnan(Its90::referenceCelsius(wr)), qPrintable(QString::number(wr)));
    // A Wr between where the low function ends (1 - 1e-8) and the high one
    // starts at the triple point of water is that point.
    QCOMPARE(Its90::referenceCelsius(1.0 - 7e-9), 0.01);
    for (double w : {0.0, -0.5, std::nan(""), HUGE_VAL})
        QVERIFY(std::isnan(Its90::temperature(sample(SubRange::WaterToZinc), w)));
}

void TestIts90::roundTripOverTheRange_data()
{
    addSubRangeRows();
}

// For every sub-range, over the whole scale (outside the sub-range an
// extrapolation, but still one function): the W found for t satisfies its
// defining equation W - deviation(W) = Wr(t), and takes back to t within
// 0.01 mK (it does within a few nanokelvin).
void TestIts90::roundTripOverTheRange()
{
    QFETCH(SubRange, subRange);
    const Deviation k = sample(subRange);
    double worstMk = 0.0;
    double worstEquation = 0.0;
    for (double t = -189.3442; t <= Its90::kHighestCelsius; t += 0.25) {
        const double w = Its90::ratio(k, t);
        worstEquation =
            std::max(worstEquation, std::fabs(w - Its90::deviation(k, w) - Its90::referenceW(t)));
        worstMk = std::max(worstMk, std::fabs(Its90::temperature(k, w) - t) * 1000.0);
    }
    QVERIFY2(worstEquation < 1e-14, qPrintable(QString::number(worstEquation)));
    QVERIFY2(worstMk < 0.01, qPrintable(QString::number(worstMk)));
    QVERIFY2(worstMk < 1e-5, qPrintable(QString::number(worstMk)));
}

void TestIts90::workedExamples_data()
{
    // W at the sub-range's fixed points as a certificate gives them (8
    // decimals), and the coefficients that the square system of those points
    // gives, solved apart in 40-digit arithmetic.
    QTest::addColumn<SubRange>("subRange");
    QTest::addColumn<QVector<double>>("ws");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("argon-water") << SubRange::ArgonToWater
                                 << QVector<double>{0.21594617, 0.84416757}
                                 << QVector<double>{-1.7002133981199423e-4, -3.9016666538340094e-5};
    QTest::newRow("mercury-gallium")
        << SubRange::MercuryToGallium << QVector<double>{0.84416597, 1.11812145}
        << QVector<double>{-1.5002733627822661e-4, 1.9991797516353604e-5};
    QTest::newRow("water-gallium") << SubRange::WaterToGallium << QVector<double>{1.11811999}
                                   << QVector<double>{-1.6002801395787612e-4};
    QTest::newRow("water-indium") << SubRange::WaterToIndium << QVector<double>{1.60969820}
                                  << QVector<double>{-1.6999904663048212e-4};
    QTest::newRow("water-tin") << SubRange::WaterToTin << QVector<double>{1.60969508, 1.89264338}
                               << QVector<double>{-1.7998496399213319e-4, 7.9838848957026251e-6};
    QTest::newRow("water-zinc") << SubRange::WaterToZinc << QVector<double>{1.89263684, 2.56864632}
                                << QVector<double>{-1.9001001894500372e-4, 1.1005531349254409e-5};
    QTest::newRow("water-aluminium")
        << SubRange::WaterToAluminium << QVector<double>{1.89263488, 2.56864264, 3.37555646}
        << QVector<double>{-2.2002010470669109e-4, 6.002261317143053e-5, -2.0005586463767558e-5};
    QTest::newRow("water-silver") << SubRange::WaterToSilver
                                  << QVector<double>{1.89263488, 2.56864264, 3.37555646, 4.28565257}
                                  << QVector<double>{-2.2002010470669109e-4, 6.002261317143053e-5,
                                                     -2.0005586463767558e-5, 2.0019163781172964e-5};
}

// A thermometer calibrated at exactly the sub-range's fixed points (and the
// triple point of water): the fit is the direct solve of the square system,
// it leaves no degree of freedom, and at each fixed point the deviation
// function with the fitted coefficients gives back the W measured there and
// takes that W back to the point's temperature.
void TestIts90::workedExamples()
{
    QFETCH(SubRange, subRange);
    QFETCH(QVector<double>, ws);
    QFETCH(QVector<double>, expected);
    const Its90::SubRangeInfo& range = Its90::info(subRange);
    QCOMPARE(range.coefficientCount, static_cast<int>(ws.size()));
    std::vector<Point> points{{0.01, 1.0}};
    for (int i = 0; i < ws.size(); ++i)
        points.push_back({range.fixedPointsCelsius[static_cast<std::size_t>(i)], ws[i]});
    const Its90::Fit fit = Its90::fit(subRange, points);
    QVERIFY2(fit.ok, fit.error.c_str());
    QCOMPARE(fit.pointsUsed, static_cast<int>(ws.size()));
    QCOMPARE(fit.degreesOfFreedom, 0);
    QCOMPARE(fit.used.front(), false); // the water point determines nothing
    const std::array<double, 4> got = coefficientsOf(fit.deviation);
    for (int i = 0; i < 4; ++i) {
        const double want = i < expected.size() ? expected[i] : 0.0;
        QVERIFY2(std::fabs(got[static_cast<std::size_t>(i)] - want) <= 1e-12,
                 qPrintable(QStringLiteral("%1: %2").arg(range.coefficientNames[i]).arg(got[i])));
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& point = points[i];
        QVERIFY2(std::fabs(Its90::ratio(fit.deviation, point.celsius) - point.w) <= 1e-13,
                 qPrintable(QString::number(point.celsius)));
        QVERIFY(std::fabs(Its90::temperature(fit.deviation, point.w) - point.celsius) <= 1e-9);
    }
    // At the triple point of water every term vanishes, and W is the high
    // reference function's own 1 - 4.7e-9 there: within 1.2 microkelvin.
    QVERIFY(std::fabs(Its90::ratio(fit.deviation, 0.01) - 1.0) <= 5e-9);
    for (double r : fit.residualsMk)
        QVERIFY2(std::fabs(r) < 2e-3, qPrintable(QString::number(r)));
}

void TestIts90::fitRecoversCoefficients_data()
{
    addSubRangeRows();
}

// Points made from known coefficients at seven temperatures across the
// sub-range, a water point and one outside: the fit finds the coefficients
// to 1e-9 (they come back to about 1e-15), uses the points in the sub-range
// only, and leaves residuals of nanokelvins, the extrapolated point included.
void TestIts90::fitRecoversCoefficients()
{
    QFETCH(SubRange, subRange);
    const Deviation known = sample(subRange);
    const Its90::SubRangeInfo& range = Its90::info(subRange);
    std::vector<double> temperatures{0.01};
    for (int i = 0; i <= 6; ++i) {
        const double t = range.lowCelsius + (range.highCelsius - range.lowCelsius) * i / 6.0;
        if (std::fabs(t - 0.01) > 1e-9)
            temperatures.push_back(t);
    }
    const int inside = static_cast<int>(temperatures.size()) - 1;
    temperatures.push_back(range.lowCelsius == 0.01 ? -20.0 : range.highCelsius + 50.0);
    std::vector<Point> points;
    for (double t : temperatures)
        points.push_back({t, Its90::ratio(known, t)});

    const Its90::Fit fit = Its90::fit(subRange, points);
    QVERIFY2(fit.ok, fit.error.c_str());
    QCOMPARE(fit.pointsUsed, inside);
    QCOMPARE(fit.degreesOfFreedom, inside - range.coefficientCount);
    QCOMPARE(fit.used.front(), false);
    QCOMPARE(fit.used.back(), false);
    QCOMPARE(fit.deviation.subRange, subRange);
    const std::array<double, 4> want = coefficientsOf(known);
    const std::array<double, 4> got = coefficientsOf(fit.deviation);
    for (std::size_t i = 0; i < 4; ++i)
        QVERIFY2(std::fabs(got[i] - want[i]) <= 1e-9,
                 qPrintable(QString::number(got[i] - want[i])));
    QCOMPARE(fit.residualsMk.size(), points.size());
    for (double r : fit.residualsMk)
        QVERIFY2(std::fabs(r) < 1e-5, qPrintable(QString::number(r)));
}

// Reference temperatures with errors of a few millikelvin: the residuals say
// by how much in the curve's sense (temperature from W minus reference), and
// no nearby set of coefficients has a smaller sum of squared residuals than
// the fitted one, the thermometer's own coefficients included.
void TestIts90::fitIsLeastSquaresInTemperature()
{
    const Deviation known = sample(SubRange::WaterToAluminium);
    const double temperatures[] = {0.01, 50.0, 156.5985, 231.928, 300.0, 419.527, 550.0, 660.323};
    const double errorsMk[] = {0.0, +3.0, -2.0, +1.0, -4.0, +2.0, -1.0, +2.5};
    std::vector<Point> points;
    for (std::size_t i = 0; i < std::size(temperatures); ++i)
        points.push_back(
            {temperatures[i] - errorsMk[i] / 1000.0, Its90::ratio(known, temperatures[i])});
    // With the thermometer's own coefficients the residuals are the errors.
    const std::vector<double> own = Its90::residualsMk(known, points);
    for (std::size_t i = 0; i < own.size(); ++i)
        QVERIFY(std::fabs(own[i] - errorsMk[i]) < 1e-6);

    const Its90::Fit fit = Its90::fit(SubRange::WaterToAluminium, points);
    QVERIFY2(fit.ok, fit.error.c_str());
    QCOMPARE(fit.pointsUsed, 7);
    QCOMPARE(fit.degreesOfFreedom, 4);
    const auto sumOfSquares = [&](const Deviation& k) {
        double sum = 0.0;
        for (std::size_t i = 1; i < points.size(); ++i) { // the water point is no residual
            const double r = Its90::residualsMk(k, {points[i]}).front();
            sum += r * r;
        }
        return sum;
    };
    const double best = sumOfSquares(fit.deviation);
    QVERIFY(best > 1.0);
    QVERIFY(best < sumOfSquares(known));
    // Steps of about a millikelvin at the top of the range in each coefficient,
    // either way: the sum grows both ways, and the parabola through the three
    // sums has its lowest point at the fitted value: within 0.01 % of the
    // step (it is within 0.0002 %), where a fit least squares in W rather than
    // in temperature misses by 0.09 to 0.2 %.
    const double steps[] = {2e-6, 1e-6, 5e-7};
    for (std::size_t which = 0; which < 3; ++which) {
        double sums[2] = {};
        for (int side = 0; side < 2; ++side) {
            Deviation k = fit.deviation;
            double* c[] = {&k.a, &k.b, &k.c};
            *c[which] += (side == 0 ? -1.0 : 1.0) * steps[which];
            sums[side] = sumOfSquares(k);
            QVERIFY2(sums[side] > best * 1.001, qPrintable(QString::number(which)));
        }
        const double vertex = 0.5 * (sums[0] - sums[1]) / (sums[0] + sums[1] - 2.0 * best);
        QVERIFY2(std::fabs(vertex) < 1e-4,
                 qPrintable(QStringLiteral("%1: %2").arg(which).arg(vertex)));
    }
}

// Water to silver is water to aluminium with the same a, b and c up to the
// freezing point of aluminium, and adds d (W - W(Al))^2 above it, W(Al) being
// the thermometer's W there.
void TestIts90::silverAddsItsTermAboveAluminiumOnly()
{
    const Deviation silver = sample(SubRange::WaterToSilver);
    Deviation aluminium = silver;
    aluminium.subRange = SubRange::WaterToAluminium;
    const double wAluminium = Its90::ratio(aluminium, 660.323);
    QVERIFY(std::fabs(Its90::ratio(silver, 660.323) - wAluminium) < 1e-15);
    for (double t = -50.0; t <= 961.78; t += 1.0) {
        const double w = Its90::ratio(aluminium, t);
        const double extra = Its90::deviation(silver, w) - Its90::deviation(aluminium, w);
        const double want = t > 660.323 ? silver.d * (w - wAluminium) * (w - wAluminium) : 0.0;
        QVERIFY2(std::fabs(extra - want) < 1e-17, qPrintable(QString::number(t)));
        if (t <= 660.323)
            QCOMPARE(Its90::ratio(silver, t), w);
        else
            QVERIFY(Its90::ratio(silver, t) > w); // d is positive
    }
}

void TestIts90::fitRefuses_data()
{
    QTest::addColumn<SubRange>("subRange");
    QTest::addColumn<QVector<double>>("temperatures");
    QTest::addColumn<QVector<double>>("ws"); // empty: the sample thermometer's own
    QTest::newRow("no points") << SubRange::WaterToZinc << QVector<double>{} << QVector<double>{};
    QTest::newRow("one point for two coefficients")
        << SubRange::WaterToZinc << QVector<double>{0.01, 231.928} << QVector<double>{};
    QTest::newRow("two at one temperature")
        << SubRange::WaterToZinc << QVector<double>{231.928, 231.928} << QVector<double>{};
    QTest::newRow("none inside the sub-range")
        << SubRange::WaterToGallium << QVector<double>{-38.8344, 156.5985} << QVector<double>{};
    QTest::newRow("silver with nothing above aluminium")
        << SubRange::WaterToSilver << QVector<double>{231.928, 419.527, 660.323, 500.0}
        << QVector<double>{};
    QTest::newRow("silver with too few below aluminium")
        << SubRange::WaterToSilver << QVector<double>{231.928, 419.527, 800.0, 961.78}
        << QVector<double>{};
    QTest::newRow("W zero") << SubRange::WaterToZinc << QVector<double>{231.928, 419.527}
                            << QVector<double>{0.0, 2.5};
    QTest::newRow("W not a number") << SubRange::WaterToZinc << QVector<double>{231.928, 419.527}
                                    << QVector<double>{1.89, std::nan("")};
    QTest::newRow("temperature not a number")
        << SubRange::WaterToZinc << QVector<double>{std::nan(""), 419.527} << QVector<double>{};
}

void TestIts90::fitRefuses()
{
    QFETCH(SubRange, subRange);
    QFETCH(QVector<double>, temperatures);
    QFETCH(QVector<double>, ws);
    std::vector<Point> points;
    for (int i = 0; i < temperatures.size(); ++i) {
        const double w = ws.isEmpty() ? Its90::ratio(sample(subRange), temperatures[i]) : ws[i];
        points.push_back({temperatures[i], w});
    }
    const Its90::Fit fit = Its90::fit(subRange, points);
    QVERIFY(!fit.ok);
    QVERIFY(!fit.error.empty());
    QVERIFY(fit.residualsMk.empty());
}

// A reference described by its certificate: Rtpw, sub-range, coefficients.
// Ohms at a temperature are Rtpw times W, and come back to the temperature;
// the sub-range's key names it in files; what no thermometer reads is NaN.
void TestIts90::thermometerFromItsCertificate()
{
    const Its90::Thermometer reference{25.54321, sample(SubRange::WaterToAluminium)};
    for (double t : {0.01, 25.0, 100.0, 419.527, 660.0}) {
        const double ohms = Its90::resistanceAt(reference, t);
        QVERIFY(std::fabs(ohms - 25.54321 * Its90::ratio(reference.deviation, t)) < 1e-12);
        QVERIFY(std::fabs(Its90::temperatureAt(reference, ohms) - t) < 1e-8);
    }
    // 0.01 C is Rtpw as closely as the reference function gives W = 1 there.
    QVERIFY(std::fabs(Its90::resistanceAt(reference, 0.01) - 25.54321) < 2e-7);
    QVERIFY(std::isnan(Its90::temperatureAt(reference, 0.0)));
    QVERIFY(std::isnan(Its90::temperatureAt({0.0, reference.deviation}, 25.0)));
    QVERIFY(std::isnan(Its90::temperatureAt({std::nan(""), reference.deviation}, 25.0)));

    for (SubRange s : Its90::subRanges())
        QCOMPARE(Its90::subRangeFromKey(Its90::info(s).key), std::optional<SubRange>(s));
    QVERIFY(!Its90::subRangeFromKey("water-copper").has_value());
}

QTEST_APPLESS_MAIN(TestIts90)
#include "tst_its90.moc"
