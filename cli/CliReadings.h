// Command-line front end: "measure" and "log", readings on a fixed cadence
// from one start, as text lines, log lines or JSON Lines.
#pragma once

#include "InstrumentSession.h"
#include "InstrumentState.h"

#include <QString>
#include <QtGlobal>

// What a command taking readings was asked for.
struct ReadingRequest {
    qint64 count = 1; // 0: until Ctrl+C or SIGTERM
    qint64 intervalMs = 1000;
    qint64 durationMs = -1; // below 0: no end
    bool json = false;      // one JSON object a reading (JSON Lines)
    bool header = false;    // log: a header line first, in a new or empty file
    bool iso = false;       // log: ISO 8601 time, UTF-8
};

// "ID" then "SU": the settings need the model for the units' names.
InstrumentState readState(InstrumentSession& session);

// "measure": Count readings, one a line on stdout, each the moment it came
// (the ISO 8601 form of the ISO log) and the value, or a JSON object with the
// unit. Stopped short of Count by Ctrl+C or SIGTERM: that failure.
int measureReadings(InstrumentSession& session, const ReadingRequest& request);

// "log": readings appended to FileName ("-": stdout) as the Log page writes
// them, or as JSON Lines. A log that lost a line (status 2) or got no reading
// at all (the status of the last failure) ends with a failure after its
// summary.
int logReadings(InstrumentSession& session, const ReadingRequest& request, const QString& fileName);
