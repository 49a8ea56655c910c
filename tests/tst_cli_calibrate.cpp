// morvane-cli calibrate end to end against the simulated instrument and its
// bath controller, each on a pseudo-terminal, the bath quick (a time constant
// of half a second): the plan run in order with a repeated point, a standard
// thermometer of an ITS-90 certificate as the reference and an uncertainty
// budget, its JSON and run file; plans, set-ups and budgets refused before
// anything is sent; a point that never becomes stable; Ctrl+C; the
// controller's port lost; the output of a standard thermometer's ITS-90 fit.
#include "CalibrationRun.h"
#include "CliCalibrate.h"
#include "CliRun.h"
#include "CvdCurve.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

PtySimulator::Options bathOptions()
{
    PtySimulator::Options o;
    o.bathController = true;
    o.bathTauSeconds = 0.5;
    return o;
}

// The options of a quick run: a window of a few seconds, two pairs a point,
// and a drift limit the noise of so short a window keeps within.
QStringList quickRun(const CliFixture& fx, const QString& points)
{
    return {QStringLiteral("--json"),        QStringLiteral("calibrate"),
            QStringLiteral("--bath-port"),   fx.sim.controllerPortName(),
            QStringLiteral("--points"),      points,
            QStringLiteral("--window"),      QStringLiteral("3"),
            QStringLiteral("--pairs"),       QStringLiteral("2"),
            QStringLiteral("--drift-limit"), QStringLiteral("1000")};
}

// A standard thermometer's certificate, as the simulator and the command line
// take it.
const char* const kSprtText = "25.5,water-zinc,-1.2e-4,-2.1e-5";
const Its90::Thermometer kSprt{25.5, {Its90::SubRange::WaterToZinc, -1.2e-4, -2.1e-5}};

QJsonObject lastJsonLine(const QString& text)
{
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return QJsonDocument::fromJson(lines.constLast().toUtf8()).object();
}

QStringList controllerCommands(const CliFixture& fx)
{
    QStringList list;
    for (const QByteArray& c : fx.sim.controllerCommands())
        list << QString::fromLatin1(c);
    return list;
}

// The set points the controller was told, in order.
QStringList setPointsSent(const CliFixture& fx)
{
    return controllerCommands(fx).filter(QStringLiteral("SOUR:SPO "));
}

// The commands after the last "ME": the units and input put back, "LO" last.
void checkPutBack(const CliFixture& fx)
{
    const QStringList commands = fx.commands();
    QVERIFY(!commands.isEmpty());
    QCOMPARE(commands.constLast(), QStringLiteral("LO"));
    const QStringList tail = commands.mid(commands.lastIndexOf(QStringLiteral("ME")) + 1);
    QVERIFY2(tail.size() >= 4, qPrintable(tail.join(' ')));
    // The simulator starts in degrees Celsius on input A.
    QCOMPARE(tail.mid(tail.size() - 4), (QStringList{"UN C", "IN A", "SU", "LO"}));
}

} // namespace

class TestCliCalibrate : public QObject {
    Q_OBJECT

private slots:
    void runsThePlanInOrderAndFits();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void pointThatNeverSettlesIsLeft();
    void ctrlCLeavesTheBathAndPutsTheInstrumentBack();
    void lostControllerPortStopsTheRun();
    void its90FitOutput();
};

