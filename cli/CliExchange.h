// Command-line front end: a long exchange of the engine (a memory read, a
// table send) run in the session: it stops for Ctrl+C or SIGTERM; its end
// becomes the program's exit status.
#pragma once

#include "InstrumentSession.h"
#include "LongExchange.h"

// Exchange stops once the command in flight is answered when Ctrl+C or
// SIGTERM came ("Ctrl+C came").
void cliWatch(LongExchange& exchange);
// The failure an exchange that ended short ends the program with: Text and
// the status for its end (CliNoAnswer, CliRefused, CliPortFailed, or the
// signal's status when one stopped it).
CliFailure cliExchangeFailure(LongExchange::End end, const QString& text);
