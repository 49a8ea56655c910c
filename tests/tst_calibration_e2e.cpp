// A probe calibrated in the simulated bath through the calibration window:
// three points recorded when stable, the run file, the fit against the
// simulated probe's true curve, the coefficients sent from the Coefficients
// page, the probe's temperature then read with them, and the correction table
// made against the instrument's curve before and after.
#include "CalibrationChecks.h"
#include "CalibrationReader.h"
#include "CalibrationWindow.h"
#include "CoefficientsPage.h"
#include "CvdCurve.h"
#include "ProbePage.h"
#include "SimSession.h"
#include "TrendRecorder.h"
#include "TrendWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const Cvd::Coefficients kProbe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};

PtySimulator::Options bathOptions()
{
    PtySimulator::Options options;
    options.bath = true;
    options.bathTauSeconds = 0.5;
    options.bathPlan = {{0.0, 0.0}};
    options.probe = kProbe;
    return options;
}

QStringList fileLines(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The value of the instrument's reply to a "ME" the window sends now.
double measured(SimSession& s)
{
    s.sim.clearEvents();
    if (!s.form->instrument().CommsRequest(QStringLiteral("ME")) || !QTest::qWaitFor([&] { return s.idle(); }))
        return std::nan("");
    double value = std::nan("");
    for (const PtySimulator::Event& e : s.sim.events()) {
        if (e.kind == PtySimulator::Event::ReplyLastByteWritten)
            value = e.text.trimmed().split(',').value(1).toDouble(); // the last reply
    }
    return value;
}

} // namespace

class TstCalibrationE2E : public QObject {
    Q_OBJECT
private slots:
    void calibrateInTheBath();
    void movingBathAndBadPoint();
    void probeSerialReachesTheWindow();
    void aRunSeenFromTheMainWindow();
    void instrumentThatCannotReadOhms_data();
    void instrumentThatCannotReadOhms();
};

