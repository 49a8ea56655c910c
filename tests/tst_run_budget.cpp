// A run's uncertainty budget, the probe's fit and the results a laboratory
// signs: a recorded point's budget against a hand calculation, the ITS-90 fit
// of a standard thermometer under test, the curve's U(t) checked by a Monte
// Carlo of the fit, conformity to a tolerance class, the run file's head and
// budget lines (and files written before them), CSV and JSON read back.
#include "CalibrationBudget.h"
#include "Errors.h"
#include "PointRecorder.h"
#include "Registry.h"
#include "RunFileBudget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

// A point recorded at Celsius with the probe's Ohms.
CalPoint recorded(int number, double celsius, double ohms, double referenceSdK = 0.0,
                  int pairs = 10)
{
    CalPoint p;
    p.number = number;
    p.setPoint = std::round(celsius);
    p.recorded = true;
    p.referenceCelsius = celsius;
    p.probeOhms = ohms;
    p.referenceSd = referenceSdK;
    p.pairs = pairs;
    p.referenceSpan = 0.0;
    p.started = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    p.ended = p.started.addSecs(60);
    return p;
}

// A set-up whose budget is only the points' Type A of the reference (the
// other inputs nil): the curve's u(t) is then sqrt(h(t)) times that Type A.
RunSetup typeAOnly()
{
    RunSetup s;
    s.recorded = true;
    s.resolution = QStringLiteral("high");
    s.budget.certificateUMk = 0.0;
    s.budget.resolutionStepOhms = 0.0;
    return s;
}

// The budget's contribution named Name, in mK (NaN when there is none).
double contributionMk(const Uncertainty::Budget& b, const std::string& name)
{
    for (const Uncertainty::Component& c : b.components) {
        if (c.name == name)
            return c.contributionK * 1000.0;
    }
    return std::nan("");
}

// A standard thermometer under test: water to zinc.
Its90::Thermometer standardUnderTest()
{
    Its90::Thermometer t;
    t.rtpw = 25.61234;
    t.deviation.subRange = Its90::SubRange::WaterToZinc;
    t.deviation.a = -2.3456e-4;
    t.deviation.b = 1.234e-5;
    return t;
}

QString writeText(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return name;
}

QByteArray readBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestRunBudget : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void pointBudgetAgainstAHandCalculation();
    void recordedPointWritesItsBudget();
    void its90FitOfAStandardUnderTest();
    void curveUncertaintyAgainstAMonteCarlo();
    void curveWithoutDegreesOfFreedom();
    void conformity_data();
    void conformity();
    void headLinesRoundTripAndOlderFiles();
    void settingsKeepTheInputs();
    void csvAndJsonReadBack();
};

