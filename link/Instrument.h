// Link: the instrument on its serial port, one object for the window and the
// command line. It owns the port, the command channel, the instrument's state
// and identity; it identifies the instrument ("ID", a pause, "SU"); it opens
// the port again every few seconds after a loss, and when the port was
// missing at start; on a port that comes back it tells another instrument
// from the one before; and it hands every reply, by kind, to whoever
// subscribed (replies()).
#pragma once

#include "Clock.h"
#include "CommandChannel.h"
#include "InstrumentLink.h"
#include "InstrumentSettings.h"
#include "SerialPortNG.h"

#include <QDateTime>
#include <QObject>

class Instrument : public QObject, public InstrumentLink {
    Q_OBJECT
public:
    // A port that is lost, or missing at start, is tried this often.
    static constexpr int ReopenIntervalMs = 3000;
    // The pause between "ID" and "SU" (and "ME" at start).
    static constexpr int IdentifyPauseMs = 100;

    explicit Instrument(QObject* parent = nullptr);
    ~Instrument() override;

    TSerialPortNG& port() { return m_port; }
    const TSerialPortNG& port() const { return m_port; }
    CommandChannel& channel() { return m_channel; }

    // Loads the line settings of section "Comms" from the stored settings,
    // with RunPort (when given) in place of the stored port, at 38400 baud.
    // True when the stored settings name a port. Settings that cannot be read
    // leave the defaults.
    bool loadPortSettings(const QString& runPort);
    // Opens the port as set. When it does not open and KeepTrying, it is
    // tried again every few seconds (waitingForPort) until it opens, the
    // user opens or closes a port, or the program closes.
    bool open(bool keepTrying);
    // Asks who the instrument is and its settings: "ID", a pause, "SU".
    void identify();

    // The instrument as its last "ID" reply named it (none yet: model -1).
    InstrumentId identity() const override { return m_identity; }
    bool isIdentified() const { return m_identity.model >= 0; }
    // "QZ7732 V2.07/04711"; empty before the instrument named itself.
    QString instrumentText() const override;
    // The smart probe's serial number, once read ("S@").
    QString probeSerial() const override { return m_probeSerial; }

    // The port closed by itself (or is missing at start) and is being tried
    // again: since when and why; empty reason while the link is up.
    QString lostReason() const { return m_lostReason; }
    QDateTime lostAt() const { return m_lostAt; }
    bool reopening() const { return m_reopen.isActive(); }

    // The program closes: Command ("LO") goes out last; nothing more is sent,
    // the port is no longer tried, and it closes.
    void shutDown(const QString& command);

    // InstrumentLink
    bool CommsRequest(const QString& command) override;
    bool sendUnless(const QString& command, const std::function<bool()>& giveUp) override;
    int holdSends(const QString& reason) override;
    void releaseSends(int token) override;
    bool sendHeld(int token, const QString& command) override;
    bool sendsHeld() const override;
    qint64 lastSendSerial() const override;
    bool wasAnswered(qint64 serial) const override;
    void waitForReply(const std::function<bool()>& giveUp) override;
    bool portActive() const override { return m_port.Active(); }
    bool closing() const override { return m_closing; }
    InstrumentState& instrumentState() override { return m_state; }
    ReplyFeeds& replies() override { return m_feeds; }
    QString lastCommand() const override { return m_channel.lastCommand; }

signals:
    // "ID" was answered: the instrument is Id, described as Text.
    void identified(const InstrumentId& id, const QString& text);
    // Another instrument answers on a port that came back (another model or
    // serial number than before the loss). Text says so in words.
    void anotherInstrument(const QString& text);
    // "SU" was answered and the state holds the new settings.
    void settingsChanged();
    // The port closed by itself; it is tried again every few seconds.
    void linkLost(const QDateTime& since, const QString& reason);
    // The port did not open (Why, the serial component's words) and is tried
    // again every few seconds.
    void waitingForPort(const QString& why);
    // The port is open again (after a loss or a wait).
    void linkBack();

private:
    void routeReplies();
    void takeIdentity(QStringList& fields);
    void portLost(const QString& reason);
    void tryReopen();
    void comeBack(bool ask);

    TSerialPortNG m_port;
    CommandChannel m_channel;
    InstrumentState m_state;
    ReplyFeeds m_feeds;
    InstrumentId m_identity;
    // The instrument before the port was lost: the first "ID" after it comes
    // back is compared with it.
    InstrumentId m_before;
    bool m_compareNextId = false;
    QString m_probeSerial;
    ClockTimer m_reopen;
    QString m_lostReason;
    QDateTime m_lostAt;
    bool m_closing = false;
};
