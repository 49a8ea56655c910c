/*
 * Ties the serial port, the command channel and the reply feeds into one instrument link. A lost
 * port starts m_reopen, and each tick of tryReopen tries to open the port. On success, comeBack
 * sends ID and SU, and the first ID reply is compared with the instrument known before the loss.
 * The InstrumentLink calls pass straight to the channel.
 */
#include "Instrument.h"

#include "Registry.h"
#include "ReplyDispatcher.h"

// m_channel is built on m_port, which is declared before it and so is already constructed.
Instrument::Instrument(QObject* parent) : QObject(parent), m_channel(m_port)
{
    m_reopen.setInterval(ReopenIntervalMs);
    connect(&m_reopen, &ClockTimer::timeout, this, &Instrument::tryReopen);
    connect(&m_port, &TSerialPortNG::portLost, this, &Instrument::portLost);
    connect(&m_channel, &CommandChannel::replied, this,
            [this](const QString& command, const QString& status, bool accepted) {
                m_feeds.replied.deliver(command, status, accepted);
            });
    routeReplies();
}

Instrument::~Instrument()
{
    // The timer is stopped before the port closes, so a tick cannot open it again during
    // destruction.
    m_reopen.stop();
    m_port.setActive(false);
}

void Instrument::routeReplies()
{
    m_channel.onReply(ReplyRoute::Id, [this](QStringList& f) { takeIdentity(f); });
    // The state is decoded before settingsChanged and the feed, so both see the new settings.
    m_channel.onReply(ReplyRoute::Setup, [this](QStringList& f) {
        DecodeSetupReply(f, m_state);
        emit settingsChanged();
        m_feeds.setup.deliver(f);
    });
    const auto feed = [this](ReplyRoute route, Feed<QStringList&>& to) {
        // To is a member feed of this object, so capturing it by reference lasts as long as the
        // handler does.
        m_channel.onReply(route, [&to](QStringList& f) { to.deliver(f); });
    };
    feed(ReplyRoute::Measurement, m_feeds.measurement);
    feed(ReplyRoute::CorrectionTable, m_feeds.correctionTable);
    feed(ReplyRoute::ProbeTable, m_feeds.probeTable);
    feed(ReplyRoute::MemoryCounts, m_feeds.memoryCounts);
    feed(ReplyRoute::MemoryLine, m_feeds.memoryLine);
    m_channel.onReply(ReplyRoute::ProbeSerial, [this](QStringList& f) {
        // value(1) gives an empty serial when the reply has fewer than two fields.
        m_probeSerial = f.value(1);
        m_feeds.probeSerial.deliver(f);
    });
    // The coefficient's letter is the first character of the command answered.
    m_channel.onReply(ReplyRoute::Coefficient, [this](QStringList& f) {
        bool taken = false;
        // The letter is uppercased, so a command sent in lower case still names its coefficient by
        // the capital letter.
        m_feeds.coefficient.deliver(m_channel.lastCommand.at(0).toUpper(), f, taken);
    });
}

void Instrument::takeIdentity(QStringList& fields)
{
    const InstrumentId id = DecodeIdReply(fields);
    const bool compare = m_compareNextId;
    // The flag is cleared on every ID, so only the first reply after a comeback is compared.
    m_compareNextId = false;
    QString another;
    if (compare && m_before.model >= 0 && !m_before.sameInstrument(id)) {
        const auto named = [](const InstrumentId& i) {
            const QString model = ModelName(i.model);
            return QStringLiteral("%1 SN%2").arg(
                model.isEmpty() ? QStringLiteral("model %1").arg(i.model) : model, i.serial);
        };
        // With the same model and another serial, only the old serial is named; with another
        // model, both model and serial are.
        const QString was =
            m_before.model == id.model ? QStringLiteral("SN") + m_before.serial : named(m_before);
        another = QStringLiteral("Another instrument answers on %1 (%2, was %3): logging "
                                 "stopped; start again for a new file")
                      .arg(m_port.CommPort(), named(id), was);
    }
    // Identity and model are stored before the signals, so their receivers read the new
    // instrument.
    m_identity = id;
    m_state.ModelIndex = id.model;
    emit identified(id, DescribeInstrument(id));
    if (!another.isEmpty())
        emit anotherInstrument(another);
    m_feeds.id.deliver(fields);
}

