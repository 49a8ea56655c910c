// Screenshots of every page of the panel connected to a simulated instrument,
// then of the calibration window during a run, of the whole screen with it
// (to see it inside the screen) and of the results of a finished run (a
// point's budget, the curve's U(t), the set-up of its reference and budget):
//   morvane-shots [QZ7732|QZ7731] [out-folder]
// Run it under a display (xvfb-run -a) to see the real fonts.
#include "CalibrationRun.h"
#include "CalibrationWindow.h"
#include "Errors.h"
#include "Form1.h"
#include "PanelLaunch.h"
#include "PtySimulator.h"
#include "Startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

// A finished run's file: a reference by its ITS-90 certificate, a probe
// near the nominal curve at five points of 10 pairs, the budget's inputs.
bool writeFinishedRun(const QString& fileName)
{
    RunSetup setup;
    setup.recorded = true;
    setup.started = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    setup.model = QStringLiteral("QZ7732");
    setup.resolution = QStringLiteral("high");
    setup.referenceName = QStringLiteral("SPRT 25");
    setup.referenceSerial = QStringLiteral("S-1207");
    setup.probeSerial = QStringLiteral("1234");
    setup.pairs = 10;
    Its90::Thermometer reference;
    reference.rtpw = 25.5001;
    reference.deviation.subRange = Its90::SubRange::WaterToZinc;
    reference.deviation.a = -1.2e-4;
    reference.deviation.b = -2.1e-5;
    setup.its90 = reference;
    setup.budget.certificateUMk = 2.0;
    setup.budget.driftMk = 1.0;
    setup.budget.bathUniformityMk = 1.0;
    setup.budget.selfHeatingMk = 0.5;
    const Cvd::Coefficients probe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};
    RunFile file;
    try {
        file.create(fileName, setup, {});
        const double offsets[] = {0.0, 0.0012, -0.0008, 0.0005, -0.0003};
        const double temperatures[] = {0.01, 50.0, 100.0, 200.0, 300.0};
        for (int i = 0; i < 5; ++i) {
            CalPoint p;
            p.number = i + 1;
            p.setPoint = std::round(temperatures[i]);
            p.recorded = true;
            p.referenceCelsius = temperatures[i] + offsets[i];
            p.referenceSd = 0.0006;
            p.probeOhms = Cvd::resistance(probe, temperatures[i]);
            p.probeSd = 0.0003;
            p.pairs = 10;
            p.started = setup.started.addSecs(3600 * i);
            p.ended = p.started.addSecs(60);
            file.appendPoint(QLatin1Char('B'), p);
        }
    } catch (const PanelError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    applyPanelFonts(app);
    const QString model = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("QZ7732");
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("shots");
    QDir().mkpath(out);

    PtySimulator::Options options;
    options.model = model == QLatin1String("QZ7731") ? SimInstrument::Model::QZ7731
                                                     : SimInstrument::Model::QZ7732;
    // A bath with its controller, for the calibration window's unattended run.
    options.bath = true;
    options.bathController = true;
    options.bathTauSeconds = 5;
    options.bathPlan = {{0.0, 20.0}};
    PtySimulator sim(options);
    if (!startSimulator(sim))
        return 1;
    PanelLaunch launch(sim.portName(),
                       QStringLiteral("[Control]\nDiagnostic_level=1\n"
                                      "[Calibration]\nWindowSeconds=20\nPairs=5\nEndSetPoint=20\n"
                                      "[Calibration%20bath%20controller]\nPort=%1\n")
                           .arg(sim.controllerPortName()));
    TForm1* form = &launch.openWindow();
    form->show();
    settle(*form, 800);
    QTabWidget* tabs = form->PageControl1();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle(*form, 400);
        const QString name = QStringLiteral("%1/%2-%3.png").arg(out, model).arg(i);
        form->grab().save(name);
        std::printf("%s (%s)\n", qPrintable(name), qPrintable(tabs->tabText(i)));
    }

    // The Log page while it logs with a header and ISO time, into a folder of its own.
    QTemporaryDir logFolder;
    const QString outFolder = QDir(out).absolutePath();
    const QString before = QDir::currentPath();
    QDir::setCurrent(logFolder.path());
    tabs->setCurrentIndex(PageLog);
    form->findChild<QCheckBox*>(QStringLiteral("cbLogHeader"))->setChecked(true);
    form->findChild<QCheckBox*>(QStringLiteral("cbLogIsoTime"))->setChecked(true);
    form->findChild<QPushButton*>(QStringLiteral("bStart"))->click();
    settle(*form, 1500);
    const QString name = QStringLiteral("%1/%2-log-running.png").arg(outFolder, model);
    form->grab().save(name);
    std::printf("%s (Log, logging)\n", qPrintable(name));
    form->findChild<QPushButton*>(QStringLiteral("bStop"))->click();
    settle(*form, 300);

    // The calibration window a few seconds into an unattended run.
    form->showCalibration();
    CalibrationWindow* calibration = form->calibrationWindow();
    calibration->bRunAllClick();
    settle(*form, 12000);
    const QString window = QStringLiteral("%1/%2-calibration.png").arg(outFolder, model);
    calibration->grab().save(window);
    QScreen* screen = calibration->screen();
    const QString whole = QStringLiteral("%1/%2-calibration-screen.png").arg(outFolder, model);
    screen->grabWindow(0).save(whole);
    const QRect frame = calibration->frameGeometry();
    const QRect room = screen->availableGeometry();
    std::printf("%s (Calibration)\n%s (the screen: %dx%d, the window %dx%d at %d,%d)\n",
                qPrintable(window), qPrintable(whole), room.width(), room.height(), frame.width(),
                frame.height(), frame.x(), frame.y());
    calibration->bStopClick();
    settle(*form, 500);

    // The results of a finished run against a reference with an ITS-90
    // certificate: a run file of five points with the budget's inputs,
    // fitted; the set-up, a point's budget and the curve's U(t).
    const QString run = QStringLiteral("%1/finished run.csv").arg(logFolder.path());
    if (!writeFinishedRun(run) || !calibration->openRun(run))
        return 1;
    calibration->bFitClick();
    auto* points = calibration->findChild<QTableWidget*>();
    points->setCurrentCell(2, 0);
    auto shot = [&](const char* tabs, int index, const char* suffix, const char* what) {
        for (QTabWidget* t : calibration->findChildren<QTabWidget*>()) {
            if (t->accessibleName() == QLatin1String(tabs))
                t->setCurrentIndex(index);
        }
        settle(*form, 300);
        const QString name =
            QStringLiteral("%1/%2-calibration-%3.png").arg(outFolder, model, QLatin1String(suffix));
        calibration->grab().save(name);
        std::printf("%s (Calibration, %s)\n", qPrintable(name), what);
    };
    shot("Results", 1, "budget", "a point's budget");
    shot("Set-up", 1, "probe", "the probe's fit");
    shot("Set-up", 2, "budget-inputs", "the budget's inputs");
    shot("Set-up", 0, "its90", "a reference by its ITS-90 certificate");
    shot("Results", 2, "curve", "the curve's U(t)");
    if (auto* scroll = calibration->findChild<QScrollArea*>()) {
        const QString name = QStringLiteral("%1/%2-calibration-whole.png").arg(outFolder, model);
        scroll->widget()->grab().save(name);
        std::printf("%s (Calibration, all its parts: %dx%d, least %dx%d)\n", qPrintable(name),
                    scroll->widget()->width(), scroll->widget()->height(),
                    scroll->widget()->minimumSizeHint().width(),
                    scroll->widget()->minimumSizeHint().height());
    }
    QDir::setCurrent(before);
    return 0;
}
