// The simulated bath's controller on its own pseudo-terminal: what it answers,
// how its set point moves the bath the instrument's probes read, its faults,
// and losing its port while the instrument's stays.
#include "PtySimulator.h"
#include "SimPtyClient.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <cmath>

#include <poll.h>

namespace {

using ControllerFault = PtySimulator::ControllerFault;

// A bath held at 25 C (a long time constant) with its controller.
PtySimulator::Options bathAt25()
{
    PtySimulator::Options options;
    options.bathController = true;
    options.bathTauSeconds = 1000.0;
    options.bathPlan = {{0.0, 25.0}};
    return options;
}

// One answer: a number with 3 decimals on a line ending CR LF; NaN otherwise.
double answerValue(const QByteArray& answer)
{
    static const QRegularExpression format(QStringLiteral("^-?\\d+\\.\\d{3}\r\n$"));
    if (!format.match(QString::fromLatin1(answer)).hasMatch())
        return std::nan("");
    return answer.trimmed().toDouble();
}

// What the instrument's channel reads now, in C.
double instrumentReading(PtyClient& instrument)
{
    if (!instrument.send("ME\r"))
        return std::nan("");
    const QList<QByteArray> fields = instrument.readLine().trimmed().split(',');
    bool ok = false;
    const double value = fields.value(1).toDouble(&ok);
    return fields.size() == 2 && fields[0] == "0" && ok ? value : std::nan("");
}

} // namespace

class TestSimController : public QObject {
    Q_OBJECT
private slots:
    void setPointMovesTheBath_data();
    void setPointMovesTheBath();
    void answers_data();
    void answers();
    void faults_data();
    void faults();
    void losingThePort_data();
    void losingThePort();
};

void TestSimController::setPointMovesTheBath_data()
{
    QTest::addColumn<double>("tau");
    QTest::addColumn<double>("clockRate");
    // Either way the bath settles to 10 mK in about 2.5 s of the wall's
    // clock: a controller on a clock of its own would see the second one
    // settle 20 times as slowly.
    QTest::newRow("tau 0.25 s") << 0.25 << 1.0;
    QTest::newRow("tau 5 s, clock 20 times as fast") << 5.0 << 20.0;
}

void TestSimController::setPointMovesTheBath()
{
    QFETCH(double, tau);
    QFETCH(double, clockRate);
    PtySimulator::Options options;
    options.bathController = true; // a bath without asking for one
    options.bathTauSeconds = tau;
    options.clockRate = clockRate;
    // A plan step due about 1 s of the wall's clock on: the controller's set
    // point takes its place.
    const double planStep = clockRate * 1.0;
    options.bathPlan = {{0.0, 20.0}, {planStep, 50.0}};
    PtySimulator sim(options);
    QVERIFY(sim.start());
    QVERIFY(sim.controllerPortName().startsWith("/dev/pts/"));
    QVERIFY(sim.controllerPortName() != sim.portName());
    PtyClient controller(sim.controllerPortName());
    PtyClient instrument(sim.portName());
    QVERIFY(controller.fd() >= 0 && instrument.fd() >= 0);
    QVERIFY(std::fabs(instrumentReading(instrument) - 20.0) < 0.05);

    // CR, LF and CR LF each end a line; the set point command gets no answer.
    QVERIFY(controller.send("SOUR:SPO 100.000\rSOUR:SPO?\n"));
    QCOMPARE(controller.readLine(2000, '\n'), QByteArray("100.000\r\n"));
    QVERIFY(controller.send("MEAS:TEMP?\r\n"));
    const double early = answerValue(controller.readLine(2000, '\n'));
    QVERIFY2(early < 99.0, qPrintable(QString::number(early))); // on its way up
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(instrumentReading(instrument) - 100.0) < 0.01, 5000);
    QVERIFY(controller.send("MEAS:TEMP?\r\n"));
    const double settled = answerValue(controller.readLine(2000, '\n'));
    QVERIFY2(std::fabs(settled - 100.0) < 0.015, qPrintable(QString::number(settled)));
    QTRY_VERIFY(sim.snapshot().now() > planStep + 0.1 * clockRate);
    QCOMPARE(sim.snapshot().bathSetPoint(), 100.0);
    QVERIFY(std::fabs(instrumentReading(instrument) - 100.0) < 0.01);
    QCOMPARE(sim.controllerCommands(),
             (QList<QByteArray>{"SOUR:SPO 100.000", "SOUR:SPO?", "MEAS:TEMP?", "MEAS:TEMP?"}));
    // The controller's lines never reach the instrument's record.
    QVERIFY(!sim.commands().contains("SOUR:SPO?"));
}