void TstCalibrationE2E::calibrateInTheBath()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QDir::setCurrent(dir.path());

    SimSession s(bathOptions());
    s.fx.preset("Calibration", "WindowSeconds", "10");
    s.fx.preset("Calibration", "Pairs", "6");
    s.fx.preset("Calibration", "RecordWhenStable", "1");
    s.fx.preset("Calibration", "SetPoints", "0;100;200");
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    const SimInstrument atStart = s.sim.snapshot();

    auto* calibrate = s.form->coefficientsPage()->findChild<QPushButton*>("bCalibrate");
    QVERIFY(calibrate);
    calibrate->click();
    CalibrationWindow* window = s.form->calibrationWindow();
    QVERIFY(window && window->isVisible());
    window->bStartClick();
    QVERIFY(window->isRunning());

    const double setPoints[] = {0.0, 100.0, 200.0};
    for (int i = 0; i < 3; ++i) {
        s.sim.setBathSetPoint(setPoints[i]);
        QVERIFY2(QTest::qWaitFor([&] { return window->points()[i].recorded; }, 60000),
                 qPrintable(window->statusText()));
        const CalPoint& p = window->points()[i];
        QCOMPARE(p.pairs, 6);
        QVERIFY(std::fabs(p.referenceCelsius - setPoints[i]) < 0.005);
        QVERIFY(p.started.isValid() && p.started < p.ended);
        // A clean run: the checks of a recording pass the simulator's noise.
        QVERIFY2(p.flags.isEmpty() && p.included, qPrintable(p.flags.join(", ")));
    }
    // The run file's head holds the instrument as it identified itself.
    QCOMPARE(window->runSetup().model, QStringLiteral("QZ7732"));
    QVERIFY(!window->runSetup().firmware.isEmpty());
    window->bStopClick();
    QVERIFY(QTest::qWaitFor([&] { return s.idle(); }, 5000));
    // The instrument's units and input as they were before the run.
    QCOMPARE(s.sim.snapshot().units(), atStart.units());
    QCOMPARE(s.sim.snapshot().input(), atStart.input());

    // Every reading pair and every point is in the run file.
    const QStringList lines = fileLines(window->runFileName());
    QVERIFY(window->runFileName().startsWith(QStringLiteral("Cal ")));
    QVERIFY(lines.size() > 3 * 2 * 6);
    QCOMPARE(lines.first(), RunFile::header());
    QCOMPARE(lines.filter(QStringLiteral(",point,")).size(), 3);
    QCOMPARE(lines.filter(QStringLiteral(",reference,")).size(),
             lines.filter(QStringLiteral(",probe,")).size());

    // The fitted curve against the probe's true one over the calibrated range.
    window->bFitClick();
    const Cvd::Fit fit = window->lastFit();
    QVERIFY2(fit.ok, fit.error.c_str());
    double worst = 0.0;
    for (double t = 0.0; t <= 200.0; t += 2.5) {
        const double error = Cvd::temperature(fit.coefficients, Cvd::resistance(kProbe, t)) - t;
        worst = std::max(worst, std::fabs(error));
    }
    qInfo("Fitted curve against the true one, 0 to 200 C: worst %.3f mK", worst * 1000);
    QVERIFY(worst < 0.002);

    // The recorded points go to the Probe and Tables pages' grids, by temperature.
    window->bUseProbeTableClick();
    window->bUseCorrectionTableClick();
    const CalPoint& last = window->points()[2];
    QCOMPARE(s.form->probePage()->SGPTable()->item(3, 0)->text(),
             QString::number(last.probeOhms, 'f', 4));
    QCOMPARE(s.form->probePage()->SGPTable()->item(3, 1)->text(),
             QString::number(last.referenceCelsius, 'f', 3));
    auto* tables = s.find<QTableWidget>("SGTable");
    const double shown = Cvd::temperature(Cvd::nominal(), last.probeOhms);
    QCOMPARE(tables->item(3, 0)->text(), QString::number(shown, 'f', 3));
    QCOMPARE(tables->item(3, 1)->text(), QString::number(last.referenceCelsius - shown, 'f', 3));
    QCOMPARE(tables->item(4, 0)->text(), QString());

    // The coefficients go to the Coefficients page and from there, with its own
    // Send, into the instrument; channel B then reads the bath in C.
    window->bUseCoefficientsClick();
    QCOMPARE(s.find<QLineEdit>("eCoeff_R")->text(), QString::number(fit.coefficients.r0, 'f', 6));
    s.click("bCoefficients_Send");
    QVERIFY(QTest::qWaitFor([&] { return !s.form->coefficientsPage()->uploadRunning(); }, 60000));
    QVERIFY(std::fabs(s.sim.snapshot().coefficient('A') / fit.coefficients.a - 1) < 1e-6);
    for (const char* command : {"CM B", "UN C", "IN B", "HR"})
        QVERIFY(s.form->instrument().CommsRequest(QString::fromLatin1(command)));
    const double bath = s.sim.snapshot().temperature(1);
    const double probe = measured(s);
    qInfo("Probe on B with its coefficients: %.3f C, bath %.4f C", probe, bath);
    QVERIFY(std::fabs(probe - bath) < 0.005);

    // Now that the instrument converts channel B with the fitted coefficients,
    // the correction table is made against them (read from the instrument)
    // and its corrections are next to nothing; the Coefficients page keeps
    // its own fields.
    const QString pageRt0 = s.find<QLineEdit>("eCoeff_R")->text();
    window->bUseCorrectionTableClick();
    QVERIFY2(window->statusText().contains(QStringLiteral("instrument's coefficients")),
             qPrintable(window->statusText()));
    for (int row = 1; row <= 3; ++row) {
        const double correction = tables->item(row, 1)->text().toDouble();
        QVERIFY2(std::fabs(correction) < 0.010, qPrintable(tables->item(row, 1)->text()));
    }
    QCOMPARE(s.find<QLineEdit>("eCoeff_R")->text(), pageRt0);
}

