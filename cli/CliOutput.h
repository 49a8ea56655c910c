// Command-line front end: where results, messages and progress go, the usage
// failure, and the Ctrl+C flag every long command watches.
#pragma once

#include "InstrumentSession.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One line on stdout, flushed.
void cliOut(const QString& text);
// One line on stderr (messages, progress).
void cliErr(const QString& text);
// One JSON object, compact, on one stdout line.
void cliOutJson(const QJsonObject& object);
// A usage failure (exit status 2) with Text and the hint to --help.
CliFailure cliUsage(const QString& text);
// Ctrl+C or SIGTERM came; set by the handlers installCliInterrupt sets up.
bool cliInterrupted();
void installCliInterrupt();

// What a command group is given besides its arguments.
struct CliContext {
    bool json = false;
};

// A group of commands beyond the core ones ("table", "probe", "memory"). Check
// sees the arguments (the group's name first) before the port opens and
// throws cliUsage when they are wrong, so a wrong command sends nothing; Run
// then does the work on the open session and returns the exit status.
struct CliGroup {
    const char* name;
    void (*check)(const QStringList& args);
    int (*run)(const CliContext& context, InstrumentSession& session, const QStringList& args);
    // Lines for the Commands part of --help.
    const char* help;
};

// The groups: correction and probe tables (CliTables.cpp), memory (CliMemory.cpp).
const CliGroup& tableGroup();
const CliGroup& probeGroup();
const CliGroup& memoryGroup();
