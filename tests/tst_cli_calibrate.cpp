// morvane-cli calibrate end to end against the simulated instrument and its
// bath controller, each on a pseudo-terminal, the bath quick (a time constant
// of half a second): the plan run in order with a repeated point, its JSON
// and run file; plans and set-ups refused before anything is sent; a point
// that never becomes stable; Ctrl+C; the controller's port lost.
#include "CalibrationRun.h"
#include "CliRun.h"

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
};

// 0, 50, 100 and 0 again: four points in the plan's order, the ice point kept
// twice; the fit of R0, A and B from three temperatures has one degree of
// freedom and recovers the simulated probe.
void TestCliCalibrate::runsThePlanInOrderAndFits()
{
    CliFixture fx(bathOptions());
    QVERIFY(fx.started);
    const QString runFile = fx.dir.filePath(QStringLiteral("run.csv"));
    // One pair a point keeps the run short (the pairs' means are checked
    // elsewhere).
    QStringList args = quickRun(fx, QStringLiteral("0,50,100,0"));
    args[args.indexOf(QStringLiteral("--pairs")) + 1] = QStringLiteral("1");
    const CliRun r = fx.run(args + QStringList{QStringLiteral("--run"), runFile}, 90000);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(setPointsSent(fx), (QStringList{"SOUR:SPO 0.000", "SOUR:SPO 50.000",
                                             "SOUR:SPO 100.000", "SOUR:SPO 0.000"}));
    QVERIFY2(r.err.contains(QStringLiteral("Point 4 of 4, 0 °C: recorded")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("about")));

    const QJsonObject o = lastJsonLine(r.out);
    QCOMPARE(o.value("run_file").toString(), QFileInfo(runFile).absoluteFilePath());
    QCOMPARE(o.value("dof").toInt(-1), 1);
    QCOMPARE(o.value("fitted").toArray(), (QJsonArray{"r0", "a", "b"}));
    const QJsonObject k = o.value("coefficients").toObject();
    QVERIFY2(std::fabs(k.value("r0").toDouble() - 100.05) < 0.005, qPrintable(r.out));
    QVERIFY2(std::fabs(k.value("a").toDouble() - 3.91e-3) < 2e-5, qPrintable(r.out));
    const QJsonArray points = o.value("points").toArray();
    QCOMPARE(points.size(), 4);
    const double setPoints[] = {0, 50, 100, 0};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject p = points[i].toObject();
        QCOMPARE(p.value("set_point").toDouble(), setPoints[i]);
        QVERIFY(p.value("reference").isDouble());
        QVERIFY(std::fabs(p.value("reference").toDouble() - setPoints[i]) < 0.1);
        QVERIFY(p.value("probe_ohms").isDouble());
        QVERIFY(p.value("residual_mk").isDouble());
        QVERIFY2(std::fabs(p.value("residual_mk").toDouble()) < 20, qPrintable(r.out));
        QCOMPARE(p.value("flags").toArray(), QJsonArray());
    }

    // The run file as the window writes it: its set-up, the plan, each point.
    const RunFile::Contents file = RunFile::read(runFile);
    QVERIFY(file.setup.recorded);
    QCOMPARE(file.setup.pairs, 1);
    QCOMPARE(file.setup.windowSeconds, 3.0);
    QCOMPARE(file.setup.model, QStringLiteral("QZ7732"));
    QCOMPARE(file.points.size(), 4);
    for (const CalPoint& p : file.points)
        QVERIFY(p.recorded);
    QVERIFY(file.readings >= 4 * 2 * 2); // two channels, a pair to settle and one recorded
    checkPutBack(fx);
}

void TestCliCalibrate::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stored"); // more of the settings file
    QTest::addColumn<QString>("words");
    const QString cvd = QStringLiteral("--reference-cvd");
    QTest::newRow("above the controller's limit")
        << QStringList{"--points", "0,350"} << QString() << "above the bath controller's highest";
    QTest::newRow("end point below its limit")
        << QStringList{"--points", "0", "--end-point", "-100"} << QString() << "-80";
    QTest::newRow("lower limit of the stored profile")
        << QStringList{"--points", "0,100"}
        << "[Calibration%20bath%20controller]\nLowestSetPoint=10\n"
        << "lowest";
    QTest::newRow("a point no number")
        << QStringList{"--points", "0,1OO"} << QString() << "\"1OO\" is no number";
    QTest::newRow("no points") << QStringList{} << QString() << "needs --points";
    QTest::newRow("window 0") << QStringList{"--points", "0", "--window", "0"} << QString()
                              << "--window";
    QTest::newRow("pairs 1.5") << QStringList{"--points", "0", "--pairs", "1.5"} << QString()
                               << "--pairs";
    QTest::newRow("tolerance -1") << QStringList{"--points", "0", "--tolerance", "-1"} << QString()
                                  << "--tolerance";
    QTest::newRow("reference C") << QStringList{"--points", "0", "--reference", "C"} << QString()
                                 << "A or B";
    QTest::newRow("three coefficients")
        << QStringList{"--points", "0", cvd, "100,3.9083E-03,-5.775E-07"} << QString()
        << "four numbers";
    QTest::newRow("no platinum reference")
        << QStringList{"--points", "0", cvd, "50,3.9083E-03,-5.775E-07,-4.183E-12"} << QString()
        << "R0";
    QTest::newRow("stored reference not a number")
        << QStringList{"--points", "0"} << "[Calibration]\nReferenceR0=1OO\n"
        << "The stored Calibration set-up: The reference's R0 \"1OO\" is no number";
    const QString its90 = QStringLiteral("--reference-its90");
    QTest::newRow("ITS-90: unknown sub-range")
        << QStringList{"--points", "0", its90, "25.5,water-lead,-1e-4"} << QString()
        << "no ITS-90 sub-range";
    QTest::newRow("ITS-90: coefficients short")
        << QStringList{"--points", "0", its90, "25.5,water-zinc,-1e-4"} << QString()
        << "has 2 coefficient(s) (a8, b8); 1 given";
    QTest::newRow("ITS-90: not a standard thermometer")
        << QStringList{"--points", "0", its90, "1000,water-tin,-1e-4,2e-5"} << QString()
        << "Rtpw of 1000";
    QTest::newRow("ITS-90 and CVD both")
        << QStringList{"--points", "0",
                       its90,      "25.5,water-indium,-1e-4",
                       cvd,        "100,3.9083E-03,-5.775E-07,-4.183E-12"}
        << QString() << "not both";
    QTest::newRow("existing run file")
        << QStringList{"--points", "0", "--run", "@settings"} << QString() << "never overwritten";
}

// Usage status 2 with words, and not a byte to the instrument or the bath.
void TestCliCalibrate::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stored);
    QFETCH(QString, words);
    CliFixture fx(bathOptions());
    QVERIFY(fx.started);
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

QTEST_MAIN(TestCliCalibrate)
#include "tst_cli_calibrate.moc"