// A point at 100 °C, five pairs, reference sd 0.69 mK, probe sd 0.25 mΩ, the
// reference's span 2.4 mK; certificate U 15 mK (k = 2), drift 4 mK, bath
// uniformity 3 mK, self-heating 2 mK (half-widths), resolution "high"
// (0.0001 Ω); a nominal Pt100 reference. By hand (python3):
//   R0, A, B = 100.0, 3.9083e-3, -5.775e-7; t = 100.0021; Rp = 138.5100
//   R = lambda t: R0*(1 + A*t + B*t*t); S = lambda t: R0*(A + 2*B*t)
//   kr = 1/S(t)                        # 2.636576 K/ohm, the reference's dt/dR
//   kp = R(t)/(Rp*S(t))                # 2.636506 K/ohm, the probe's (nominal shape)
//   Type A reference 0.69/sqrt(5)            = 0.30858 mK
//   Type A probe     0.00025/sqrt(5)*kp*1000 = 0.29477 mK
//   certificate 15/2 = 7.5; drift 4/sqrt(3) = 2.30940; stability 1.2/sqrt(3) = 0.69282
//   uniformity 3/sqrt(3) = 1.73205; resolution 1e-4/sqrt(12)*k*1000 = 0.07611 (both)
//   self-heating 2/sqrt(3) = 1.15470
//   u = 8.16029 mK, U = 16.32058 mK (k = 2); Welch-Satterthwaite 1.067e6
void TestRunBudget::pointBudgetAgainstAHandCalculation()
{
    RunSetup s;
    s.resolution = QStringLiteral("high");
    s.budget.certificateUMk = 15.0;
    s.budget.certificateK = 2.0;
    s.budget.driftMk = 4.0;
    s.budget.bathUniformityMk = 3.0;
    s.budget.selfHeatingMk = 2.0;
    s.budget.referenceFunctionMk = 5.0; // a CVD reference has none: no row
    CalPoint p = recorded(1, 100.0021, 138.5100, 0.69e-3, 5);
    p.probeSd = 0.00025;
    p.referenceSpan = 2.4e-3;
    const PointUncertainty u = pointUncertainty(s, p);
    QVERIFY2(u.ok, qPrintable(u.error));
    const Uncertainty::Budget& b = u.budget;
    const std::pair<const char*, double> expected[] = {{"Type A, reference (mean)", 0.30858},
                                                       {"Type A, probe (mean)", 0.29477},
                                                       {"Reference certificate", 7.5},
                                                       {"Reference drift", 2.30940},
                                                       {"Bath stability", 0.69282},
                                                       {"Bath uniformity", 1.73205},
                                                       {"Resolution, probe", 0.07611},
                                                       {"Resolution, reference", 0.07611},
                                                       {"Self-heating", 1.15470}};
    QCOMPARE(b.components.size(), std::size(expected));
    for (const auto& e : expected)
        QVERIFY2(std::fabs(contributionMk(b, e.first) - e.second) < 0.01,
                 qPrintable(QStringLiteral("%1: %2").arg(e.first).arg(contributionMk(b, e.first))));
    QVERIFY(std::fabs(b.combinedK * 1000 - 8.16029) < 0.01);
    QVERIFY(std::fabs(b.expandedK * 1000 - 16.32058) < 0.01);
    QCOMPARE(b.coverageFactor, 2.0);
    QVERIFY(std::fabs(b.effectiveDegreesOfFreedom / 1.06743e6 - 1.0) < 1e-3);

    // Without a kept span (an older file): a span of 2 sd, named so.
    p.referenceSpan = std::nan("");
    const PointUncertainty old = pointUncertainty(s, p);
    QVERIFY(old.ok);
    QVERIFY(std::fabs(contributionMk(old.budget,
                                     "Bath stability (span estimated as 2 sd: not recorded)") -
                      0.69 / std::sqrt(3.0)) < 1e-6);

    // An ITS-90 reference adds its reference function's row.
    s.its90 = Its90::Thermometer();
    s.its90->rtpw = 25.0;
    p.referenceCelsius = 100.0;
    const PointUncertainty its90 = pointUncertainty(s, p);
    QVERIFY(its90.ok);
    QCOMPARE(contributionMk(its90.budget, "Reference function"), 5.0);

    // Inputs that make no budget say why; none for a point not recorded.
    s.budget.driftMk = -1;
    QVERIFY(pointUncertainty(s, p).error.contains(QStringLiteral("drift")));
    s.budget.driftMk = 4;
    s.resolution.clear();
    QVERIFY(pointUncertainty(s, p).error.contains(QStringLiteral("resolution")));
    s.budget.resolutionStepOhms = 0.001; // entered: the run's resolution is not needed
    QVERIFY(pointUncertainty(s, p).ok);
    p.pairs = 1;
    QVERIFY(!pointUncertainty(s, p).ok);
    QVERIFY(!pointUncertainty(s, CalPoint()).ok);
}

