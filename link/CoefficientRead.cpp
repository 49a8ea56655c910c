/*
 * Reads the four coefficients by sending each read command through the link in turn and collecting
 * the text of each reply. The constructor subscribes to the link's coefficient feed, and that
 * handler stores field 1 of the reply whose letter matches the command now asked. run() sets the
 * asked letter before each send, waits until the handler has marked it answered, turns the field
 * into text and emits coefficientRead. Every early exit goes through stopAt, which records how the
 * read ended and why.
 */
#include "CoefficientRead.h"

#include "Clock.h"
#include "Coefficients.h"
#include "Errors.h"
#include "InstrumentLink.h"

CoefficientRead::CoefficientRead(InstrumentLink& link, ReplyNumbers rule, int pauseMs,
                                 QObject* parent)
    : QObject(parent), m_link(link), m_rule(rule), m_pauseMs(pauseMs)
{
    // Only the first matching reply counts, and setting taken marks it as consumed. Between reads
    // m_asked is a null QChar, so replies arriving then do not match it.
    m_link.replies().coefficient.subscribe(this,
                                           [this](QChar letter, QStringList& fields, bool& taken) {
                                               // Only the reply to the command asked now, and only
                                               // the first one.
                                               if (taken || m_answered || letter != m_asked)
                                                   return;
                                               taken = true;
                                               m_answered = true;
                                               // value(1) yields an empty string when the reply has
                                               // fewer than two fields.
                                               m_field = fields.value(1);
                                           });
}

CoefficientRead::End CoefficientRead::stopAt(End end, const QString& why)
{
    // Clearing the asked letter makes the feed handler ignore replies that arrive late.
    m_asked = QChar();
    m_end = end;
    // The count is the number of coefficients finished before the stop. A read that fails at "Z@"
    // reports "after 2 of 4".
    m_endText =
        QStringLiteral("Coefficient read stopped after %1 of 4: %2.").arg(m_texts.size()).arg(why);
    return end;
}

CoefficientRead::End CoefficientRead::run()
{
    m_texts.clear();
    const QStringList commands = CoefficientReadCommands();
    // The wait ends early once the reply was taken, the program closes or the port is gone.
    const auto giveUp = [this] { return m_answered || m_link.closing() || !m_link.portActive(); };
    for (int n = 0; n < commands.size(); ++n) {
        const QString& command = commands.at(n);
        m_asked = command.at(0);
        m_answered = false;
        m_field.clear();
        const QString quoted = QLatin1Char('"') + command + QLatin1Char('"');
        // CommsRequest can also fail while the port is open, so portActive is checked again to
        // tell PortClosed from NotSent.
        if (!m_link.portActive() || !m_link.CommsRequest(command)) {
            if (!m_link.portActive())
                return stopAt(End::PortClosed,
                              QStringLiteral("the port is closed; %1 did not go out").arg(quoted));
            return stopAt(End::NotSent, QStringLiteral("%1 did not go out").arg(quoted));
        }
        // The serial is taken right after the send, so wasAnswered can later tell whether any
        // reply came for this command.
        const qint64 serial = m_link.lastSendSerial();
        // With four commands the pauses follow only the first three, never the last.
        if (m_pauseMs > 0 && n + 1 < commands.size()) {
            appClock().sleep(m_pauseMs);
            pumpEvents();
            appClock().sleep(m_pauseMs);
        }
        // The reply may already have been handled inside pumpEvents; then no wait is needed.
        if (!m_answered)
            m_link.waitForReply(giveUp);
        if (!m_answered) {
            if (m_link.closing())
                return stopAt(
                    End::NotSent,
                    QStringLiteral("the program closes while %1 awaits its answer").arg(quoted));
            if (!m_link.portActive())
                return stopAt(
                    End::PortClosed,
                    QStringLiteral("the port closed while %1 awaited its answer").arg(quoted));
            // A reply came for this send, but the feed never delivered a matching field.
            if (m_link.wasAnswered(serial))
                return stopAt(
                    End::Refused,
                    QStringLiteral("the instrument refused %1 (or gave no value)").arg(quoted));
            return stopAt(End::NoAnswer,
                          QStringLiteral("the instrument did not answer %1").arg(quoted));
        }
        QString text;
        try {
            // X, Y and Z come back as sent, or are only checked under Strict; R gets six decimals.
            text = CoefficientText(m_asked, m_field, m_rule);
        } catch (const ConversionError& e) {
            return stopAt(End::NotNumber,
                          QStringLiteral("the value of %1 is no number: %2").arg(quoted, e.text()));
        }
        m_texts << text;
        emit coefficientRead(m_asked, text);
    }
    // A finished read also clears the letter so stray replies are ignored.
    m_asked = QChar();
    m_end = End::Done;
    m_endText = QStringLiteral("Coefficients read: A, B, C and Rt0.");
    return m_end;
}