// 0, 50, 100 and 0 again: four points in the plan's order, the ice point kept
// twice; the reference a standard thermometer of an ITS-90 certificate; the
// fit of R0, A and B from three temperatures has one degree of freedom and
// recovers the simulated probe; each point has its uncertainty budget, made
// with the inputs of a budget file and the options over it.
void TestCliCalibrate::runsThePlanInOrderAndFits()
{
    PtySimulator::Options options = bathOptions();
    options.referenceIts90 = kSprt;
    // Half a millikelvin of noise a reading: the fit's check below is about
    // the curves, not the scatter of two pairs.
    options.bathNoiseCelsius = 0.0005;
    CliFixture fx(options);
    QVERIFY(fx.started);
    const QString runFile = fx.dir.filePath(QStringLiteral("run.csv"));
    const QString budgetFile =
        fx.writeFile(QStringLiteral("budget.txt"),
                     "\xEF\xBB\xBF# the reference's certificate (a byte order mark first)\n"
                     "cert-u = 2\n"
                     "cert-k = 2   # as stated\n"
                     "\n"
                     "drift = 5\n"
                     "uniformity=1.5\n");
    QVERIFY(!budgetFile.isEmpty());
    // Two pairs a point, the fewest a Type A takes (the pairs' means are
    // checked elsewhere).
    const QStringList budget{"--reference-its90", kSprtText, "--budget-file",  budgetFile,
                             "--drift",           "1",       "--self-heating", "0.5"};
    const CliRun r = fx.run(
        quickRun(fx, QStringLiteral("0,50,100,0")) + budget + QStringList{"--run", runFile}, 90000);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(setPointsSent(fx), (QStringList{"SOUR:SPO 0.000", "SOUR:SPO 50.000",
                                             "SOUR:SPO 100.000", "SOUR:SPO 0.000"}));
    QVERIFY2(r.err.contains(QStringLiteral("Point 4 of 4, 0 °C: recorded")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("about")));

    const QJsonObject o = lastJsonLine(r.out);
    QCOMPARE(o.value("run_file").toString(), QFileInfo(runFile).absoluteFilePath());
    QCOMPARE(o.value("dof").toInt(-1), 1);
    QCOMPARE(o.value("fitted").toArray(), (QJsonArray{"r0", "a", "b"}));
    QCOMPARE(o.value("fit").toObject().value("kind").toString(), QStringLiteral("cvd"));
    const QJsonObject k = o.value("coefficients").toObject();
    const Cvd::Coefficients fitted{k.value("r0").toDouble(), k.value("a").toDouble(),
                                   k.value("b").toDouble(), k.value("c").toDouble()};
    const Cvd::Coefficients probe = options.probe; // the simulator's true probe
    QVERIFY2(std::fabs(fitted.r0 - probe.r0) < 0.005, qPrintable(r.out));
    QVERIFY2(std::fabs(fitted.a - probe.a) < 2e-5, qPrintable(r.out));
    // The file's inputs with the options over them.
    const QJsonObject inputs = o.value("budget_inputs").toObject();
    QCOMPARE(inputs.value("certificate_U_mk").toDouble(), 2.0);
    QCOMPARE(inputs.value("drift_mk").toDouble(), 1.0);
    QCOMPARE(inputs.value("bath_uniformity_mk").toDouble(), 1.5);
    QCOMPARE(inputs.value("self_heating_mk").toDouble(), 0.5);
    QVERIFY(o.value("curve").toObject().value("U_max_mk").toDouble() > 0);
    QVERIFY(o.value("conformity").toObject().contains("words"));

    const QJsonArray points = o.value("points").toArray();
    QCOMPARE(points.size(), 4);
    const double setPoints[] = {0, 50, 100, 0};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject p = points[i].toObject();
        const QString at = QStringLiteral("point %1: %2")
                               .arg(i + 1)
                               .arg(QString::fromUtf8(QJsonDocument(p).toJson()));
        QCOMPARE(p.value("set_point").toDouble(), setPoints[i]);
        QVERIFY(p.value("reference").isDouble());
        const double t = p.value("reference").toDouble();
        QVERIFY(std::fabs(t - setPoints[i]) < 0.1);
        QVERIFY(p.value("probe_ohms").isDouble());
        QVERIFY(p.value("residual_mk").isDouble());
        QVERIFY2(std::fabs(p.value("residual_mk").toDouble()) < 20, qPrintable(r.out));
        QCOMPARE(p.value("flags").toArray(), QJsonArray());
        // The fitted curve against the simulator's probe where the point is.
        const double offMk =
            (Cvd::resistance(fitted, t) - Cvd::resistance(probe, t)) / Cvd::slope(probe, t) * 1000;
        QVERIFY2(std::fabs(offMk) < 2,
                 qPrintable(QStringLiteral("%1 mK at %2").arg(offMk).arg(at)));

        // Its budget: the Type A of each channel's mean is its sd over the
        // root of the pairs, the probe's in kelvin by the probe's own slope;
        // u their root sum of squares with the rest, U twice u.
        const int pairs = p.value("pairs").toInt();
        QCOMPARE(pairs, 2);
        const QJsonArray rows = p.value("budget").toArray();
        QVERIFY2(rows.size() >= 8, qPrintable(at));
        double squares = 0;
        for (const QJsonValue& row : rows)
            squares += std::pow(row.toObject().value("contribution_mk").toDouble(), 2);
        const QJsonObject typeARef = rows[0].toObject();
        const QJsonObject typeAProbe = rows[1].toObject();
        QCOMPARE(typeARef.value("component").toString(),
                 QStringLiteral("Type A, reference (mean)"));
        QVERIFY2(std::fabs(typeARef.value("contribution_mk").toDouble() -
                           p.value("reference_sd_mk").toDouble() / std::sqrt(pairs)) < 1e-9,
                 qPrintable(at));
        QCOMPARE(typeAProbe.value("component").toString(), QStringLiteral("Type A, probe (mean)"));
        const double probeTypeAMk =
            p.value("probe_sd_ohms").toDouble() / std::sqrt(pairs) / Cvd::slope(probe, t) * 1000;
        QVERIFY2(std::fabs(typeAProbe.value("contribution_mk").toDouble() - probeTypeAMk) <=
                     0.005 * probeTypeAMk + 1e-9,
                 qPrintable(at));
        const double u = p.value("u_mk").toDouble();
        QVERIFY2(u > 1 && std::fabs(u - std::sqrt(squares)) < 1e-9, qPrintable(at));
        QCOMPARE(p.value("k").toDouble(), 2.0);
        QVERIFY2(std::fabs(p.value("U_mk").toDouble() - 2 * u) < 1e-9, qPrintable(at));
        QVERIFY(p.value("effective_dof").toDouble() > 1);
    }

    // The run file as the window writes it: its set-up, the plan, each point.
    const RunFile::Contents file = RunFile::read(runFile);
    QVERIFY(file.setup.recorded);
    QCOMPARE(file.setup.pairs, 2);
    QCOMPARE(file.setup.windowSeconds, 3.0);
    QCOMPARE(file.setup.model, QStringLiteral("QZ7732"));
    QVERIFY(file.setup.its90.has_value());
    QCOMPARE(file.setup.budget.driftMk, 1.0);
    QCOMPARE(file.points.size(), 4);
    for (const CalPoint& p : file.points)
        QVERIFY(p.recorded);
    QVERIFY(file.readings >= 4 * 2 * 3); // two channels, a pair to settle and two recorded
    checkPutBack(fx);
}

