// Link: what a page, a long exchange or a command-line command needs of the
// instrument: sending through its command channel (and the channel's hold),
// its state as last reported, and its replies by kind. The instrument object
// is the one the program uses; tests may play their own.
#pragma once

#include "InstrumentSettings.h"
#include "InstrumentState.h"
#include "ReplyFeeds.h"

#include <QString>
#include <functional>

class InstrumentLink {
public:
    virtual ~InstrumentLink() = default;
    // Sends one command through the command channel (waits for the previous
    // reply). False when it did not go out: a long exchange holds the
    // channel, too many sends wait, the port is closed or the program closes.
    virtual bool CommsRequest(const QString& command) = 0;
    // As CommsRequest; the wait gives up, and nothing is sent, as soon as
    // GiveUp (asked at every pass) says so.
    virtual bool sendUnless(const QString& command, const std::function<bool()>& giveUp) = 0;
    // A long exchange that no other send may break into holds the channel
    // with Reason; every other send is refused at once. Its own sends go out
    // with the token (sendHeld).
    virtual int holdSends(const QString& reason) = 0;
    virtual void releaseSends(int token) = 0;
    virtual bool sendHeld(int token, const QString& command) = 0;
    // A long exchange holds the channel: timer ticks skip their reading.
    virtual bool sendsHeld() const = 0;
    // Serial number of the command sent last, and whether the instrument
    // answered a command (a whole reply came while it was the last one sent).
    virtual qint64 lastSendSerial() const = 0;
    virtual bool wasAnswered(qint64 serial) const = 0;
    // The command sent last, with its CR (the one a reply answers).
    virtual QString lastCommand() const = 0;
    // Waits as a send does (about 3 s at most) while the reply to the last
    // command is awaited; GiveUp, asked at every pass, ends the wait early.
    virtual void waitForReply(const std::function<bool()>& giveUp) = 0;
    // The serial port is open.
    virtual bool portActive() const = 0;
    // The program is closing: nothing more is sent, and nothing is reported.
    virtual bool closing() const = 0;
    virtual InstrumentState& instrumentState() = 0;
    virtual ReplyFeeds& replies() = 0;
    // The instrument as its last "ID" reply named it (model -1 before).
    virtual InstrumentId identity() const = 0;
    // The instrument as it named itself ("QZ7732 V2.07/04711"); empty before.
    virtual QString instrumentText() const = 0;
    // The smart probe's serial number, once read.
    virtual QString probeSerial() const = 0;
};
