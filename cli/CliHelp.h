// Command-line front end: the help, whole and per command.
#pragma once

#include <QString>

// The program's description for --help: what it drives, the commands, the
// port, the outputs and the exit statuses.
QString cliDescription();

// The help of Command alone ("measure", "coef"...): its usage lines, what it
// does, and those lines of OptionsText (the "Options:" part of the whole
// help) that apply to it. Empty when there is no such command.
QString cliCommandHelp(const QString& command, const QString& optionsText);
