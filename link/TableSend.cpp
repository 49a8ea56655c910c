/*
 * Sends a correction or probe table to the instrument one row command at a time, and describes the
 * progress or the end of that send. run builds every row command up front from the table's prefix,
 * then passes each command to the inherited step and counts two things: m_row for the row going
 * out and m_answered for the rows that ended Done. sentence turns those counts, m_table and the
 * inherited end() and why() into the shown text.
 */
#include "TableSend.h"

#include <QPointer>

TableSend::TableSend(InstrumentLink& link, QObject* parent) : LongExchange(link, parent) {}

QString TableSend::listingCommand(Table which)
{
    return which == Table::Probe ? QStringLiteral("LP") : QStringLiteral("LI");
}

QString TableSend::rowPrefix(Table which)
{
    return which == Table::Probe ? QStringLiteral("E2") : QStringLiteral("E1");
}

LongExchange::End TableSend::run(Table which, const QList<CorrectionTable::Row>& rows)
{
    if (running())
        return End::Running;
    begin();
    m_table = which;
    m_commands = CorrectionTable::rowCommands(rowPrefix(which), rows);
    m_row = 0;
    m_answered = 0;

    // Emitting progressed and calling step can run events in which this object may be deleted; the
    // QPointer notices that, and run returns at once without touching its members.
    const QPointer<TableSend> alive(this);
    for (const QString& command : std::as_const(m_commands)) {
        ++m_row;
        emit progressed();
        if (!alive)
            return End::Stopped;
        qint64 serial = 0;
        const End end = step(command, serial);
        if (!alive)
            return End::Stopped;
        // A failed row is not counted, so m_answered keeps the rows acknowledged before it.
        if (end != End::Done) {
            finishAt(end, command, serial);
            return end;
        }
        ++m_answered;
    }
    finish(End::Done);
    return End::Done;
}

QString TableSend::sentence() const
{
    const int n = rowsTotal();
    // m_row stays 0 before any send and also after a send of no rows, so both give empty text.
    if (m_row == 0)
        return QString();
    switch (end()) {
    case End::Running:
        return QStringLiteral("Sending row %1 of %2").arg(m_row).arg(n);
    case End::Done:
        return QStringLiteral("Send ended: %1 of %1 rows sent.").arg(n);
    default:
        break;
    }
    const QString acknowledged =
        m_answered > 0
            ? QStringLiteral("The last row the instrument acknowledged was row %1 of %2; the %3 "
                             "may be partly written.")
                  .arg(m_answered)
                  .arg(n)
                  .arg(m_table == Table::Probe ? QStringLiteral("probe table")
                                               : QStringLiteral("correction table"))
            : QStringLiteral("The instrument acknowledged no row.");
    // A stop comes between two rows; anything else meets the row after the
    // last one acknowledged.
    return (end() == End::Stopped
                ? QStringLiteral("Send stopped after row %1 of %2: %3. %4").arg(m_answered)
                : QStringLiteral("Send stopped at row %1 of %2: %3. %4").arg(m_answered + 1))
        .arg(n)
        .arg(why(), acknowledged);
}