// A whole run in the simulated bath with two bad recordings among good ones:
// "Record point" pressed as the bath leaves 0 C for 100 C, and the point of
// 150 C recorded by hand with the bath still at 100 C. Both are kept with
// their marks and left out of the fit; the fit of the good points (100 C
// twice, as planned) still lands on the probe's true curve. The points and
// the coefficients are printed for a check made another way.
void TstCalibrationE2E::movingBathAndBadPoint()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QDir::setCurrent(dir.path());

    SimSession s(bathOptions());
    s.fx.preset("Calibration", "WindowSeconds", "10");
    s.fx.preset("Calibration", "Pairs", "6");
    s.fx.preset("Calibration", "RecordWhenStable", "1");
    s.fx.preset("Calibration", "SetPoints", "0;100;150;200;100");
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    s.form->showCalibration();
    CalibrationWindow* window = s.form->calibrationWindow();
    window->bStartClick();
    QVERIFY(window->isRunning());
    const auto recorded = [&](int row) {
        return QTest::qWaitFor([&] { return window->points()[row].recorded; }, 60000);
    };

    QVERIFY2(recorded(0), qPrintable(window->statusText()));
    // Row 1 is the current point now: recorded by hand as the bath moves.
    s.sim.setBathSetPoint(100.0);
    window->bRecordClick();
    QVERIFY2(recorded(1), qPrintable(window->statusText()));
    QVERIFY2(window->points()[1].flags.contains(CalChecks::Unstable),
             qPrintable(window->points()[1].flags.join(", ")));
    QVERIFY(window->statusText().contains(QStringLiteral("Left out of the fit.")));
    // Row 2 (150 C) by hand once the bath has settled at 100 C.
    QVERIFY(QTest::qWaitFor(
        [&] { return std::fabs(s.sim.snapshot().temperature(0) - 100.0) < 0.001; }, 20000));
    QTest::qWait(3000);
    window->bRecordClick();
    QVERIFY2(recorded(2), qPrintable(window->statusText()));
    QCOMPARE(window->points()[2].flags, QStringList{CalChecks::FarFromSetPoint});
    for (int row : {3, 4}) {
        s.sim.setBathSetPoint(window->points()[row].setPoint);
        QVERIFY2(recorded(row), qPrintable(window->statusText()));
    }
    window->bStopClick();
    QVERIFY(QTest::qWaitFor([&] { return s.idle(); }, 5000));

    const QVector<CalPoint>& points = window->points();
    for (int row : {0, 3, 4})
        QVERIFY2(points[row].flags.isEmpty() && points[row].included,
                 qPrintable(points[row].flags.join(", ")));
    QVERIFY(!points[1].included && !points[2].included);
    window->bFitClick();
    const Cvd::Fit fit = window->lastFit();
    QVERIFY2(fit.ok, fit.error.c_str());
    // The fit is given the three good points only, and uses each.
    QCOMPARE(fit.used, (std::vector<bool>{true, true, true}));
    QCOMPARE(fit.degreesOfFreedom, 0); // R0, A and B from three points
    for (const CalPoint& p : points)
        qInfo("point %.3f C: reference %.9f C, probe %.9f ohms, marks [%s]", p.setPoint,
              p.referenceCelsius, p.probeOhms, qPrintable(p.flags.join(", ")));
    qInfo("fit: R0 %.9f A %.12e B %.12e", fit.coefficients.r0, fit.coefficients.a,
          fit.coefficients.b);
    double worst = 0.0;
    for (double t = 0.0; t <= 200.0; t += 2.5) {
        const double error = Cvd::temperature(fit.coefficients, Cvd::resistance(kProbe, t)) - t;
        worst = std::max(worst, std::fabs(error));
    }
    qInfo("Fitted curve of the good points against the true one, 0 to 200 C: worst %.3f mK",
          worst * 1000);
    QVERIFY(worst < 0.002);
}

// The smart probe's serial number, read on the Probe page, fills in the probe
// under test's serial; the "Calibrate..." there opens the same window.
void TstCalibrationE2E::probeSerialReachesTheWindow()
{
    SimSession s(bathOptions());
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    s.form->probePage()->findChild<QPushButton*>("bCalibrate")->click();
    CalibrationWindow* window = s.form->calibrationWindow();
    QVERIFY(window && window->isVisible());
    QLineEdit* serial = nullptr;
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (e->accessibleName() == QLatin1String("Probe under test serial"))
            serial = e;
    }
    QVERIFY(serial);
    serial->clear();
    s.click("bProbe_Read");
    QVERIFY(QTest::qWaitFor([&] { return !serial->text().isEmpty() && s.idle(); }, 10000));
    QCOMPARE(serial->text(), QString::number(s.sim.snapshot().probeSerial()));
    s.form->coefficientsPage()->findChild<QPushButton*>("bCalibrate")->click();
    QCOMPARE(s.form->calibrationWindow(), window);
}

