// Link: what the pages need of the main window: the command channel, the
// shared instrument state, the page control, the port and the two timers.
// Pages reach each other only through the window.
#pragma once

#include "InstrumentLink.h"
#include "InstrumentState.h"

#include <QString>
#include <functional>

class QPrinter;
class QTimer;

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

class PanelHost : public InstrumentLink {
public:
    virtual ~PanelHost() = default;
    // Text of the last command sent, with its CR.
    virtual QString lastCommand() const = 0;
    // Index of the page shown now.
    virtual int activePageIndex() const = 0;
    virtual QString windowTitleText() const = 0;
    virtual void setWindowTitleText(const QString& title) = 0;
    // The page synchronisation: every page shows the instrument state anew,
    // and the page shown now sends its entry requests.
    virtual void synchronisePages() = 0;
    // The window's timers: auto-measure (Main page) and logging (Log page).
    virtual QTimer& tAuto() = 0;
    virtual QTimer& tLog() = 0;

    // Ends a running coefficient upload (cursor restored).
    virtual void endUpload() = 0;
    // The printer all pages print on (kept between prints).
    virtual QPrinter& printer() = 0;
};
