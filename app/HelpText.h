// App: the texts of the About and Help pages, and where the user guide is.
#pragma once

#include <QString>

// The program's version ("1.3").
QString PanelVersion();

// The About page: what the program is, its version and the Qt it runs on,
// where to find updates and support.
QString AboutText();

// The user guide installed with the program: share/doc/morvane-panel/README.md
// beside the folder of the program (ProgramFolder, its "bin"); else, for a
// program run where it was built, the guide in its sources; else where the
// package puts it.
QString UserGuidePath(const QString& programFolder);

// The Help page: first steps (the port, the dialout group, measuring and
// logging, where files go, the Calibration window) and where the user guide
// is. Folder: where logs and run files go (the current folder); Settings:
// the settings file (empty: the registry key of the current user).
QString HelpText(const QString& guidePath, const QString& folder, const QString& settings);
