// Program entry: the main window, then the serial port's advanced settings
// dialog, then the event loop.
#include "Form1.h"
#include "HelpText.h"
#include "Registry.h"
#include "SerialNGAdvDLG.h"
#include "Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>

namespace {
struct Options {
    QString settings; // the settings file, empty for the user's own store
    QString port;     // the port for this run, empty for the stored one
};

// The command line; --help and --version print and end the program here.
Options readOptions(const QCoreApplication& app)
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
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Open <port> (a device such as /dev/ttyUSB0, a /dev/serial/by-id/... link "
                       "or a pseudo-terminal) for this run instead of the stored port; it is "
                       "stored only when chosen on the Settings page."),
        QStringLiteral("port"));
    parser.addOption(portOption);
    parser.process(app);
    return {parser.value(settingsOption), parser.value(portOption)};
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Morvane Control Panel"));
    QCoreApplication::setApplicationVersion(PanelVersion());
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
        readOptions(commandLine);
        return 0;
    }
    QApplication app(argc, argv);
    nameApplication();
    // The installed desktop entry and icon (packaging/) name the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("morvane-panel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("morvane-panel")));
    const Options options = readOptions(app);
    if (!options.settings.isEmpty())
        Registry::setFileOverride(options.settings);

    applyPanelFonts(app);

    auto* form = new TForm1(nullptr, options.port);
    auto* dialog = new TSerialNGAdvDLG(form);
    form->setAdvancedDialog(dialog);
    form->show();
    return app.exec();
}