QString Instrument::instrumentText() const
{
    return isIdentified() ? DescribeInstrument(m_identity) : QString();
}

bool Instrument::loadPortSettings(const QString& runPort)
{
    const QString section = QStringLiteral("Comms");
    bool stored = false;
    try {
        Registry registry;
        stored = registry.valueExists(section, QStringLiteral("CommPort"));
        m_port.LoadSettings(registry, section, runPort);
    } catch (const std::exception&) {
        // The defaults stay.
    }
    // A run port overrides the stored one, and the baud rate is always 38400 whatever was stored.
    if (!runPort.isEmpty())
        m_port.setCommPort(runPort);
    m_port.setBaudRate(38400);
    return stored;
}

bool Instrument::open(bool keepTrying)
{
    m_port.setActive(true);
    if (m_port.Active())
        return true;
    // Only a caller that keeps trying, and not while closing, arms the timer; either way false is
    // returned.
    if (keepTrying && !m_closing) {
        m_lostAt = appClock().now();
        m_lostReason = m_port.lastOpenFailureText();
        m_reopen.start();
        emit waitingForPort(m_lostReason);
    }
    return false;
}

void Instrument::identify()
{
    CommsRequest(QStringLiteral("ID"));
    appClock().sleep(IdentifyPauseMs);
    CommsRequest(QStringLiteral("SU"));
}

void Instrument::portLost(const QString& reason)
{
    // Events raised while shutting down start no reopen cycle.
    if (m_closing)
        return;
    m_lostAt = appClock().now();
    m_lostReason = reason.isEmpty() ? QStringLiteral("the device went away") : reason;
    // The reply awaited died with the link.
    m_channel.linkLost();
    // m_before keeps the older instrument when the link drops before this one has named itself.
    if (isIdentified())
        m_before = m_identity;
    emit linkLost(m_lostAt, m_lostReason);
    m_reopen.start();
}

// Opening a port that is not there fails at once: nothing waits here.
void Instrument::tryReopen()
{
    if (m_port.Active()) {
        // Opened meanwhile by the user (another port, the advanced dialog),
        // who also asked the instrument.
        comeBack(false);
        return;
    }
    if (m_closing || m_port.closedOnPurpose()) {
        // Closed on purpose: left to the user.
        m_reopen.stop();
        return;
    }
    // A failed open leaves the timer running for the next try.
    m_port.setActive(true);
    if (m_port.Active())
        comeBack(true);
}

void Instrument::comeBack(bool ask)
{
    m_reopen.stop();
    m_lostReason.clear();
    emit linkBack();
    if (!ask)
        return;
    // The first "ID" on the port that came back says whether it is the same
    // instrument.
    m_compareNextId = m_before.model >= 0;
    identify();
}

void Instrument::shutDown(const QString& command)
{
    // The flag is set first, so portLost and open no longer arm the timer while the last command
    // goes out.
    m_closing = true;
    m_reopen.stop();
    m_channel.shutDown(command);
}

bool Instrument::CommsRequest(const QString& command)
{
    return m_channel.CommsRequest(command);
}

bool Instrument::sendUnless(const QString& command, const std::function<bool()>& giveUp)
{
    return m_channel.sendUnless(command, giveUp);
}

int Instrument::holdSends(const QString& reason)
{
    return m_channel.holdSends(reason);
}

void Instrument::releaseSends(int token)
{
    m_channel.releaseSends(token);
}

bool Instrument::sendHeld(int token, const QString& command)
{
    return m_channel.sendHeld(token, command);
}

bool Instrument::sendsHeld() const
{
    return !m_channel.heldFor().isEmpty();
}

qint64 Instrument::lastSendSerial() const
{
    return m_channel.lastSendSerial();
}

bool Instrument::wasAnswered(qint64 serial) const
{
    return m_channel.wasAnswered(serial);
}

void Instrument::waitForReply(const std::function<bool()>& giveUp)
{
    m_channel.waitForReply(giveUp);
}