// The recorder appends the point's budget after it (from the file's own
// figures, the span included), and the file reads back with it; a budget
// that cannot be made writes nothing and stops nothing.
void TestRunBudget::recordedPointWritesItsBudget()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("run.csv"));
    for (const bool usable : {true, false}) {
        RunSetup setup;
        setup.recorded = true;
        setup.started = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        setup.resolution = QStringLiteral("low");
        setup.pairs = 3;
        setup.budget.certificateUMk = usable ? 10.0 : -1.0;
        RunFile file;
        file.create(name, setup, {});
        PointRecorder recorder(file);
        recorder.setSetup(setup);
        QSignalSpy recordedSpy(&recorder, &PointRecorder::pointRecorded);
        QSignalSpy failed(&recorder, &PointRecorder::failed);
        CalPoint point;
        point.number = 1;
        point.setPoint = 100.0;
        recorder.startRecording(point, false);
        const Cvd::Coefficients nominal = Cvd::nominal();
        for (int i = 0; i < 3; ++i) {
            const QDateTime at = setup.started.addSecs(2 * i);
            // The reference over 100.000, 100.003, 99.999 C: a span of 4 mK.
            const double t = 100.0 + (i == 1 ? 0.003 : i == 2 ? -0.001 : 0.0);
            recorder.takePair(Cvd::resistance(nominal, t), at, 138.6, at, nullptr);
        }
        QCOMPARE(recordedSpy.count(), 1);
        QCOMPARE(failed.count(), 0);
        file.close();
        const CalPoint p = recordedSpy.last().at(0).value<CalPoint>();
        QVERIFY(std::fabs(p.referenceSpan - 0.004) < 1e-6);
        const QStringList lines =
            QString::fromLatin1(readBytes(name)).split(QStringLiteral("\r\n"));
        const QStringList budget = lines.filter(QRegularExpression(QStringLiteral("^budget,1,")));
        const RunFile::Contents contents = RunFile::read(name);
        QVERIFY2(contents.leftOut.isEmpty(), qPrintable(contents.leftOut.join('\n')));
        QCOMPARE(contents.points.size(), 1);
        QVERIFY(std::fabs(contents.points[0].referenceSpan - 0.004) < 1e-6);
        if (!usable) {
            QVERIFY(budget.isEmpty());
            continue;
        }
        // Each row, then the combined line, all after the point's line.
        const PointUncertainty u = pointUncertainty(contents.setup, contents.points[0]);
        QVERIFY(u.ok);
        QCOMPARE(budget.size(), int(u.budget.components.size()) + 1);
        QVERIFY(lines.indexOf(budget[0]) >
                lines.indexOf(lines.filter(QStringLiteral(",point,")).value(0)));
        QVERIFY2(budget[0].startsWith(QStringLiteral("budget,1,\"Type A, reference (mean)\",")),
                 qPrintable(budget[0]));
        QVERIFY2(budget[4].startsWith(QStringLiteral("budget,1,Bath stability,0.002,K,"
                                                     "rectangular,1.7320508075688772,1,")),
                 qPrintable(budget[4]));
        const QStringList combined = budget.last().split(',');
        QCOMPARE(combined.value(2), QStringLiteral("combined"));
        QVERIFY(std::fabs(combined.value(3).toDouble() - u.budget.combinedK * 1000) < 1e-5);
        QCOMPARE(combined.value(5), QStringLiteral("2"));
        QVERIFY(std::fabs(combined.value(6).toDouble() - u.budget.expandedK * 1000) < 1e-5);
    }
}

