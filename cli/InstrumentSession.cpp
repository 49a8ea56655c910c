/*
 * Runs one command-line session with the instrument through its port and command channel. The
 * constructor hooks the channel's replyReceived so that the first line after each send is kept
 * together with that send's serial. open loads the stored port settings and opens the port,
 * turning a failure into a CliFailure with a hint. exchange sends and awaitReply checks that the
 * kept reply belongs to the send before splitting it and testing its status. uploadCoefficients
 * drives a CoefficientUpload by pumping events until it ends, and finish (also run by the
 * destructor) sends "LO" once and closes the port.
 */
#include "InstrumentSession.h"

#include "CliOutput.h"
#include "CoefficientUpload.h"
#include "Registry.h"
#include "ReplyDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {
const QString kComms = QStringLiteral("Comms");

} // namespace

InstrumentSession::InstrumentSession()
{
    // m_replySerial records which send the kept reply answers. awaitReply compares it with the
    // send's serial to tell a fresh reply from a stale one, and later lines after the same send
    // are dropped here.
    QObject::connect(&m_channel, &CommandChannel::replyReceived, &m_channel,
                     [this](const QByteArray& line) {
                         // The first whole line after a send is its reply.
                         if (m_replySerial == m_channel.lastSendSerial())
                             return;
                         m_replySerial = m_channel.lastSendSerial();
                         m_reply = line;
                         // A line ending in CR LF arrives with its CR still on, and lastReply
                         // promises the reply without it.
                         if (m_reply.endsWith('\r'))
                             m_reply.chop(1);
                     });
}

InstrumentSession::~InstrumentSession()
{
    // finish returns at once when it has already run, so an explicit finish followed by
    // destruction sends "LO" only once.
    finish();
}

void InstrumentSession::open(const QString& port)
{
    // The stored port counts as chosen when the settings name it, and, on a
    // system whose ports are device paths, when it is not the panel's
    // default (COM2, stored at its exit even when nobody chose a port) or a
    // device of that name exists.
    const bool stored = m_instrument.loadPortSettings(port);
    if (m_instrument.open(false))
        return;
    const bool notFound = m_port.lastOpenFailure().kind == TSerialPortNG::OpenFailure::NotFound;
#ifdef Q_OS_WIN
    const bool windowsDefault = false;
#else
    // Off Windows, any stored name that is wholly COM followed by digits, such as "COM2" or
    // "com12", is taken for the panel's default; \A and \z make the match cover the whole name.
    const bool windowsDefault = QRegularExpression(QStringLiteral("\\ACOM\\d+\\z"),
                                                   QRegularExpression::CaseInsensitiveOption)
                                    .match(m_port.CommPort())
                                    .hasMatch();
#endif
    const auto choose = [](const QString& which) {
        return QStringLiteral("Choose %1 with --port PORT (such as --port /dev/ttyUSB0); "
                              "\"morvane-cli ports --probe\" lists the ports where an "
                              "instrument answers.")
            .arg(which);
    };
    // With no --port, a stored port that was not found, and either nothing stored or only a
    // COM-style default, no port counts as chosen. The stored name is quoted only when the
    // settings named one.
    if (port.isEmpty() && notFound && (!stored || windowsDefault))
        throw CliFailure(CliPortFailed,
                         QStringLiteral("No serial port is chosen%1. %2")
                             .arg(stored ? QStringLiteral(" (the stored port %1 is not on this "
                                                          "system)")
                                               .arg(m_port.CommPort())
                                         : QString(),
                                  choose(QStringLiteral("one"))));
    // A port that was really chosen in the settings but is missing gets the port's own failure
    // text plus the hint to choose another.
    if (port.isEmpty() && notFound)
        throw CliFailure(CliPortFailed, m_port.lastOpenFailureText() + QLatin1Char(' ') +
                                            choose(QStringLiteral("another")));
    // Any other case, such as an explicit --port or a failure other than NotFound, reports only
    // the port's failure text.
    throw CliFailure(CliPortFailed, m_port.lastOpenFailureText());
}

QStringList InstrumentSession::exchange(const QString& command)
{
    if (!m_channel.CommsRequest(command))
        throw CliFailure(CliPortFailed, QStringLiteral("Cannot send \"%1\": the port %2 closed.")
                                            .arg(command, m_port.CommPort()));
    return awaitReply(command);
}