void TestSimController::answers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<double>("answer"); // NaN: none at all
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("setPointAfter");
    const double none = std::nan("");
    QTest::newRow("set point read") << QByteArray("SOUR:SPO?") << 25.0 << 0.0 << 25.0;
    QTest::newRow("lower case, blanks") << QByteArray(" sour:spo? ") << 25.0 << 0.0 << 25.0;
    // The controller's own noise, 2 mK: well within 6 of it.
    QTest::newRow("temperature") << QByteArray("MEAS:TEMP?") << 25.0 << 0.012 << 25.0;
    QTest::newRow("set point") << QByteArray("sour:spo 150") << none << 0.0 << 150.0;
    QTest::newRow("negative set point") << QByteArray("SOUR:SPO -5") << none << 0.0 << -5.0;
    QTest::newRow("set point not a number") << QByteArray("SOUR:SPO hot") << none << 0.0 << 25.0;
    QTest::newRow("set point missing") << QByteArray("SOUR:SPO") << none << 0.0 << 25.0;
    QTest::newRow("unknown") << QByteArray("*IDN?") << none << 0.0 << 25.0;
    QTest::newRow("the instrument's command") << QByteArray("ME") << none << 0.0 << 25.0;
}

void TestSimController::answers()
{
    QFETCH(QByteArray, command);
    QFETCH(double, answer);
    QFETCH(double, tolerance);
    QFETCH(double, setPointAfter);
    PtySimulator sim(bathAt25());
    QVERIFY(sim.start());
    PtyClient controller(sim.controllerPortName());
    QVERIFY(controller.send(command + "\r\n"));
    const QByteArray reply = PtyClient::joined(controller.readUntilQuiet(300));
    if (std::isnan(answer)) {
        QCOMPARE(reply, QByteArray());
    } else {
        const double value = answerValue(reply);
        QVERIFY2(std::fabs(value - answer) <= tolerance, reply.constData());
    }
    QCOMPARE(sim.controllerCommands(), QList<QByteArray>{command});
    QCOMPARE(sim.snapshot().bathSetPoint(), setPointAfter);
}

void TestSimController::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("isNumber");
    QTest::newRow("none") << int(ControllerFault::None) << true << true;
    QTest::newRow("silent") << int(ControllerFault::Silent) << false << false;
    QTest::newRow("garbled") << int(ControllerFault::Garbled) << true << false;
}

void TestSimController::faults()
{
    QFETCH(int, fault);
    QFETCH(bool, answers);
    QFETCH(bool, isNumber);
    PtySimulator sim(bathAt25());
    QVERIFY(sim.start());
    PtyClient controller(sim.controllerPortName());
    sim.setControllerFault(ControllerFault(fault)); // from the next answer on
    QCOMPARE(sim.controllerFault(), ControllerFault(fault));

    // Set points of one digit and of many zeros: neither survives garbling.
    for (const QByteArray& setPoint : {QByteArray("-5"), QByteArray("100")}) {
        QVERIFY(controller.send("SOUR:SPO " + setPoint + "\r"));
        QVERIFY(controller.send("SOUR:SPO?\r"));
        const QByteArray reply = PtyClient::joined(controller.readUntilQuiet(300));
        QCOMPARE(!reply.isEmpty(), answers);
        // Whatever it answers, the controller carried the set point out.
        QCOMPARE(sim.snapshot().bathSetPoint(), setPoint.toDouble());
        if (!answers)
            continue;
        const QByteArray expected = QByteArray::number(setPoint.toDouble(), 'f', 3) + "\r\n";
        QCOMPARE(reply.size(), expected.size()); // one line, as long as the number's
        QVERIFY(reply.endsWith("\r\n"));
        bool ok = false;
        reply.trimmed().toDouble(&ok);
        QVERIFY2(ok == isNumber, reply.constData());
        if (isNumber)
            QCOMPARE(reply, expected);
    }
    QCOMPARE(sim.controllerCommands().size(), 4);
}

void TestSimController::losingThePort_data()
{
    QTest::addColumn<bool>("wholeSimulator");
    QTest::newRow("the controller only") << false;
    QTest::newRow("the whole simulator") << true;
}

void TestSimController::losingThePort()
{
    QFETCH(bool, wholeSimulator);
    PtySimulator sim(bathAt25());
    QVERIFY(sim.start());
    const QString port = sim.controllerPortName();
    PtyClient controller(port);
    PtyClient instrument(sim.portName());
    QVERIFY(controller.send("SOUR:SPO?\r"));
    QVERIFY(!controller.readLine(2000, '\n').isEmpty());

    if (wholeSimulator)
        sim.stop();
    else
        sim.stopController();
    QVERIFY(!sim.isControllerRunning());
    QCOMPARE(sim.isRunning(), !wholeSimulator);
    QCOMPARE(sim.controllerPortName(), port); // still names the lost port

    // The controller's user sees it hang up, and the port is gone.
    pollfd p{controller.fd(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 500), 1);
    QVERIFY(p.revents & POLLHUP);
    QVERIFY(!QFileInfo::exists(port));
    QCOMPARE(QFileInfo::exists(sim.portName()), !wholeSimulator);
    if (!wholeSimulator) {
        // The instrument goes on answering.
        QVERIFY(instrument.send("UN C\r"));
        QCOMPARE(instrument.readLine(), QByteArray("0\r"));
        QVERIFY(std::fabs(instrumentReading(instrument) - 25.0) < 0.05);
    }
}

QTEST_GUILESS_MAIN(TestSimController)
#include "tst_sim_controller.moc"
