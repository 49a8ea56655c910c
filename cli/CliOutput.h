// Command-line front end: where results, messages and progress go, the usage
// failure, and the Ctrl+C flag every long command watches.
#pragma once

#include "InstrumentSession.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One line on stdout, written whole or not at all (a line cut short in a
// regular file is cut off again). A closed pipe, a full disk or a file-size
// limit is a CliFailure (CliUsage) naming the reason, as for any file that
// cannot be written.
void cliOut(const QString& text);
// Bytes on stdout as cliOut writes a line (whole or not at all, the same
// failures).
void cliOutBytes(const QByteArray& bytes);
// One line on stderr (messages, progress). A progress line showing is ended
// first.
void cliErr(const QString& text);
// Whether stderr is a terminal (a progress line that rewrites itself is shown
// there only), and whether stdout is.
bool cliErrIsTerminal();
bool cliOutIsTerminal();
// Shows Text as the one progress line on stderr, in place of the one before.
void cliProgress(const QString& text);
// One JSON object, compact, on one stdout line.
void cliOutJson(const QJsonObject& object);
// The JSON form of a number the instrument gave: a JSON number when Text is
// one (blanks around it aside), else the text as it came.
QJsonValue jsonNumber(const QString& text);
// A usage failure (exit status 2) with Text and the hint to --help.
CliFailure cliUsage(const QString& text);
// Checks, before anything is sent, that FileName can be written (replaced
// once its new contents are whole: a regular file or none, in a folder that
// takes a new file); a usage failure saying what is wrong, then Nothing.
void checkOutputFile(const QString& fileName, const QString& nothing);

// Ctrl+C (SIGINT) or SIGTERM came; set by the handlers installCliInterrupt
// sets up.
bool cliInterrupted();
// What came, for messages: "Ctrl+C" or "SIGTERM" (empty when nothing came).
QString cliInterruptName();
// The failure that ends a command the signal stopped short of its work, with
// Text and the status CliInterrupted (Ctrl+C) or CliTerminated (SIGTERM).
CliFailure cliInterruptFailure(const QString& text);
// Sets up the handlers of SIGINT and SIGTERM, and makes a closed pipe and a
// file-size limit write errors (SIGPIPE and SIGXFSZ ignored) instead of
// ending the program half-way.
void installCliInterrupt();
// While a notice is set, the signal's handler writes it to stderr at once (a
// long command says how it will stop); nullptr: none. Text must stay valid.
void setCliInterruptNotice(const char* text);
// Sets a notice for its lifetime, and none again at its end (also when the
// command ends with a failure).
struct CliInterruptNotice {
    explicit CliInterruptNotice(const char* text) { setCliInterruptNotice(text); }
    ~CliInterruptNotice() { setCliInterruptNotice(nullptr); }
    CliInterruptNotice(const CliInterruptNotice&) = delete;
    CliInterruptNotice& operator=(const CliInterruptNotice&) = delete;
};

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