QStringList InstrumentSession::awaitReply(const QString& command)
{
    // The serial is read right after the send, so it identifies the send that this wait belongs
    // to.
    const qint64 serial = m_channel.lastSendSerial();
    m_channel.waitForReply();
    // Both tests are needed: the channel must count the serial as answered, and the handler must
    // have kept a line for that same serial. A closed port is reported before a missing answer.
    if (!m_channel.wasAnswered(serial) || m_replySerial != serial) {
        if (!m_port.Active())
            throw CliFailure(CliPortFailed,
                             QStringLiteral("The port %1 closed while \"%2\" awaited its answer.")
                                 .arg(m_port.CommPort(), command));
        throw CliFailure(CliNoAnswer, QStringLiteral("The instrument on %1 did not answer \"%2\".")
                                          .arg(m_port.CommPort(), command));
    }
    const QStringList fields = SplitReply(m_reply);
    // fields.value(0) gives an empty status text when the reply split into no fields.
    if (fields.isEmpty() || !PassesStatus(fields))
        throw CliFailure(CliRefused, QStringLiteral("The instrument refused \"%1\": status %2.")
                                         .arg(command, fields.value(0)));
    return fields;
}

void InstrumentSession::uploadCoefficients(const QStringList& texts,
                                           const std::function<void(const QString&)>& progress)
{
    CoefficientUpload upload(m_channel, [this] { return m_port.Active(); });
    QString said;
    CoefficientUpload::End end = CoefficientUpload::End::Done;
    bool ended = false;
    // Every connection has &upload as its context, so the connections end with upload, before
    // said, end and ended go out of scope.
    QObject::connect(&upload, &CoefficientUpload::progress, &upload, progress);
    QObject::connect(&upload, &CoefficientUpload::finished, &upload,
                     [&](const QString& text, CoefficientUpload::End how, bool) {
                         said = text;
                         end = how;
                         ended = true;
                     });
    // Ctrl+C or SIGTERM stops the upload at the next line boundary where the
    // instrument awaits no value (the block that comes is checked first).
    const auto stopWhenAsked = [&upload] {
        if (cliInterrupted())
            upload.requestStop(cliInterruptName() + QStringLiteral(" came"));
    };
    // The interrupt is checked on each arriving block as well as on each turn of the loop below.
    QObject::connect(&upload, &CoefficientUpload::blockArrived, &upload, stopWhenAsked);

    upload.start(texts);
    while (!ended) {
        // The port is checked on every turn until the upload reports its end.
        if (!m_port.Active())
            upload.stop(QStringLiteral("the port %1 closed").arg(m_port.CommPort()));
        stopWhenAsked();
        // Events are handled for up to 20 ms, followed by a 5 ms sleep while the upload is still
        // running.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!ended)
            QThread::msleep(5);
    }
    switch (end) {
    case CoefficientUpload::End::Done:
        break;
    case CoefficientUpload::End::PortClosed:
        throw CliFailure(CliPortFailed, said);
    case CoefficientUpload::End::Cancelled:
        throw cliInterruptFailure(said);
    case CoefficientUpload::End::Refused:
        throw CliFailure(CliRefused, said);
    default:
        // Any end not listed above, for example a stall with no block arriving, is reported as no
        // answer.
        throw CliFailure(CliNoAnswer, said);
    }
    // The last line's reply goes the ordinary way and must pass the status
    // test.
    try {
        // The command text is used only in messages; no "&R" is sent here.
        awaitReply(QStringLiteral("&R"));
    } catch (const CliFailure& e) {
        // The same line count fills each %1, the inner failure's text fills %2 and the count of
        // acknowledged lines fills %3.
        throw CliFailure(e.status(), QStringLiteral("Upload stopped at line %1 of %1: %2 The last "
                                                    "line the instrument acknowledged was line "
                                                    "%3 of %1.")
                                         .arg(CoefficientUpload::Lines)
                                         .arg(e.text())
                                         .arg(upload.linesAcknowledged()));
    }
}

void InstrumentSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // "LO" goes only to a port that is still open and only after at least one send (serial above
    // 0); the port is closed in every case.
    if (m_port.Active() && m_channel.lastSendSerial() > 0)
        m_instrument.shutDown(QStringLiteral("LO"));
    m_port.setActive(false);
}
