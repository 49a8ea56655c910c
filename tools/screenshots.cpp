// Screenshots of every page of the panel connected to a simulated instrument,
// then of the calibration window during a run, and of the whole screen with
// it (to see it inside the screen):
//   morvane-shots [QZ7732|QZ7731] [out-folder]
// Run it under a display (xvfb-run -a) to see the real fonts.
#include "CalibrationWindow.h"
#include "Form1.h"
#include "PanelLaunch.h"
#include "PtySimulator.h"
#include "Startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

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
    QDir::setCurrent(before);
    return 0;
}