// Points made from a known standard thermometer (water to zinc): the fit
// recovers its coefficients and, from the point at 0.01 C, its Rtpw; without
// that point or an entered Rtpw there is no fit, and it says why.
void TestRunBudget::its90FitOfAStandardUnderTest()
{
    const Its90::Thermometer probe = standardUnderTest();
    RunSetup s = typeAOnly();
    s.fitChoice.kind = ProbeFitChoice::Kind::Its90;
    s.fitChoice.subRange = Its90::SubRange::WaterToZinc;
    QVector<CalPoint> points;
    int number = 0;
    for (double t : {0.01, 156.5985, 231.928, 419.527})
        points << recorded(++number, t, Its90::resistanceAt(probe, t), 0.001, 10);
    const RunResults r = computeResults(s, points);
    QVERIFY2(r.fitted, qPrintable(r.fitError));
    QVERIFY2(std::fabs(r.probeRtpw / probe.rtpw - 1) < 1e-10,
             qPrintable(QString::number(r.probeRtpw / probe.rtpw - 1)));
    QVERIFY(r.probeRtpwSource.contains(QStringLiteral("from point 1")));
    QVERIFY(std::fabs(r.its90Fit.deviation.a - probe.deviation.a) < 1e-9);
    QVERIFY(std::fabs(r.its90Fit.deviation.b - probe.deviation.b) < 1e-9);
    QCOMPARE(r.its90Fit.pointsUsed, 3);
    QCOMPARE(r.its90Fit.degreesOfFreedom, 1);
    QVERIFY(!r.pointFits[0].fitted); // the water point gives Rtpw, not a coefficient
    for (int i = 0; i < points.size(); ++i)
        QVERIFY(std::fabs(r.pointFits[i].residualMk) < 1e-6);
    const QString lines = r.fitLines.join('\n');
    for (const char* word : {"water to", "zinc", "a8", "b8", "Rtpw 25.612340", "from point 1",
                             "3 point(s) fitted", "1 degree of freedom", "to 419.527"})
        QVERIFY2(lines.contains(QLatin1String(word)), qPrintable(word + ("\n" + lines)));
    QCOMPARE(r.curve.fromCelsius, 0.01);
    QCOMPARE(r.curve.toCelsius, 419.527);
    QVERIFY(r.conformity.words.contains(QStringLiteral("not stated for a standard thermometer")));
    const QJsonObject json =
        QJsonDocument::fromJson(QJsonDocument(resultsJson(r)).toJson()).object();
    const QJsonObject fit = json["fit"].toObject();
    QCOMPARE(fit["kind"].toString(), QStringLiteral("its90"));
    QCOMPARE(fit["sub_range"].toString(), QStringLiteral("water-zinc"));
    QCOMPARE(fit["coefficients"].toObject().keys(), (QStringList{"a8", "b8"}));
    QCOMPARE(fit["probe_rtpw"].toDouble(), r.probeRtpw);
    QVERIFY(json["conformity"].toObject()["class"].isNull());
    QVERIFY(json["conformity"].toObject()["nominal_r0"].isNull());
    QVERIFY(resultsCsv(r).contains(QStringLiteral("\r\nfit,coefficient,b8,")));

    // An entered Rtpw is taken as it is.
    s.fitChoice.rtpw = probe.rtpw;
    const RunResults entered = computeResults(s, points.mid(1));
    QVERIFY(entered.fitted);
    QCOMPARE(entered.probeRtpwSource, QStringLiteral("entered"));
    QVERIFY(std::fabs(entered.its90Fit.deviation.b - probe.deviation.b) < 1e-9);

    // Neither: no fit, in words.
    s.fitChoice.rtpw = std::nan("");
    const RunResults none = computeResults(s, points.mid(1));
    QVERIFY(!none.fitted);
    QVERIFY(none.fitError.contains(QStringLiteral("Rtpw")));
    QVERIFY(none.fitLines.join(' ').contains(QStringLiteral("No fit")));
    QVERIFY(!none.curve.ok);

    // Two coefficients from two points, Rtpw entered: no degrees of freedom,
    // so U at each fitted point is the point's own (h = 1 there), and at the
    // triple point of water only what every point shares.
    s.budget.certificateUMk = 6.0;
    s.fitChoice.rtpw = probe.rtpw;
    const RunResults exact = computeResults(s, points.mid(2));
    QVERIFY(exact.fitted && exact.curve.ok);
    QCOMPARE(exact.curve.degreesOfFreedom, 0);
    QVERIFY(exact.curve.words.join(' ').contains(QStringLiteral("entered Rtpw is taken as exact")));
    const double own = 2 * std::hypot(exact.curve.commonK, exact.curve.randomK);
    auto expandedAt = [](const RunResults& r, double celsius) {
        for (const Uncertainty::CurvePoint& p : r.curve.overRange) {
            if (std::fabs(p.celsius - celsius) < 1e-9)
                return p.expandedK;
        }
        return std::nan("");
    };
    QVERIFY(std::fabs(expandedAt(exact, 231.928) / own - 1) < 1e-6);
    QVERIFY(std::fabs(expandedAt(exact, 419.527) / own - 1) < 1e-6);
    QVERIFY(std::fabs(expandedAt(exact, 0.01) - 2 * 0.003) < 1e-9);

    // Rtpw from the water point: the point's own uncertainty (its Type A
    // here) moves Rtpw, and the curve with it. Found another way: that
    // point's ohms moved by as much, the run fitted again, the temperature
    // at a fitted point's W moves by the same.
    s.fitChoice.rtpw = std::nan("");
    const QVector<CalPoint> withWater = points.mid(0, 1) + points.mid(2);
    const RunResults base = computeResults(s, withWater);
    QVERIFY(base.curve.ok);
    const double ownK = 0.001 / std::sqrt(10.0);
    QVector<CalPoint> moved = withWater;
    moved[0].probeOhms += ownK * Its90::referenceSlope(0.01) * probe.rtpw;
    const RunResults refitted = computeResults(s, moved);
    for (double t : {231.928, 419.527}) {
        const double w = Its90::ratio(base.its90Fit.deviation, t);
        const double shift = Its90::temperature(refitted.its90Fit.deviation, w) - t;
        QVERIFY(std::fabs(shift) > 1e-4); // of the size of the point's own 0.32 mK
        const double expected = 2 * std::sqrt(std::pow(base.curve.commonK, 2) +
                                              std::pow(base.curve.randomK, 2) + shift * shift);
        QVERIFY2(std::fabs(expandedAt(base, t) / expected - 1) < 1e-4,
                 qPrintable(QStringLiteral("at %1: %2 mK, by refitting %3 mK")
                                .arg(t)
                                .arg(expandedAt(base, t) * 1000)
                                .arg(expected * 1000)));
    }
    QVERIFY(std::fabs(expandedAt(base, 0.01) - 2 * 0.003) < 1e-9);
    QVERIFY(base.curve.words.join(' ').contains(QStringLiteral("Rtpw from point 1")));
}

