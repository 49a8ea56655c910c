/*
 * Builds the texts of the About and Help pages and finds the user guide's path. The texts are
 * fixed strings filled in with the Qt runtime version, the web-address constant and paths the
 * caller passes. UserGuidePath tries three places in turn: the installed place relative to the
 * program's folder, then a path fixed when the program is built, then a place under /usr. HelpText
 * takes that result as guidePath. The only state the functions share is the constants in the
 * anonymous namespace.
 */
#include "HelpText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
const QString kWebAddress = QStringLiteral("www.morvane.example.com");
const QString kGuideFolder = QStringLiteral("share/doc/morvane-panel");
const QString kGuideName = QStringLiteral("README.md");
} // namespace

QString PanelVersion()
{
    // The version macro must expand to a string literal, because QStringLiteral accepts nothing
    // else.
    return QStringLiteral(MORVANE_VERSION);
}

QString AboutText()
{
    // The three-argument arg fills %1, %2 and %3 in one pass, so a "%" inside the version or the
    // address is not read as a placeholder.
    return QStringLiteral(
               "This is the control panel of the Morvane software for QZ7731 and QZ7732.\n"
               "Version %1 (Qt %2).\n\n"
               "Please visit %3 for updates or support.")
        .arg(PanelVersion(), QString::fromLatin1(qVersion()), kWebAddress);
}

QString UserGuidePath(const QString& programFolder)
{
    // Example: programFolder "/opt/p/bin" gives, after cleanPath removes "bin/..",
    // "/opt/p/share/doc/morvane-panel/README.md".
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../") +
                                              kGuideFolder + QLatin1Char('/') + kGuideName);
    if (QFileInfo::exists(installed))
        return installed;
    // This literal path exists only on a machine that still has the source tree.
    const QString sources = QStringLiteral(MORVANE_SOURCE_GUIDE);
    if (QFileInfo::exists(sources))
        return sources;
    // This path is returned whether or not the file exists there, so the caller always gets a path
    // to show.
    return QStringLiteral("/usr/") + kGuideFolder + QLatin1Char('/') + kGuideName;
}

QString HelpText(const QString& guidePath, const QString& folder, const QString& settings)
{
    // With no settings file, the text names the default store; a given file path is shown with
    // native separators.
    const QString settingsPlace =
        settings.isEmpty()
            ? QStringLiteral("the registry key HKEY_CURRENT_USER\\Software\\MorvaneControlPanel")
            : QDir::toNativeSeparators(settings);
    // Each entry becomes one paragraph. In step 5, one arg call fills %1 and %2, so a folder path
    // containing "%2" is not replaced a second time.
    const QStringList lines = {
        QStringLiteral("First steps"),
        QStringLiteral(
            "1. The port. Connect the instrument and open the Settings page. Pick its port "
            "in the Port box, or type the port's path there (a /dev/serial/by-id/... link, "
            "/dev/ttyUSB0 or a pseudo-terminal such as /dev/pts/3) and press Enter. \"Find "
            "instrument\" asks every other port and lists the instruments that answer: "
            "double-click one to use its port. The line at the bottom of the window says how "
            "the link stands. The port chosen is kept for the next start; "
            "\"morvane-panel --port PATH\" opens PATH for one run only."),
        QStringLiteral(
            "2. \"Permission denied\": on Linux the serial ports belong to the dialout group. "
            "Add your user to it (sudo adduser $USER dialout), then log out and in again."),
        QStringLiteral(
            "3. Measuring. The Main page shows the instrument's settings and changes them; "
            "\"Measure\" takes one reading, \"Auto\" one every few seconds."),
        QStringLiteral(
            "4. Logging. On the Log page set the interval and press Start: each reading "
            "goes into a new file \"Log <date and time>.txt\" (with \"CSV with ISO 8601 "
            "time\", a .csv file for other programs) until Stop. \"Trend\" draws the readings "
            "and opens saved logs."),
        QStringLiteral("5. Where files go. Logs and calibration runs are written to the folder "
                       "the panel was started in, now %1. The pages' Save and Print ask where. "
                       "The settings are kept in %2.")
            .arg(QDir::toNativeSeparators(folder), settingsPlace),
        QStringLiteral(
            "6. Calibrating a probe. \"Calibrate...\" on the Coefficients or the Probe page "
            "opens the Calibration window: it compares the probe with a reference thermometer "
            "in a bath point by point, fits the probe's coefficients and puts them into the "
            "Coefficients page, the Probe table or the correction table."),
        QStringLiteral("The user guide: %1").arg(QDir::toNativeSeparators(guidePath)),
        QStringLiteral("Updates and support: %1").arg(kWebAddress),
    };
    // A blank line between the steps.
    return lines.join(QStringLiteral("\n\n"));
}