void TestCliCalibrate::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stored"); // more of the settings file
    QTest::addColumn<QString>("words");
    QTest::addColumn<QByteArray>("budget"); // a budget file, "@budget" in the arguments
    const QString cvd = QStringLiteral("--reference-cvd");
    QTest::newRow("above the controller's limit")
        << QStringList{"--points", "0,350"} << QString() << "above the bath controller's highest"
        << QByteArray();
    QTest::newRow("end point below its limit")
        << QStringList{"--points", "0", "--end-point", "-100"} << QString() << "-80"
        << QByteArray();
    QTest::newRow("lower limit of the stored profile")
        << QStringList{"--points", "0,100"}
        << "[Calibration%20bath%20controller]\nLowestSetPoint=10\n"
        << "lowest" << QByteArray();
    QTest::newRow("a point no number")
        << QStringList{"--points", "0,1OO"} << QString() << "\"1OO\" is no number" << QByteArray();
    QTest::newRow("no points") << QStringList{} << QString() << "needs --points" << QByteArray();
    QTest::newRow("window 0") << QStringList{"--points", "0", "--window", "0"} << QString()
                              << "--window" << QByteArray();
    QTest::newRow("pairs 1.5") << QStringList{"--points", "0", "--pairs", "1.5"} << QString()
                               << "--pairs" << QByteArray();
    QTest::newRow("tolerance -1") << QStringList{"--points", "0", "--tolerance", "-1"} << QString()
                                  << "--tolerance" << QByteArray();
    QTest::newRow("reference C") << QStringList{"--points", "0", "--reference", "C"} << QString()
                                 << "A or B" << QByteArray();
    QTest::newRow("three coefficients")
        << QStringList{"--points", "0", cvd, "100,3.9083E-03,-5.775E-07"} << QString()
        << "four numbers" << QByteArray();
    QTest::newRow("no platinum reference")
        << QStringList{"--points", "0", cvd, "50,3.9083E-03,-5.775E-07,-4.183E-12"} << QString()
        << "R0" << QByteArray();
    QTest::newRow("stored reference not a number")
        << QStringList{"--points", "0"} << "[Calibration]\nReferenceR0=1OO\n"
        << "The stored Calibration set-up: The reference's R0 \"1OO\" is no number" << QByteArray();
    QTest::newRow("stored ITS-90 reference that does not read")
        << QStringList{"--points", "0"}
        << "[Calibration]\nReferenceKind=ITS-90\nReferenceIts90=25.5,water-lead,-1e-4\n"
        << "The stored Calibration set-up: " << QByteArray();
    const QString its90 = QStringLiteral("--reference-its90");
    QTest::newRow("ITS-90: unknown sub-range")
        << QStringList{"--points", "0", its90, "25.5,water-lead,-1e-4"} << QString()
        << "no ITS-90 sub-range" << QByteArray();
    QTest::newRow("ITS-90: coefficients short")
        << QStringList{"--points", "0", its90, "25.5,water-zinc,-1e-4"} << QString()
        << "has 2 coefficient(s) (a8, b8); 1 given" << QByteArray();
    QTest::newRow("ITS-90: not a standard thermometer")
        << QStringList{"--points", "0", its90, "1000,water-tin,-1e-4,2e-5"} << QString()
        << "Rtpw of 1000" << QByteArray();
    QTest::newRow("ITS-90 and CVD both")
        << QStringList{"--points", "0",
                       its90,      "25.5,water-indium,-1e-4",
                       cvd,        "100,3.9083E-03,-5.775E-07,-4.183E-12"}
        << QString() << "not both" << QByteArray();
    QTest::newRow("existing run file") << QStringList{"--points", "0", "--run", "@settings"}
                                       << QString() << "never overwritten" << QByteArray();
    const QString file = QStringLiteral("--budget-file");
    QTest::newRow("budget: option below 0")
        << QStringList{"--points", "0", "--cert-u", "-1"} << QString() << "--cert-u needs mK from 0"
        << QByteArray();
    QTest::newRow("budget: k of 0") << QStringList{"--points", "0", "--cert-k", "0"} << QString()
                                    << "--cert-k needs" << QByteArray();
    QTest::newRow("budget: file line without =")
        << QStringList{"--points", "0", file, "@budget"} << QString() << "line 3 (\"drift 5\")"
        << QByteArray("cert-u = 2\n# a comment\ndrift 5\n");
    QTest::newRow("budget: file value no number")
        << QStringList{"--points", "0", file, "@budget"} << QString()
        << "line 2: uniformity needs mK" << QByteArray("\r\nuniformity = 1,5\r\n");
    QTest::newRow("budget: file name unknown")
        << QStringList{"--points", "0", file, "@budget"} << QString() << "line 1: \"cert-x\""
        << QByteArray("cert-x = 1\n");
    QTest::newRow("budget: file missing") << QStringList{"--points", "0", file, "@settings.none"}
                                          << QString() << "--budget-file" << QByteArray();
    QTest::newRow("budget: reference function with a CVD reference")
        << QStringList{"--points", "0", "--reference-function", "0.1"} << QString()
        << "only for a reference" << QByteArray();
    QTest::newRow("fit: unknown sub-range")
        << QStringList{"--points", "0", "--probe-fit", "its90:water-lead"} << QString()
        << "--probe-fit is cvd or its90" << QByteArray();
    QTest::newRow("fit: ITS-90 with no Rtpw")
        << QStringList{"--points", "50,100", "--probe-fit", "its90:water-zinc"} << QString()
        << "--probe-rtpw" << QByteArray();
    QTest::newRow("fit: too few points in its sub-range")
        << QStringList{"--points", "0,50", "--probe-fit", "its90:water-zinc"} << QString()
        << "the plan has 1 there" << QByteArray();
    QTest::newRow("budget: stored k of 0")
        << QStringList{"--points", "0"} << "[Calibration%20budget]\nCertificateK=0\n"
        << "The budget's inputs: The reference certificate's k" << QByteArray();
    QTest::newRow("fit: Rtpw without an ITS-90 fit")
        << QStringList{"--points", "0", "--probe-rtpw", "25.5"} << QString() << "goes with"
        << QByteArray();
}

