/*
 * Links long exchanges to the command line: an interrupt becomes the exchange's stop reason, and
 * the way an exchange ended becomes the failure the program exits with.
 */
#include "CliExchange.h"

#include "CliOutput.h"

void cliWatch(LongExchange& exchange)
{
    exchange.setStopCheck(
        [] { return cliInterrupted() ? cliInterruptName() + QStringLiteral(" came") : QString(); });
}

CliFailure cliExchangeFailure(LongExchange::End end, const QString& text)
{
    using End = LongExchange::End;
    switch (end) {
    case End::Stopped:
        return cliInterruptFailure(text);
    case End::NoAnswer:
        return CliFailure(CliNoAnswer, text);
    case End::Refused:
    case End::BadReply:
        return CliFailure(CliRefused, text);
    // Any end not named above counts as a port failure.
    default:
        return CliFailure(CliPortFailed, text);
    }
}