// u(t) = sqrt(h(t)) * (the points' scatter): a Monte Carlo of the fit itself
// (fixed seed) with the reference temperatures scattered by that much gives
// the same standard deviation of the fitted curve's temperature.
void TestRunBudget::curveUncertaintyAgainstAMonteCarlo()
{
    const Cvd::Coefficients probe{100.02, 3.9050e-3, -5.80e-7, -4.183e-12};
    const double sigmaK = 0.005;
    const int pairs = 4;
    QVector<CalPoint> points;
    std::vector<double> temperatures{0.0, 50.0, 100.0, 150.0, 200.0};
    int number = 0;
    for (double t : temperatures)
        points << recorded(++number, t, Cvd::resistance(probe, t), sigmaK * std::sqrt(pairs),
                           pairs);
    const RunResults r = computeResults(typeAOnly(), points);
    QVERIFY(r.curve.ok);
    QCOMPARE(r.curve.degreesOfFreedom, 2);
    QVERIFY(std::fabs(r.curve.randomK - sigmaK) < 1e-12);
    QCOMPARE(r.curve.commonK, 0.0);
    QCOMPARE(int(r.curve.overRange.size()), 21); // the points are on the 10 K grid
    QVERIFY(r.curve.words.join(' ').contains(QStringLiteral("5 point(s) fitted, 2 degrees")));

    std::mt19937 random(29);
    std::normal_distribution<double> scatter(0.0, sigmaK);
    const std::vector<double> at{0.0, 30.0, 100.0, 200.0};
    std::vector<double> squares(at.size(), 0.0);
    const int trials = 3000;
    for (int trial = 0; trial < trials; ++trial) {
        std::vector<Cvd::Point> scattered;
        for (double t : temperatures)
            scattered.push_back({t + scatter(random), Cvd::resistance(probe, t)});
        const Cvd::Fit fit = Cvd::fit(scattered);
        QVERIFY(fit.ok);
        for (std::size_t i = 0; i < at.size(); ++i) {
            const double e =
                Cvd::temperature(fit.coefficients, Cvd::resistance(probe, at[i])) - at[i];
            squares[i] += e * e;
        }
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double monteCarlo = std::sqrt(squares[i] / trials);
        double standard = std::nan("");
        for (const Uncertainty::CurvePoint& p : r.curve.overRange) {
            if (std::fabs(p.celsius - at[i]) < 1e-9)
                standard = p.standardK;
        }
        QVERIFY2(std::fabs(monteCarlo / standard - 1) < 0.04,
                 qPrintable(QStringLiteral("at %1: %2 mK by Monte Carlo, %3 mK")
                                .arg(at[i])
                                .arg(monteCarlo * 1000)
                                .arg(standard * 1000)));
    }
}

// Three points and three coefficients: the residuals are nil and say
// nothing; U at each point is then its own, h = 1 there.
void TestRunBudget::curveWithoutDegreesOfFreedom()
{
    const Cvd::Coefficients probe{100.02, 3.9050e-3, -5.80e-7, -4.183e-12};
    RunSetup s = typeAOnly();
    s.budget.certificateUMk = 8.0;
    s.budget.driftMk = 3.0;
    QVector<CalPoint> points;
    int number = 0;
    for (double t : {0.0, 100.0, 200.0})
        points << recorded(++number, t + 0.0003, Cvd::resistance(probe, t), 0.003, 10);
    const RunResults r = computeResults(s, points);
    QVERIFY(r.curve.ok);
    QCOMPARE(r.curve.degreesOfFreedom, 0);
    QVERIFY(std::isnan(r.curve.residualSdK));
    QVERIFY(std::fabs(r.curve.commonK - std::hypot(0.004, 0.003 / std::sqrt(3.0))) < 1e-12);
    int atPoints = 0;
    for (const Uncertainty::CurvePoint& p : r.curve.overRange) {
        for (const CalPoint& point : points) {
            if (std::fabs(p.celsius - point.referenceCelsius) > 1e-9)
                continue;
            ++atPoints;
            // The point's own budget: common and independent parts together.
            QVERIFY(std::fabs(p.expandedK -
                              r.pointUncertainties[point.number - 1].budget.expandedK) < 1e-9);
        }
    }
    QCOMPARE(atPoints, 3);
    QVERIFY(r.curve.words.join(' ').contains(QStringLiteral("none: no degrees of freedom")));
}

void TestRunBudget::conformity_data()
{
    QTest::addColumn<double>("r0");
    QTest::addColumn<double>("nominalR0");
    QTest::addColumn<QString>("toleranceClass");
    QTest::addColumn<QString>("words");
    // At 0 C a Pt100's 0.01 ohm is 25.6 mK; U (k = 2) is about 10 mK here.
    QTest::newRow("nominal Pt100") << 100.0 << 100.0 << "AA"
                                   << "class AA";
    QTest::newRow("Pt100 0.1 K off") << 100.04 << 100.0 << "A"
                                     << "class A ";
    QTest::newRow("Pt100 0.26 K off") << 100.1 << 100.0 << "B"
                                      << "class B";
    QTest::newRow("Pt100 0.51 K off") << 100.2 << 100.0 << "C"
                                      << "class C";
    QTest::newRow("Pt100 1.3 K off") << 100.5 << 100.0 << ""
                                     << "beyond class C";
    QTest::newRow("no standard R0") << 101.5 << std::nan("") << ""
                                    << "R0 101.5000 Ω is no standard value";
    QTest::newRow("Pt1000") << 1000.0 << 1000.0 << "AA"
                            << "nominal Pt1000";
    QTest::newRow("Pt500 within 1 %") << 504.0 << 500.0 << ""
                                      << "beyond class C";
}