// Usage status 2 with words, and not a byte to the instrument or the bath.
void TestCliCalibrate::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stored);
    QFETCH(QString, words);
    QFETCH(QByteArray, budget);
    CliFixture fx(bathOptions());
    QVERIFY(fx.started);
    if (!budget.isEmpty())
        args.replaceInStrings(QStringLiteral("@budget"),
                              fx.writeFile(QStringLiteral("budget.txt"), budget));
    if (!stored.isEmpty()) {
        QFile file(fx.settings);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n" + stored.toLatin1());
    }
    args.replaceInStrings(QStringLiteral("@settings"), fx.settings);
    const CliRun r = fx.run(QStringList{QStringLiteral("calibrate"), QStringLiteral("--bath-port"),
                                        fx.sim.controllerPortName()} +
                            args);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QVERIFY(fx.commands().isEmpty());
    QVERIFY(controllerCommands(fx).isEmpty());
}

// A standard deviation limit no reading meets: after the point's time limit
// (6 s) the point is left with its reason, the run ends, and the status says
// a point never became stable.
void TestCliCalibrate::pointThatNeverSettlesIsLeft()
{
    CliFixture fx(bathOptions());
    QVERIFY(fx.started);
    const QStringList args =
        quickRun(fx, QStringLiteral("20")) +
        QStringList{"--sd-limit", "0.0001", "--point-limit",
                    "0.1",        "--run",  fx.dir.filePath(QStringLiteral("left.csv"))};
    const CliRun r = fx.run(args, 30000);
    QVERIFY2(r.status == 7, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("left unrecorded, not stable near 20 °C")),
             qPrintable(r.err));
    const QJsonObject o = lastJsonLine(r.out);
    QVERIFY(o.value("coefficients").isNull());
    const QJsonObject p = o.value("points").toArray().at(0).toObject();
    QVERIFY(p.value("reference").isNull());
    QVERIFY(p.value("residual_mk").isNull());
    QCOMPARE(p.value("flags").toArray(), QJsonArray{"not recorded"});
    QVERIFY2(p.value("reason").toString().contains("sd"), qPrintable(r.out));
    checkPutBack(fx);
}

