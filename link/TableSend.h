// Link: sending a table to the instrument, as every front end sends it: the
// correction table ("E1") or the smart probe's table ("E2"), one row command
// a row, each after the reply to the one before. Its progress and its end in
// the words the Tables and Probe pages and the command line all show.
#pragma once

#include "CorrectionTable.h"
#include "LongExchange.h"

#include <QList>
#include <QStringList>

class TableSend : public LongExchange {
    Q_OBJECT
public:
    enum class Table { Correction, Probe };

    explicit TableSend(InstrumentLink& link, QObject* parent = nullptr);

    // Sends Rows (at most ten, checked as numbers by the caller) to Which,
    // handling events meanwhile, and says how it ended (Running: a send
    // already runs, nothing was done). The row commands are made before the
    // first goes out.
    End run(Table which, const QList<CorrectionTable::Row>& rows);

    int rowsTotal() const { return int(m_commands.size()); }
    // The row going out (from 1), or the last one that went.
    int currentRow() const { return m_row; }
    // Rows the instrument acknowledged, from row 1 on.
    int rowsAnswered() const { return m_answered; }

    // Where the send stands, or how it ended: "Sending row 2 of 3", "Send
    // ended: 3 of 3 rows sent.", "Send stopped at row 2 of 3: the port
    // closed. The last row the instrument acknowledged was row 1 of 3; the
    // correction table may be partly written.", "Send stopped after row 1 of
    // 3: Ctrl+C came. ..." Empty before the first send.
    QString sentence() const;

    // The command that lists the table, and the prefix of its row commands.
    static QString listingCommand(Table which);
    static QString rowPrefix(Table which);

private:
    Table m_table = Table::Correction;
    QStringList m_commands;
    int m_row = 0;
    int m_answered = 0;
};