// The tightest class whose tolerance holds the deviation from the nominal
// curve plus U (k = 2) over the validity range, 0 to 200 C here.
void TestRunBudget::conformity()
{
    QFETCH(double, r0);
    QFETCH(double, nominalR0);
    QFETCH(QString, toleranceClass);
    QFETCH(QString, words);
    Cvd::Coefficients probe = Cvd::nominal();
    probe.r0 = r0;
    RunSetup s = typeAOnly();
    s.budget.certificateUMk = 8.0;
    QVector<CalPoint> points;
    int number = 0;
    for (double t : {0.0, 100.0, 200.0})
        points << recorded(++number, t, Cvd::resistance(probe, t), 0.002, 10);
    const RunResults r = computeResults(s, points);
    QVERIFY(r.curve.ok);
    QVERIFY(r.curve.largestUK > 0.008 && r.curve.largestUK < 0.012);
    const Conformity& c = r.conformity;
    QCOMPARE(c.toleranceClass, toleranceClass);
    QVERIFY2(c.words.contains(words), qPrintable(c.words));
    if (std::isnan(nominalR0))
        QVERIFY(std::isnan(c.nominalR0));
    else
        QCOMPARE(c.nominalR0, nominalR0);
    if (!toleranceClass.isEmpty()) {
        QCOMPARE(c.fromCelsius, 0.0);
        QCOMPARE(c.toCelsius, 200.0);
        QVERIFY(c.words.contains(QStringLiteral("from 0.0 °C to 200.0 °C")));
        QVERIFY2(c.words.contains(QStringLiteral("; nearest it at ")), qPrintable(c.words));
    }
}

// The head keeps the budget's inputs and the probe's fit; a file written
// before it (no such lines, points without the span) reads with the defaults;
// a value that does not read refuses the file, naming its line.
void TestRunBudget::headLinesRoundTripAndOlderFiles()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("run.csv"));
    RunSetup setup;
    setup.recorded = true;
    setup.started = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    setup.budget.certificateUMk = 12.5;
    setup.budget.certificateK = 2.1;
    setup.budget.driftMk = 0.3;
    setup.budget.bathUniformityMk = 1.25;
    setup.budget.selfHeatingMk = 0.7;
    setup.budget.referenceFunctionMk = 0.05;
    setup.fitChoice.kind = ProbeFitChoice::Kind::Its90;
    setup.fitChoice.subRange = Its90::SubRange::WaterToTin;
    setup.fitChoice.rtpw = 25.40123456789;
    for (const double step : {std::nan(""), 0.0002}) {
        setup.budget.resolutionStepOhms = step;
        RunFile file;
        file.create(name, setup, {});
        file.close();
        const RunSetup back = RunFile::read(name).setup;
        QCOMPARE(back.budget.certificateUMk, 12.5);
        QCOMPARE(back.budget.certificateK, 2.1);
        QCOMPARE(back.budget.driftMk, 0.3);
        QCOMPARE(back.budget.bathUniformityMk, 1.25);
        QCOMPARE(back.budget.selfHeatingMk, 0.7);
        QCOMPARE(back.budget.referenceFunctionMk, 0.05);
        QCOMPARE(std::isnan(back.budget.resolutionStepOhms), std::isnan(step));
        if (!std::isnan(step))
            QCOMPARE(back.budget.resolutionStepOhms, step);
        QCOMPARE(back.fitChoice.text(), QStringLiteral("its90 water-tin"));
        QCOMPARE(back.fitChoice.rtpw, 25.40123456789);
    }
    const QString head = QString::fromLatin1(readBytes(name));
    QVERIFY(head.contains(QStringLiteral("\r\nsetup,budget certificate U mK,12.5\r\n")));
    QVERIFY(head.contains(QStringLiteral("\r\nsetup,probe fit,its90 water-tin\r\n")));

    // An older file: its head without these lines, a point line without
    // the span.
    QStringList lines = head.split(QStringLiteral("\r\n"));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) {
                                   return l.startsWith(QLatin1String("setup,budget")) ||
                                          l.startsWith(QLatin1String("setup,probe fit")) ||
                                          l.startsWith(QLatin1String("setup,probe Rtpw"));
                               }),
                lines.end());
    lines.insert(lines.size() - 1,
                 QStringLiteral("2026-03-02T09:01:00.000Z,100.000,B,138.510000,100.002100,point,"
                                "0.000250,0.000690,5,2026-03-02T09:00:00.000Z,1,,yes"));
    writeText(name, lines.join(QStringLiteral("\r\n")).toLatin1());
    const RunFile::Contents old = RunFile::read(name);
    QVERIFY2(old.leftOut.isEmpty(), qPrintable(old.leftOut.join('\n')));
    QCOMPARE(old.setup.fitChoice.text(), QStringLiteral("cvd"));
    QVERIFY(std::isnan(old.setup.fitChoice.rtpw));
    QCOMPARE(old.setup.budget.certificateUMk, BudgetInputs().certificateUMk);
    QCOMPARE(old.setup.budget.certificateK, 2.0);
    QVERIFY(std::isnan(old.setup.budget.resolutionStepOhms));
    QCOMPARE(old.points.size(), 1);
    QVERIFY(old.points[0].recorded);
    QVERIFY(std::isnan(old.points[0].referenceSpan));

    // A value that does not read.
    lines.insert(2, QStringLiteral("setup,budget drift mK,1,5"));
    writeText(name, lines.join(QStringLiteral("\r\n")).toLatin1());
    try {
        RunFile::read(name);
        QFAIL("a budget input that does not read was taken");
    } catch (const FileError& e) {
        QVERIFY2(e.text().contains(QStringLiteral("line 3")) && e.text().contains("drift"),
                 qPrintable(e.text()));
    }
}