// Ctrl+C while the bath approaches: status 130, nothing more to the bath,
// the units and input put back, "LO" last.
void TestCliCalibrate::ctrlCLeavesTheBathAndPutsTheInstrumentBack()
{
    CliFixture fx(bathOptions());
    QVERIFY(fx.started);
    QProcess process;
    fx.start(process, quickRun(fx, QStringLiteral("50,100")) +
                          QStringList{"--run", fx.dir.filePath(QStringLiteral("stopped.csv"))});
    QTRY_VERIFY_WITH_TIMEOUT(setPointsSent(fx).size() == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fx.commands().contains(QStringLiteral("ME")), 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    const CliRun r = CliFixture::finish(process);
    QCOMPARE(r.status, 130);
    QVERIFY2(r.err.contains(QStringLiteral("the bath is left as it is")), qPrintable(r.err));
    QCOMPARE(setPointsSent(fx), QStringList{"SOUR:SPO 50.000"});
    checkPutBack(fx);
    const QJsonObject o = lastJsonLine(r.out);
    QCOMPARE(o.value("points").toArray().size(), 2);
}

// The controller's port goes away: status 3 with words, the instrument put
// back all the same.
void TestCliCalibrate::lostControllerPortStopsTheRun()
{
    CliFixture fx(bathOptions());
    QVERIFY(fx.started);
    QProcess process;
    fx.start(process, quickRun(fx, QStringLiteral("50")) +
                          QStringList{"--run", fx.dir.filePath(QStringLiteral("lost.csv"))});
    QTRY_VERIFY_WITH_TIMEOUT(setPointsSent(fx).size() == 1, 10000);
    fx.sim.stopController();
    const CliRun r = CliFixture::finish(process);
    QVERIFY2(r.status == 3, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("the bath is left as it is")), qPrintable(r.err));
    checkPutBack(fx);
}

