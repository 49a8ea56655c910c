#include "InstrumentSession.h"

#include "Coefficients.h"
#include "Registry.h"
#include "ReplyDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

namespace {
const QString kComms = QStringLiteral("Comms");

} // namespace

InstrumentSession::InstrumentSession() : m_channel(m_port)
{
    QObject::connect(&m_channel, &CommandChannel::replyReceived, &m_channel,
                     [this](const QByteArray& line) {
                         // The first whole line after a send is its reply.
                         if (m_replySerial == m_channel.lastSendSerial())
                             return;
                         m_replySerial = m_channel.lastSendSerial();
                         m_reply = line;
                         if (m_reply.endsWith('\r'))
                             m_reply.chop(1);
                     });
    QObject::connect(&m_port, &TSerialPortNG::portLost, &m_channel,
                     [this](const QString&) { m_channel.linkLost(); });
}

InstrumentSession::~InstrumentSession()
{
    finish();
}

void InstrumentSession::open(const QString& port)
{
    try {
        Registry registry;
        m_port.LoadSettings(registry, kComms);
    } catch (const std::exception&) {
        // As the panel: settings that cannot be read leave the defaults.
    }
    if (!port.isEmpty())
        m_port.setCommPort(port);
    m_port.setBaudRate(38400);
    m_port.setActive(true);
    if (!m_port.Active())
        throw CliFailure(CliPortFailed, m_port.lastOpenFailureText());
}

QStringList InstrumentSession::exchange(const QString& command)
{
    if (!m_channel.CommsRequest(command))
        throw CliFailure(CliPortFailed, QStringLiteral("Cannot send \"%1\": the port %2 closed.")
                                            .arg(command, m_port.CommPort()));
    const qint64 serial = m_channel.lastSendSerial();
    m_channel.waitForReply();
    if (!m_channel.wasAnswered(serial) || m_replySerial != serial) {
        if (!m_port.Active())
            throw CliFailure(CliPortFailed,
                             QStringLiteral("The port %1 closed while \"%2\" awaited its answer.")
                                 .arg(m_port.CommPort(), command));
        throw CliFailure(CliNoAnswer, QStringLiteral("The instrument on %1 did not answer \"%2\".")
                                          .arg(m_port.CommPort(), command));
    }
    const QStringList fields = SplitReply(m_reply);
    if (fields.isEmpty() || !PassesStatus(fields))
        throw CliFailure(CliRefused, QStringLiteral("The instrument refused \"%1\": status %2.")
                                         .arg(command, fields.value(0)));
    return fields;
}

void InstrumentSession::uploadCoefficients(const QStringList& texts,
                                           const std::function<void(const QString&)>& progress)
{
    const QList<UploadLine> lines = CoefficientUploadLines(texts);
    const int total = int(lines.size());
    int acked = 0;
    bool answered = false;
    const auto stopped = [&](CliStatus status, const QString& why) {
        const QString last =
            acked > 0 ? QStringLiteral("the last line the instrument acknowledged was line %1 of "
                                       "%2 (%3); its coefficients may be partly written")
                            .arg(acked)
                            .arg(total)
                            .arg(lines.at(acked - 1).what)
                      : QStringLiteral("the instrument acknowledged no line of it");
        return CliFailure(status, QStringLiteral("Upload stopped: %1; %2.").arg(why, last));
    };
    // Every block received while the marker stands answers the line sent
    // last, whatever it holds.
    m_channel.AdvanceUpload = [&answered] { answered = true; };
    const int token = m_channel.holdSends(QStringLiteral("the coefficient upload is running"));
    struct Release {
        CommandChannel& channel;
        int token;
        ~Release()
        {
            channel.UploadStep = QLatin1Char(' ');
            channel.AdvanceUpload = nullptr;
            channel.releaseSends(token);
        }
    } release{m_channel, token};

    for (int n = 0; n < total; ++n) {
        const bool last = n == total - 1;
        progress(
            QStringLiteral("Sending line %1 of %2: %3").arg(n + 1).arg(total).arg(lines[n].what));
        // The last line's reply goes the ordinary way.
        if (last)
            m_channel.UploadStep = QLatin1Char(' ');
        answered = false;
        if (!m_channel.sendHeld(token, lines[n].command))
            throw stopped(CliPortFailed, QStringLiteral("line %1 could not be sent, the port %2 "
                                                        "closed")
                                             .arg(n + 1)
                                             .arg(m_port.CommPort()));
        const qint64 serial = m_channel.lastSendSerial();
        if (last) {
            m_channel.waitForReply();
            if (!m_channel.wasAnswered(serial) || m_replySerial != serial)
                throw stopped(CliNoAnswer, QStringLiteral("no answer to line %1").arg(total));
            const QStringList fields = SplitReply(m_reply);
            if (fields.isEmpty() || !PassesStatus(fields))
                throw stopped(CliRefused, QStringLiteral("the instrument refused line %1 with "
                                                         "status %2")
                                              .arg(total)
                                              .arg(fields.value(0)));
            break;
        }
        m_channel.UploadStep = QLatin1Char('X');
        QDeadlineTimer silence(UploadSilenceMs);
        while (!answered && !silence.hasExpired() && m_port.Active()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!answered)
                QThread::msleep(5);
        }
        if (!answered)
            throw stopped(m_port.Active() ? CliNoAnswer : CliPortFailed,
                          m_port.Active() ? QStringLiteral("no answer from the instrument for "
                                                           "%1 s")
                                                .arg(UploadSilenceMs / 1000)
                                          : QStringLiteral("the port closed"));
        acked = n + 1;
    }
}

void InstrumentSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_port.Active() && m_channel.lastSendSerial() > 0)
        m_channel.shutDown(QStringLiteral("LO"));
    m_port.setActive(false);
}