// The settings keep the inputs (full stops whatever the locale); a stored
// value that is no number keeps the default.
void TestRunBudget::settingsKeepTheInputs()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("store.ini"));
    Registry::setFileOverride(ini);
    {
        Registry registry;
        BudgetInputs inputs;
        inputs.certificateUMk = 1.5;
        inputs.selfHeatingMk = 0.25;
        inputs.resolutionStepOhms = 1e-5;
        inputs.save(registry);
        ProbeFitChoice choice;
        choice.kind = ProbeFitChoice::Kind::Its90;
        choice.subRange = Its90::SubRange::ArgonToWater;
        choice.rtpw = 25.5;
        choice.save(registry);
        registry.flush();
    }
    QByteArray text = readBytes(ini);
    QVERIFY2(text.contains("CertificateUMk=1.5") && text.contains("ProbeFit=its90 argon-water"),
             text.constData());
    {
        const Registry registry;
        const BudgetInputs inputs = BudgetInputs::load(registry);
        QCOMPARE(inputs.certificateUMk, 1.5);
        QCOMPARE(inputs.selfHeatingMk, 0.25);
        QCOMPARE(inputs.resolutionStepOhms, 1e-5);
        const ProbeFitChoice choice = ProbeFitChoice::load(registry);
        QCOMPARE(choice.text(), QStringLiteral("its90 argon-water"));
        QCOMPARE(choice.rtpw, 25.5);
    }
    text.replace("CertificateUMk=1.5", "CertificateUMk=1,5");
    text.replace("ProbeFit=its90 argon-water", "ProbeFit=its90 water-lead");
    text.replace("ProbeRtpw=25.5", "ProbeRtpw=x");
    writeText(ini, text);
    {
        const Registry registry;
        const BudgetInputs inputs = BudgetInputs::load(registry);
        QCOMPARE(inputs.certificateUMk, BudgetInputs().certificateUMk);
        QCOMPARE(inputs.selfHeatingMk, 0.25);
        const ProbeFitChoice choice = ProbeFitChoice::load(registry);
        QCOMPARE(choice.text(), QStringLiteral("cvd"));
        QVERIFY(std::isnan(choice.rtpw));
    }
    Registry::setFileOverride(QString());

    // The fit choice's text form.
    ProbeFitChoice c;
    QString why;
    QVERIFY(ProbeFitChoice::parse(QStringLiteral("its90 water-zinc"), &c, &why));
    QCOMPARE(c.subRange, Its90::SubRange::WaterToZinc);
    QVERIFY(ProbeFitChoice::parse(QStringLiteral("cvd"), &c, &why));
    QCOMPARE(c.kind, ProbeFitChoice::Kind::Cvd);
    QVERIFY(!ProbeFitChoice::parse(QStringLiteral("its90"), &c, &why));
    QVERIFY(why.contains(QStringLiteral("water-zinc")));
    QCOMPARE(c.kind, ProbeFitChoice::Kind::Cvd); // unchanged
    BudgetInputs bad;
    bad.certificateK = 0;
    QVERIFY(bad.problem().contains(QStringLiteral("k")));
    QVERIFY(BudgetInputs().problem().isEmpty());
}

