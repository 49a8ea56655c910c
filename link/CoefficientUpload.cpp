#include "CoefficientUpload.h"

#include "Coefficients.h"
#include "CommandChannel.h"
#include "ReplyDispatcher.h"

namespace {
// The channel reports this reason to senders it refuses while the hold lasts.
const QString kHoldReason = QStringLiteral("the coefficient upload is running");
} // namespace

CoefficientUpload::CoefficientUpload(CommandChannel& channel, std::function<bool()> portActive,
                                     QObject* parent)
    : QObject(parent), m_channel(channel), m_portActive(std::move(portActive))
{
    // The timer is single-shot and restarted at start and on each acknowledged block. It fires
    // only after 10000 ms with no such block, and the message says "10 s".
    m_silence.setSingleShot(true);
    m_silence.setInterval(SilenceLimitMs);
    connect(&m_silence, &ClockTimer::timeout, this, [this] {
        stop(QStringLiteral("no answer from the instrument for %1 s").arg(SilenceLimitMs / 1000),
             End::NoAnswer);
    });
}

CoefficientUpload::~CoefficientUpload()
{
    // finish already released a finished upload, so the hold is released only once.
    if (m_running)
        m_channel.releaseSends(m_holdToken);
}

void CoefficientUpload::start(const QStringList& texts)
{
    // One upload at a time.
    if (m_running)
        return;
    m_lines = CoefficientUploadLines(texts);
    // Nothing else goes out until the upload ends.
    m_holdToken = m_channel.holdSends(kHoldReason);
    m_running = true;
    // The run number is snapshotted here; if it differs after a send, finish ran during that
    // send's wait.
    const int run = ++m_run;
    m_linesSent = 0;
    m_linesAcked = 0;
    m_stopRequest.clear();
    emit runningChanged(true);
    m_silence.start();
    if (!sendLine(1))
        return;
    // From now on every block from the instrument answers a line of the
    // upload (unless it was ended while the send waited).
    if (run == m_run)
        m_channel.takeBlocks(m_holdToken, [this](const QByteArray& block) { advance(block); });
}

bool CoefficientUpload::sendLine(int line)
{
    const int run = m_run;
    const UploadLine& l = m_lines.at(line - 1);
    emit progress(QStringLiteral("Sending line %1 of %2: %3").arg(line).arg(Lines).arg(l.what));
    const bool sent = m_channel.sendHeld(m_holdToken, l.command);
    // This is checked before the send result: after finish, releaseSends changed the token, so
    // sendHeld fails too, and reporting that failure would end the upload twice.
    if (run != m_run)
        return false; // ended while the send waited
    if (!sent) {
        // Without a portActive callback the failure counts as a closed port, using stop's default
        // End::PortClosed.
        if ((m_portActive && m_portActive()))
            stop(QStringLiteral("line %1 could not be sent").arg(line), End::NotSent);
        else
            stop(QStringLiteral("the port closed"));
        return false;
    }
    m_linesSent = line;
    if (line < Lines)
        emit progress(QStringLiteral("Line %1 of %2 sent (%3), waiting for the instrument")
                          .arg(line)
                          .arg(Lines)
                          .arg(l.what));
    return true;
}

void CoefficientUpload::advance(const QByteArray& block)
{
    // This signal is emitted even when no upload runs, before the block is judged.
    emit blockArrived();
    if (!m_running)
        return;
    const int run = m_run;
    // A block from the instrument answers the line sent last: it acknowledges
    // it, unless it refuses it.
    const QStringList fields = SplitReply(block);
    if (!fields.isEmpty() && !PassesStatus(fields) && m_linesSent > 0) {
        stop(QStringLiteral("the instrument refused line %1 (%2) with status %3")
                 .arg(m_linesSent)
                 .arg(m_lines.at(m_linesSent - 1).what, fields.first()),
             End::Refused);
        return;
    }
    m_linesAcked = m_linesSent;
    m_silence.start();
    // A value line was answered: the instrument awaits no value now.
    if (!m_stopRequest.isEmpty() && m_linesSent % 2 == 0) {
        stop(m_stopRequest, End::Cancelled);
        return;
    }
    // The next line; the send waits for the instrument while events are
    // handled, and the upload may end meanwhile.
    const int line = m_linesSent + 1;
    if (!sendLine(line) || run != m_run)
        return;
    if (line == Lines)
        finish(QStringLiteral("Upload ended: %1 of %1 lines sent").arg(Lines), End::Done);
}

void CoefficientUpload::end()
{
    if (m_running) {
        // An upload ended this way is not marked as stopped by a fault.
        finish(QStringLiteral("Upload ended after %1 of %2 lines").arg(m_linesSent).arg(Lines),
               End::Ended);
        return;
    }
}

void CoefficientUpload::cancel()
{
    if (!m_running)
        return;
    const QString acked = m_linesAcked > 0 ? QStringLiteral("line %1 of %2 (%3)")
                                                 .arg(m_linesAcked)
                                                 .arg(Lines)
                                                 .arg(m_lines.at(m_linesAcked - 1).what)
                                           : QStringLiteral("no line");
    finish(QStringLiteral("Upload cancelled after line %1 of %2; the instrument "
                          "acknowledged %3. Its coefficients may be partly written.")
               .arg(m_linesSent)
               .arg(Lines)
               .arg(acked),
           End::Cancelled);
}

void CoefficientUpload::stop(const QString& why, End end)
{
    const QString acked =
        m_linesAcked > 0 ? QStringLiteral("The last line the instrument acknowledged was line "
                                          "%1 of %2 (%3); its coefficients may be partly written.")
                               .arg(m_linesAcked)
                               .arg(Lines)
                               .arg(m_lines.at(m_linesAcked - 1).what)
                         : QStringLiteral("The instrument acknowledged no line of it.");
    // stopped is true here, so front ends report this ending as an error.
    finish(QStringLiteral("Upload stopped after line %1 of %2: %3. %4")
               .arg(m_linesSent)
               .arg(Lines)
               .arg(why, acked),
           end, true);
}

void CoefficientUpload::requestStop(const QString& why)
{
    // Only the latest reason is kept; while no upload runs the request is dropped.
    if (m_running)
        m_stopRequest = why;
}

void CoefficientUpload::finish(const QString& text, End end, bool stopped)
{
    // m_run is bumped on every call, so a send still waiting sees the run as over.
    ++m_run;
    m_silence.stop();
    if (m_running) {
        m_running = false;
        // Releasing the hold also drops the block taker, so advance receives no more blocks.
        m_channel.releaseSends(m_holdToken);
        emit runningChanged(false);
    }
    emit finished(text, end, stopped);
}
