// The "memory" commands: the instrument's 15 memory slots.
#include "CliOutput.h"

#include <QJsonArray>

namespace {

void checkMemory(const QStringList& args)
{
    if (args.size() != 2 || args.at(1) != QLatin1String("list"))
        throw cliUsage(QStringLiteral("Use \"memory list\"."));
}

// "LM": fields 1 to 15 are the entry counts of slots 1 to 15.
int memoryList(const CliContext& context, InstrumentSession& session)
{
    const QStringList counts = session.exchange(QStringLiteral("LM")).mid(1, 15);
    if (context.json) {
        QJsonArray list;
        for (const QString& count : counts)
            list.append(count);
        cliOutJson({{QStringLiteral("slots"), list}});
        return CliDone;
    }
    for (int s = 0; s < counts.size(); ++s)
        cliOut(QStringLiteral("slot %1: %2 entries").arg(s + 1).arg(counts[s]));
    return CliDone;
}

int runMemory(const CliContext& context, InstrumentSession& session, const QStringList&)
{
    return memoryList(context, session);
}

} // namespace

const CliGroup& memoryGroup()
{
    static const CliGroup group{
        "memory", checkMemory, runMemory,
        "  memory list                The entry count of each of the 15 memory slots.\n"};
    return group;
}
