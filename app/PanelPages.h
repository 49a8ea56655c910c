// App: the main window's pages by index, and its title.
#pragma once

#include <QString>

// Index of each page of the page control (also what "ActivePage" stores).
enum PageIndex {
    PageMain = 0,
    PageTables = 1,
    PageCoefficients = 2,
    PageProbe = 3,
    PageLog = 4,
    PageMemory = 5,
    PageSettings = 6,
    PageDiagnostic = 7,
    PageAbout = 8,
    PageHelp = 9,
};

// The window title until the instrument names itself.
inline QString PanelBaseTitle()
{
    return QStringLiteral("Morvane Control Panel 6 November 2013 Version 1.3");
}