// The CSV (full stops under a German locale, each line's first field its
// section) and the JSON (numbers as numbers, null for none) read back to the
// results' own numbers.
void TestRunBudget::csvAndJsonReadBack()
{
    const Cvd::Coefficients probe{100.02, 3.9050e-3, -5.80e-7, -4.183e-12};
    RunSetup s = typeAOnly();
    s.budget.certificateUMk = 10.0;
    QVector<CalPoint> points;
    int number = 0;
    for (double t : {0.0, 100.0, 200.0, 300.0}) {
        ++number;
        points << recorded(number, t + 0.001 * number, Cvd::resistance(probe, t), 0.002, 10);
    }
    CalPoint planned;
    planned.number = 5;
    planned.setPoint = 400.0;
    points << planned;
    const RunResults r = computeResults(s, points);
    QVERIFY(r.fitted && r.curve.ok);

    const QString csv = resultsCsv(r);
    QVERIFY(!csv.contains(QRegularExpression(QStringLiteral("\\d,\\d{3}\\b[^,]"))) ||
            csv.contains(QStringLiteral("."))); // decimals use the full stop
    QSet<QString> sections;
    QStringList pointRows;
    for (const QString& line : csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        sections << line.section(',', 0, 0);
        if (line.startsWith(QLatin1String("point,")) && line.section(',', 1, 1) != "number")
            pointRows << line;
    }
    QCOMPARE(sections,
             (QSet<QString>{"setup", "fit", "point", "budget", "curve", "curve U", "conformity"}));
    QCOMPARE(pointRows.size(), 4); // the planned point has no row
    const QStringList first = pointRows[0].split(',');
    QCOMPARE(first[1], QStringLiteral("1"));
    QVERIFY(std::fabs(first[7].toDouble() - r.pointUncertainties[0].budget.expandedK * 1000) <
            1e-4);
    QVERIFY(csv.contains(QStringLiteral("fit,coefficient,R0,")));
    QVERIFY(csv.contains(QStringLiteral("fit,range C,0.001,300.004")));

    const QByteArray bytes = QJsonDocument(resultsJson(r)).toJson();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(bytes, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject fit = json["fit"].toObject();
    QCOMPARE(fit["kind"].toString(), QStringLiteral("cvd"));
    QVERIFY(fit["sub_range"].isNull());
    QCOMPARE(fit["coefficients"].toObject()["R0"].toDouble(), r.cvdFit.coefficients.r0);
    QCOMPARE(fit["degrees_of_freedom"].toInt(), 1); // R0, A, B from four points
    QCOMPARE(fit["points_used"].toInt(), 4);
    QCOMPARE(fit["range"].toObject()["to"].toDouble(), 300.004);
    QCOMPARE(fit["residual_sd_mk"].toDouble(), r.curve.residualSdK * 1000);
    QVERIFY(fit["probe_rtpw"].isNull());
    QCOMPARE(json["inputs"].toObject()["certificate_U_mk"].toDouble(), 10.0);
    const QJsonArray jsonPoints = json["points"].toArray();
    QCOMPARE(jsonPoints.size(), 5);
    const QJsonObject p0 = jsonPoints[0].toObject();
    QCOMPARE(p0["U_mk"].toDouble(), r.pointUncertainties[0].budget.expandedK * 1000);
    QCOMPARE(p0["k"].toDouble(), 2.0);
    const QJsonArray budget = p0["budget"].toArray();
    QCOMPARE(budget.size(), int(r.pointUncertainties[0].budget.components.size()));
    QCOMPARE(budget[0].toObject()["dof"].toDouble(), 9.0);
    QVERIFY(budget[2].toObject()["dof"].isNull()); // Type B: infinite
    QCOMPARE(budget[2].toObject()["contribution_mk"].toDouble(), 5.0);
    QVERIFY(jsonPoints[4].toObject()["U_mk"].isNull());
    QVERIFY(jsonPoints[4].toObject()["reference_c"].isNull());
    const QJsonObject curve = json["curve"].toObject();
    QCOMPARE(curve["U_max_mk"].toDouble(), r.curve.largestUK * 1000);
    QCOMPARE(curve["over_range"].toArray().size(), int(r.curve.overRange.size()));
    QCOMPARE(curve["degrees_of_freedom"].toInt(), 1);
    QCOMPARE(json["conformity"].toObject()["class"].toString(), r.conformity.toleranceClass);
}

QTEST_GUILESS_MAIN(TestRunBudget)
#include "tst_run_budget.moc"