// While a run switches the inputs, the trend keeps each input's readings in a
// series of its own. Exit during the run asks; going on puts the units and
// input back before "LO".
void TstCalibrationE2E::aRunSeenFromTheMainWindow()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QDir::setCurrent(dir.path());
    SimSession s(bathOptions());
    s.fx.preset("Calibration", "SetPoints", "0");
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    const SimInstrument atStart = s.sim.snapshot();
    s.form->showCalibration();
    CalibrationWindow* window = s.form->calibrationWindow();
    int pairs = 0;
    connect(&window->reader(), &CalibrationReader::pairRead, [&] { ++pairs; });
    window->bStartClick();
    QVERIFY(QTest::qWaitFor([&] { return pairs >= 3; }, 20000));

    const TrendRecorder& trend = s.form->trendRecorder();
    QMap<QChar, const TrendSeries*> byInput;
    for (int i = 0; i < trend.seriesCount(); ++i)
        byInput.insert(trend.series(i).input(), &trend.series(i));
    QCOMPARE(trend.seriesCount(), 3); // the start-up reading, then A and B
    const double ohms[2] = {Cvd::resistance(Cvd::nominal(), 0), Cvd::resistance(kProbe, 0)};
    for (int c = 0; c < 2; ++c) {
        const TrendSeries* series = byInput.value(QChar('A' + c));
        QVERIFY(series && series->size() >= 6);
        for (qsizetype i = 0; i < series->size(); ++i)
            QVERIFY2(std::fabs(series->at(i).value - ohms[c]) < 0.01,
                     qPrintable(QString::number(series->at(i).value)));
    }

    s.click("bTrend");
    auto* seriesBox = s.form->trendWindow()->findChild<QComboBox*>("cbTrendSeries");
    QVERIFY(seriesBox && seriesBox->count() == 3);
    QVERIFY2(seriesBox->itemText(1).endsWith(QStringLiteral(", input A)")),
             qPrintable(seriesBox->itemText(1)));
    QVERIFY(seriesBox->itemText(2).endsWith(QStringLiteral(", input B)")));

    s.fx.dialogs.confirmAnswer = false;
    s.click("bExit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(s.fx.form());
    QVERIFY(!received(s.sim).contains(QStringLiteral("LO")));
    QVERIFY(window->isRunning());
    QCOMPARE(s.fx.dialogs.boxes.size(), 1);
    QCOMPARE(s.fx.dialogs.boxes[0].kind, QStringLiteral("confirm"));
    const int going = pairs;
    QVERIFY(QTest::qWaitFor([&] { return pairs > going; }, 10000));

    s.fx.dialogs.confirmAnswer = true;
    const qsizetype sent = received(s.sim).size();
    s.fx.closeWindow();
    QVERIFY(QTest::qWaitFor([&] { return received(s.sim).last() == QLatin1String("LO"); }, 5000));
    const QStringList after = received(s.sim).mid(sent);
    QCOMPARE(after.mid(after.size() - 4), QStringList({"UN C", "IN A", "SU", "LO"}));
    QCOMPARE(s.sim.snapshot().units(), atStart.units());
    QCOMPARE(s.sim.snapshot().input(), atStart.input());
    QVERIFY(!s.sim.snapshot().remote());
}

void TstCalibrationE2E::instrumentThatCannotReadOhms_data()
{
    QTest::addColumn<bool>("refusing"); // every reply refused
    QTest::addColumn<QString>("words");
    QTest::newRow("set-up refused") << true << "The instrument refused \"UN OH\" (status 1)";
    QTest::newRow("a thermocouple on B since the last settings")
        << false << "Channel B (the probe under test) is set to a type K thermocouple";
}

// The run stops with words, and no reading reaches the run file.
void TstCalibrationE2E::instrumentThatCannotReadOhms()
{
    QFETCH(bool, refusing);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QDir::setCurrent(dir.path());
    SimSession s(bathOptions());
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    if (refusing) {
        s.sim.setFault(PtySimulator::Fault::BadStatus);
    } else {
        s.sim.withInstrument([](SimInstrument& i) {
            for (const char* command : {"IN B", "SE K", "IN A"})
                i.respond(command);
        });
    }
    s.form->showCalibration();
    CalibrationWindow* window = s.form->calibrationWindow();
    window->bStartClick();
    QVERIFY(window->isRunning());
    QVERIFY(QTest::qWaitFor([&] { return !window->isRunning(); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return s.idle(); }, 10000));
    QCOMPARE(s.fx.dialogs.boxes.size(), 1);
    QVERIFY2(s.fx.dialogs.boxes[0].text.contains(words), qPrintable(s.fx.dialogs.boxes[0].text));
    // The head alone: no reading and no point (each of those begins with its time).
    for (const QString& line : fileLines(window->runFileName()))
        QVERIFY2(line.isEmpty() || !line.at(0).isDigit(), qPrintable(line));
}

QTEST_MAIN(TstCalibrationE2E)
#include "tst_calibration_e2e.moc"
