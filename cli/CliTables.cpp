// The "table" and "probe" commands: the correction table and the smart probe's
// table and serial number.
#include "CliOutput.h"
#include "Errors.h"

namespace {

void checkTable(const QStringList& args)
{
    Q_UNUSED(args);
    throw cliUsage(QStringLiteral("Use \"table read [FILE]\", \"table send FILE\" or "
                                  "\"table clear\"."));
}

int runTable(const CliContext&, InstrumentSession&, const QStringList&)
{
    return CliUsage;
}

void checkProbe(const QStringList& args)
{
    if (args.size() != 2 || args.at(1) != QLatin1String("serial"))
        throw cliUsage(QStringLiteral("Use \"probe serial\"."));
}

int runProbe(const CliContext& context, InstrumentSession& session, const QStringList&)
{
    const QString serial = fieldAt(session.exchange(QStringLiteral("S@")), 1);
    context.json ? cliOutJson({{QStringLiteral("serial"), serial}}) : cliOut(serial);
    return CliDone;
}

} // namespace

const CliGroup& tableGroup()
{
    static const CliGroup group{"table", checkTable, runTable, ""};
    return group;
}

const CliGroup& probeGroup()
{
    static const CliGroup group{
        "probe", checkProbe, runProbe,
        "  probe serial               The serial number of the smart probe (\"S@\").\n"};
    return group;
}
