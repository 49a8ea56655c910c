// Command-line front end: one session with the instrument. It opens the port
// with the panel's stored line settings, sends through the command channel
// (its pacing and waits) and ends with "LO" when it sent anything.
#pragma once

#include "Instrument.h"
#include "SerialPortNG.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// The program's exit statuses.
enum CliStatus {
    CliDone = 0,
    CliUsage = 2,
    CliPortFailed = 3,
    CliNoAnswer = 4,
    CliRefused = 5,
    // A log's port came back with another instrument on it.
    CliOtherInstrument = 6,
    // A calibration run ended with a point left unrecorded (it never became
    // stable in time) or without a fit.
    CliPointNotStable = 7,
    // Stopped short of its work by a signal: 128 plus its number.
    CliInterrupted = 130, // Ctrl+C (SIGINT)
    CliTerminated = 143,  // SIGTERM
};

// A failure that ends the program with Status; the text is its message.
class CliFailure : public std::runtime_error {
public:
    CliFailure(CliStatus status, const QString& text)
        : std::runtime_error(text.toStdString()), m_status(status)
    {
    }
    CliStatus status() const { return m_status; }
    QString text() const { return QString::fromStdString(what()); }

private:
    CliStatus m_status;
};

class InstrumentSession {
public:
    InstrumentSession();
    // Ends the session (finish).
    ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    // Loads the line settings of section "Comms" from the stored settings
    // (the file set by Registry::setFileOverride, else the user's store),
    // takes Port in place of the stored one when not empty, sets 38400 baud
    // and opens the port. CliFailure (CliPortFailed) names the port and why.
    void open(const QString& port);
    QString portName() const { return m_port.CommPort(); }

    // Sends Command, waits for its reply and returns the reply's fields.
    // CliFailure: CliNoAnswer when no reply came within the channel's wait,
    // CliRefused when its status is not 0, CliPortFailed when the port went
    // (before the send or while the reply was awaited).
    QStringList exchange(const QString& command);
    // The last reply as received, without its final CR.
    QByteArray lastReply() const { return m_reply; }

    // Uploads the coefficient texts (A, B, C, Rt0) with the panel's upload
    // (CoefficientUpload), handling events until it ends; its progress goes
    // to Progress. The last line's reply must pass the status test.
    // CliFailure when it stops (no block for 10 s, the port closed, refused),
    // naming the line the instrument acknowledged last. Ctrl+C or SIGTERM
    // stops it at the next line boundary where the instrument awaits no
    // value (cliInterruptFailure).
    void uploadCoefficients(const QStringList& texts,
                            const std::function<void(const QString&)>& progress);

    // Sends "LO" when anything was sent, then closes the port.
    void finish();

    CommandChannel& channel() { return m_channel; }
    // The instrument object the session works through.
    Instrument& instrument() { return m_instrument; }

private:
    // Waits for the reply to Command, sent last, and returns its fields
    // (the failures of exchange).
    QStringList awaitReply(const QString& command);

    Instrument m_instrument;
    TSerialPortNG& m_port = m_instrument.port();
    CommandChannel& m_channel = m_instrument.channel();
    QByteArray m_reply;
    qint64 m_replySerial = 0;
    bool m_finished = false;
};
