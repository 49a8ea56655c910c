// Program entry: the main window, then the serial port's advanced settings
// dialog, then the event loop.
#include "Form1.h"
#include "Registry.h"
#include "SerialNGAdvDLG.h"
#include "Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>

namespace {
// The command line; --help and --version print and end the program here.
QString settingsFile(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Controls and configures a QZ7731 or QZ7732 precision thermometer."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Keep the stored settings in <file> (an INI file) instead of the "
                       "user's own store."),
        QStringLiteral("file"));
    parser.addOption(settingsOption);
    parser.process(app);
    return parser.value(settingsOption);
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Morvane Control Panel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3"));
}

// Asks only for the help or the version text.
bool asksForText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
    // Help and version are printed without reaching the window system, so
    // they work without a display.
    if (asksForText(argc, argv)) {
        QCoreApplication commandLine(argc, argv);
        nameApplication();
        settingsFile(commandLine);
        return 0;
    }
    QApplication app(argc, argv);
    nameApplication();
    // The installed desktop entry and icon (packaging/) name the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("morvane-panel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("morvane-panel")));
    const QString settings = settingsFile(app);
    if (!settings.isEmpty())
        Registry::setFileOverride(settings);

    applyPanelFonts(app);

    auto* form = new TForm1;
    auto* dialog = new TSerialNGAdvDLG(form);
    form->setAdvancedDialog(dialog);
    form->show();
    return app.exec();
}
