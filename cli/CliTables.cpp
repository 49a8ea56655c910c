// The "table" and "probe" commands: the instrument's correction table and the
// smart probe's table and serial number, read and sent as the Tables and Probe
// pages do (the same listing decode, row commands and correction-table file).
#include "CliExchange.h"
#include "CliOutput.h"
#include "CorrectionTable.h"
#include "Errors.h"
#include "TableSend.h"
#include "TextUtils.h"

#include <QJsonArray>

namespace {

using CorrectionTable::Row;

// What tells the two tables apart.
struct TableKind {
    TableSend::Table table;
    // The page's Load puts each text through NormalizeNumber (the Tables
    // page); the Probe page keeps the tokens as they stand.
    bool normalise;
};

const TableKind& correctionKind()
{
    static const TableKind kind{TableSend::Table::Correction, true};
    return kind;
}

const TableKind& probeKind()
{
    static const TableKind kind{TableSend::Table::Probe, false};
    return kind;
}

// A file's contents that cannot be sent: exit status 2, nothing sent.
CliFailure notSent(const QString& fileName, const QString& why)
{
    return CliFailure(
        CliUsage, QStringLiteral("Cannot send \"%1\": %2 Nothing was sent.").arg(fileName, why));
}

// The rows of FileName as the page's Load reads them, checked as its Send
// checks them; a usage failure when they cannot all be sent. The tokens are
// checked as the file holds them: the Tables page's Load reads text as 0, which
// its user sees in the grid before sending, but here nobody would (only a
// missing second number of the correction table reads as 0, as there).
QList<Row> rowsToSend(const TableKind& kind, const QString& fileName)
{
    const QList<Row> rows = CorrectionTable::loadFile(fileName, false);
    if (rows.isEmpty()) {
        throw notSent(fileName, &kind == &probeKind()
                                    ? QStringLiteral("it holds no table rows (\"probe init\" "
                                                     "clears the probe's table).")
                                    : QStringLiteral("it holds no table rows."));
    }
    if (rows.size() > CorrectionTable::MaxRows) {
        throw notSent(fileName, QStringLiteral("it holds %1 table rows; the table has room "
                                               "for %2.")
                                    .arg(rows.size())
                                    .arg(CorrectionTable::MaxRows));
    }
    QList<Row> checked = rows;
    if (kind.normalise) {
        for (Row& row : checked)
            if (row.second.isEmpty())
                row.second = QStringLiteral("0");
    }
    const int bad = CorrectionTable::firstRowNotNumbers(checked);
    if (bad >= 0) {
        throw notSent(fileName, QStringLiteral("row %1 (\"%2 %3\") is not two numbers; "
                                               "\"123.456\" format expected.")
                                    .arg(bad + 1)
                                    .arg(rows.at(bad).first, rows.at(bad).second));
    }
    return kind.normalise ? CorrectionTable::normalised(rows) : rows;
}

// "<listing>": the rows on stdout as the page prints them, as JSON, or into
// FileName as the page's Save writes them.
int readTable(const TableKind& kind, const CliContext& context, InstrumentSession& session,
              const QString& fileName)
{
    QStringList fields = session.exchange(TableSend::listingCommand(kind.table));
    QList<Row> rows;
    // A field that is not a number is an error here, never a number.
    CorrectionTable::decodeListing(fields, rows, ReplyNumbers::Strict);
    if (!fileName.isEmpty()) {
        CorrectionTable::writeFile(fileName, rows);
    } else if (context.json) {
        QJsonArray list;
        for (const Row& row : rows)
            list.append(QJsonArray{jsonNumber(row.first), jsonNumber(row.second)});
        cliOutJson({{QStringLiteral("rows"), list}});
    } else {
        for (const QString& line : CorrectionTable::fileLines(rows))
            cliOut(line);
    }
    return CliDone;
}

// One row command a row, each after the reply to the one before (TableSend);
// a failure names the row the instrument acknowledged last. Ctrl+C or SIGTERM
// stops the send once the row in flight is answered.
int sendTable(const TableKind& kind, InstrumentSession& session, const QString& fileName)
{
    const QList<Row> rows = rowsToSend(kind, fileName);
    TableSend send(session.instrument());
    cliWatch(send);
    QObject::connect(&send, &LongExchange::progressed, &send, [&send, shown = 0]() mutable {
        if (send.running() && send.currentRow() != shown) {
            shown = send.currentRow();
            cliErr(send.sentence());
        }
    });
    const CliInterruptNotice notice(
        "\nStopping once the instrument has answered the row in flight.\n");
    const LongExchange::End end = send.run(kind.table, rows);
    if (end != LongExchange::End::Done)
        throw cliExchangeFailure(end, send.sentence());
    cliErr(send.sentence());
    return CliDone;
}

// The instrument has no command that empties these tables: the pages' Clear
// empties only the window's grid.
CliFailure noClear(const QString& other)
{
    return cliUsage(QStringLiteral("The instrument keeps its table: it has no command that "
                                   "clears it (the page's Clear empties only the window). %1")
                        .arg(other));
}

// "read [FILE]", "send FILE", "clear"; true when Args (the group's name
// first) is one of them.
bool isTableCommand(const QStringList& args, const TableKind& kind)
{
    const QString what = args.value(1);
    if (what == QLatin1String("clear") && args.size() == 2) {
        throw noClear(&kind == &probeKind()
                          ? QStringLiteral("\"probe init\" clears the probe's table and "
                                           "serial number.")
                          : QStringLiteral("\"table send FILE\" replaces it."));
    }
    if (what == QLatin1String("send") && args.size() == 3) {
        rowsToSend(kind, args.at(2)); // a file that cannot be sent sends nothing
        return true;
    }
    return what == QLatin1String("read") && args.size() <= 3;
}

int runTableCommand(const TableKind& kind, const CliContext& context, InstrumentSession& session,
                    const QStringList& args)
{
    if (args.at(1) == QLatin1String("send"))
        return sendTable(kind, session, args.at(2));
    return readTable(kind, context, session, args.value(2));
}

void checkTable(const QStringList& args)
{
    if (!isTableCommand(args, correctionKind()))
        throw cliUsage(QStringLiteral("Use \"table read [FILE]\" or \"table send FILE\"."));
}

int runTable(const CliContext& context, InstrumentSession& session, const QStringList& args)
{
    return runTableCommand(correctionKind(), context, session, args);
}

void checkProbe(const QStringList& args)
{
    const QString what = args.value(1);
    if (isTableCommand(args, probeKind()) || (what == QLatin1String("init") && args.size() == 2))
        return;
    if (what == QLatin1String("serial") && args.size() <= 3) {
        // The Probe page's check of the number it sends.
        if (args.size() == 3 && !IsIntInRange(args.at(2), 0, 9999))
            throw cliUsage(QStringLiteral("The probe's serial number is 0 to 9999, not \"%1\".")
                               .arg(args.at(2)));
        return;
    }
    throw cliUsage(QStringLiteral("Use \"probe read [FILE]\", \"probe send FILE\", "
                                  "\"probe init\" or \"probe serial [NEW]\"."));
}

int runProbe(const CliContext& context, InstrumentSession& session, const QStringList& args)
{
    const QString what = args.at(1);
    if (what == QLatin1String("init")) {
        // The Probe page's Initialise: the probe's table and serial number go.
        session.exchange(QStringLiteral("FP"));
        cliErr(QStringLiteral("The probe's table and serial number were cleared."));
        return CliDone;
    }
    if (what != QLatin1String("serial"))
        return runTableCommand(probeKind(), context, session, args);
    if (args.size() == 3) {
        // As the Probe page: "S!", then the number as typed on a line of its own.
        session.exchange(QStringLiteral("S!"));
        session.exchange(args.at(2));
    }
    const QString serial = fieldAt(session.exchange(QStringLiteral("S@")), 1);
    // A serial number that is not one is an error.
    const int32_t number = StrToInt(serial);
    context.json ? cliOutJson({{QStringLiteral("serial"), number}}) : cliOut(serial);
    return CliDone;
}

} // namespace

const CliGroup& tableGroup()
{
    static const CliGroup group{
        "table", checkTable, runTable,
        "  table read [FILE]          The correction table (\"LI\"), a row a line as\n"
        "                             the Tables page prints it, or into FILE in the\n"
        "                             panel's correction-table format.\n"
        "  table send FILE            Sends the rows of a correction-table file (ten\n"
        "                             at most) as the Tables page does (\"E1\"), each\n"
        "                             after the reply to the one before; progress on\n"
        "                             stderr. The instrument has no command that\n"
        "                             clears the table.\n"};
    return group;
}

const CliGroup& probeGroup()
{
    static const CliGroup group{
        "probe", checkProbe, runProbe,
        "  probe read [FILE]          The smart probe's table (\"LP\"), as table read.\n"
        "  probe send FILE            Sends a correction-table file to the probe's\n"
        "                             table as the Probe page does (\"E2\"); the\n"
        "                             serial number goes with probe serial NEW.\n"
        "  probe init                 Clears the probe's table and serial number\n"
        "                             (\"FP\", the Probe page's Initialise).\n"
        "  probe serial [NEW]         The probe's serial number (\"S@\"); with NEW\n"
        "                             (0 to 9999) sets it first (\"S!\", then NEW).\n"};
    return group;
}
