#include "CoefficientUpload.h"

#include "Coefficients.h"
#include "ReplyDispatcher.h"

#include <algorithm>
#include <iterator>

namespace {
const QString kHoldReason = QStringLiteral("the coefficient upload is running");
} // namespace

CoefficientUpload::CoefficientUpload(UploadLink& link, QObject* parent)
    : QObject(parent), m_link(link)
{
    m_silence.setSingleShot(true);
    m_silence.setInterval(SilenceLimitMs);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        stop(QStringLiteral("no answer from the instrument for %1 s").arg(SilenceLimitMs / 1000),
             End::NoAnswer);
    });
}

CoefficientUpload::~CoefficientUpload()
{
    if (m_running)
        m_link.releaseSends(m_holdToken);
}

void CoefficientUpload::start(const QStringList& texts)
{
    // One upload at a time.
    if (m_running)
        return;
    m_lines = CoefficientUploadLines(texts);
    // Nothing else goes out until the upload ends.
    m_holdToken = m_link.holdSends(kHoldReason);
    m_running = true;
    const int run = ++m_run;
    m_linesSent = 0;
    m_linesAcked = 0;
    m_stopRequest.clear();
    emit runningChanged(true);
    m_silence.start();
    if (!sendLine(1))
        return;
    // Unless it was ended while the send waited.
    if (run == m_run)
        m_link.setUploadStep(QLatin1Char('X'));
}

bool CoefficientUpload::sendLine(int line)
{
    const int run = m_run;
    const UploadLine& l = m_lines.at(line - 1);
    emit progress(QStringLiteral("Sending line %1 of %2: %3").arg(line).arg(Lines).arg(l.what));
    const bool sent = m_link.sendHeld(m_holdToken, l.command);
    if (run != m_run)
        return false; // ended while the send waited
    if (!sent) {
        if (m_link.portActive())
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

bool CoefficientUpload::SendCoefficientValue(QChar& next)
{
    const QString last = m_link.lastCommand();
    const QChar letter = last.isEmpty() ? QChar() : last.at(0);
    struct Value {
        char letter;
        int line;
        char next;
    };
    static const Value values[] = {{'X', 2, 'y'}, {'Y', 4, 'z'}, {'Z', 6, 'r'}, {'R', 8, '&'}};
    for (const Value& v : values) {
        if (letter != QLatin1Char(v.letter))
            continue;
        if (!sendLine(v.line))
            return false;
        next = QLatin1Char(v.next);
        return true;
    }
    emit progress(QStringLiteral("Upload waits after line %1 of %2: the last command sent was "
                                 "not one of the upload")
                      .arg(m_linesSent)
                      .arg(Lines));
    return false;
}

void CoefficientUpload::advance(const QByteArray& block)
{
    const int run = m_run;
    if (m_running) {
        // A block from the instrument answers the line sent last: it
        // acknowledges it, unless it refuses it.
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
    }
    if (m_lines.isEmpty())
        m_lines = CoefficientUploadLines({});
    // The head lines: the marker, the line it sends, the marker after it.
    struct Head {
        char marker;
        int line;
        char next;
    };
    static const Head heads[] = {{'y', 3, 'Y'}, {'z', 5, 'Z'}, {'r', 7, 'R'}};
    const QChar step = m_link.uploadStep();
    QChar next;
    if (step == QLatin1Char('&')) {
        if (sendLine(Lines) && run == m_run)
            finish(QStringLiteral("Upload ended: %1 of %1 lines sent").arg(Lines), End::Done);
        return;
    }
    if (QStringLiteral("XYZR").contains(step)) {
        if (!SendCoefficientValue(next))
            return; // the marker stays, or the upload has ended
    } else {
        const Head* head = std::find_if(std::begin(heads), std::end(heads), [step](const Head& h) {
            return step == QLatin1Char(h.marker);
        });
        if (head == std::end(heads) || !sendLine(head->line))
            return;
        next = QLatin1Char(head->next);
    }
    // The send waits for the instrument while events are handled: an upload
    // ended meanwhile keeps the marker it was given.
    if (run == m_run)
        m_link.setUploadStep(next);
}

void CoefficientUpload::end()
{
    if (m_running) {
        finish(QStringLiteral("Upload ended after %1 of %2 lines").arg(m_linesSent).arg(Lines),
               End::Ended);
        return;
    }
    m_link.setUploadStep(QLatin1Char(' '));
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
    finish(QStringLiteral("Upload stopped after line %1 of %2: %3. %4")
               .arg(m_linesSent)
               .arg(Lines)
               .arg(why, acked),
           end, true);
}

void CoefficientUpload::requestStop(const QString& why)
{
    if (m_running)
        m_stopRequest = why;
}

void CoefficientUpload::finish(const QString& text, End end, bool stopped)
{
    m_link.setUploadStep(QLatin1Char(' '));
    ++m_run;
    m_silence.stop();
    if (m_running) {
        m_running = false;
        m_link.releaseSends(m_holdToken);
        emit runningChanged(false);
    }
    emit finished(text, end, stopped);
}
