// Command-line front end: the commands of morvane-cli, each on one
// InstrumentSession, their output and their exit status.
#pragma once

#include <QStringList>

// Runs the command line Arguments (the program's name first); returns the exit
// status (CliStatus). Output goes to stdout, messages and progress to stderr.
int runCli(const QStringList& arguments);
