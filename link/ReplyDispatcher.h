// Link: splitting a reply into fields, the status test, and the route of a
// reply (the command sent last says which handler gets it).
#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// What a reply is, by the command sent last. The channel hands a reply of
// each route but None and ProbeSerialRequest to the handler registered for it
// (CommandChannel::onReply).
enum class ReplyRoute {
    None,
    Id,                 // "ID"
    Setup,              // "SU"
    Measurement,        // "ME"
    Coefficient,        // "X@", "Y@", "Z@", "R@", "A@", "B@", "D@"
    CorrectionTable,    // "LI"
    ProbeTable,         // "LP"
    ProbeSerial,        // "S@"
    ProbeSerialRequest, // "SP": the channel sends "S@", nothing is decoded
    MemoryCounts,       // "LM"
    MemoryLine,         // "DU"
};

// A handler gets the fields of a reply that passed the status test. It may
// throw (ConversionError for a missing or non-numeric field) and may write
// into the fields (the table handlers mark "Done"); the reply list shows the
// fields as the handler left them.
using ReplyHandler = std::function<void(QStringList& fields)>;

// Splits a reply text into fields (blanks, commas, CR and LF separate; quoted
// stretches keep them; reading stops at a NUL).
QStringList SplitReply(const QByteArray& text);
// The replies a received text holds: the instrument ends each reply with CR,
// so every CR ends one, whichever block it came in. Each reply keeps its CR;
// a stretch that holds no field (a lone CR, the LF of a CR LF) stays with the
// reply before it (or the one after it, at the start). A text of no field at
// all is one reply. Empty for an empty text.
QList<QByteArray> SplitReplyLines(const QByteArray& text);
// Field 0 is "0" or ends with the digit 0.
bool PassesStatus(const QStringList& fields);
// The route for a reply of fieldCount fields after lastCommand.
ReplyRoute RouteFor(const QString& lastCommand, int fieldCount);