// A standard thermometer under test fitted by the deviation function of
// water to zinc, its Rtpw from the point at 0.01 C, one point not recorded:
// the output names the sub-range's coefficients as they were made, the
// degrees of freedom of the three points that fix them, each recorded point's
// U, and nulls for the point not recorded.
void TestCliCalibrate::its90FitOutput()
{
    const Its90::Thermometer standard{25.4983, {Its90::SubRange::WaterToZinc, -3.1e-5, 6.0e-6}};
    CalibrateResult result;
    RunSetup& setup = result.setup;
    setup.its90 = kSprt;
    setup.resolution = QStringLiteral("high");
    setup.budget.certificateUMk = 2.0;
    setup.budget.referenceFunctionMk = 0.1;
    setup.fitChoice.kind = ProbeFitChoice::Kind::Its90;
    setup.fitChoice.subRange = Its90::SubRange::WaterToZinc;
    const double temperatures[] = {0.01, 100.0, 231.928, 150.0, 419.527};
    for (int i = 0; i < 5; ++i) {
        CalPoint p;
        p.number = i + 1;
        p.setPoint = temperatures[i];
        p.recorded = i != 3;
        if (p.recorded) {
            p.referenceCelsius = temperatures[i];
            p.referenceSd = 0.0003;
            p.probeOhms = Its90::resistanceAt(standard, temperatures[i]);
            p.probeSd = 0.00003;
            p.pairs = 3;
        }
        result.points.append(p);
    }
    result.notRecorded.insert(4, QStringLiteral("left: not stable"));
    const RunResults results = computeResults(setup, result.points);
    const QJsonObject o = calibrationJson(result, results);
    const QString all = QString::fromUtf8(QJsonDocument(o).toJson());

    QCOMPARE(o.value("fit").toObject().value("kind").toString(), QStringLiteral("its90"));
    QCOMPARE(o.value("fitted").toArray(), (QJsonArray{"a8", "b8"}));
    QCOMPARE(o.value("dof").toInt(-1), 1);
    const QJsonObject k = o.value("coefficients").toObject();
    QVERIFY2(std::fabs(k.value("a8").toDouble() - standard.deviation.a) < 1e-8, qPrintable(all));
    QVERIFY2(std::fabs(k.value("b8").toDouble() - standard.deviation.b) < 1e-8, qPrintable(all));
    QVERIFY2(std::fabs(k.value("rtpw").toDouble() - standard.rtpw) < 1e-6, qPrintable(all));
    QCOMPARE(o.value("range").toArray().size(), 2);
    const QJsonArray points = o.value("points").toArray();
    QCOMPARE(points.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QJsonObject p = points[i].toObject();
        if (i == 3) {
            QVERIFY(p.value("reference").isNull());
            QVERIFY(p.value("U_mk").isNull());
            QCOMPARE(p.value("reason").toString(), QStringLiteral("left: not stable"));
            continue;
        }
        QVERIFY2(p.value("U_mk").toDouble() > 2.0, qPrintable(all)); // the certificate's alone
        QCOMPARE(p.value("budget").toArray().size(), 10); // with the reference function's row
    }
    const QStringList lines = calibrationLines(result, results);
    QVERIFY2(lines.filter(QStringLiteral("a8")).size() == 1, qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(", U \\d+\\.\\d\\d mK"))).size(), 4);
    QCOMPARE(lines.filter(QStringLiteral("4. 150.000 °C: not recorded")).size(), 1);
}

QTEST_MAIN(TestCliCalibrate)
#include "tst_cli_calibrate.moc"
