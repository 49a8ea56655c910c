/*
 * Turns events from the port and the instrument into one line of text on a label, shown in red for
 * trouble. m_linkUp decides whether commandSent arms the single-shot watch. answerCame and
 * answered disarm it, and if it runs out after NoAnswerMs, noAnswer reports that the instrument is
 * silent. opened records the port that the later messages name, and identified records the name
 * that accepted answers repeat.
 */
#include "LinkStatusLine.h"

#include <QLabel>

LinkStatusLine::LinkStatusLine(QLabel* label, QObject* parent) : QObject(parent), m_label(label)
{
    // Single-shot, so one unanswered command gives one message; each start restarts the countdown
    // from the beginning.
    m_answerWatch.setSingleShot(true);
    m_answerWatch.setInterval(NoAnswerMs);
    connect(&m_answerWatch, &QTimer::timeout, this, &LinkStatusLine::noAnswer);
}

QString LinkStatusLine::text() const
{
    return m_label->text();
}

void LinkStatusLine::say(const QString& text, bool trouble)
{
    m_label->setText(text);
    m_label->setToolTip(text);
    // An empty style sheet puts the label back to its default colour.
    m_label->setStyleSheet(trouble ? QStringLiteral("color: #b00000;") : QString());
}

void LinkStatusLine::noPortChosen()
{
    m_linkUp = false;
    m_answerWatch.stop();
    say(QStringLiteral("No port chosen: choose the instrument's port on the Settings page."), true);
}

void LinkStatusLine::cannotOpen(const QString& message)
{
    m_linkUp = false;
    m_answerWatch.stop();
    say(message, true);
}

void LinkStatusLine::opened(const QString& port)
{
    m_port = port;
    m_linkUp = true;
    // Until "ID" is answered again, accepted answers say "answers on" rather than naming the
    // instrument.
    m_instrument.clear();
    say(QStringLiteral("Port %1 open: asking the instrument who it is.").arg(port), false);
}

void LinkStatusLine::lost(const QString& port, const QDateTime& since, const QString& reason)
{
    m_port = port;
    m_linkUp = false;
    m_answerWatch.stop();
    say(QStringLiteral("Port %1 closed since %2 (%3); trying to open it again every 3 s.")
            .arg(port, since.toString(QStringLiteral("HH:mm:ss")), reason),
        true);
}

void LinkStatusLine::waiting(const QString& message)
{
    m_linkUp = false;
    m_answerWatch.stop();
    say(message + QStringLiteral(" Trying it again every 3 s."), true);
}

void LinkStatusLine::anotherInstrument(const QString& text)
{
    say(text + QLatin1Char('.'), true);
}

void LinkStatusLine::identified(const QString& instrument)
{
    m_instrument = instrument;
    say(QStringLiteral("Connected to %1 on %2.").arg(instrument, m_port), false);
}

void LinkStatusLine::commandSent()
{
    // While the link is down, a command sent arms no watch, so no "No answer" message can replace
    // the message about the closed port.
    if (m_linkUp)
        m_answerWatch.start();
}

void LinkStatusLine::answerCame()
{
    m_answerWatch.stop();
}

void LinkStatusLine::answered(const QString& command, const QString& status, bool accepted)
{
    m_answerWatch.stop();
    if (!accepted) {
        say(QStringLiteral("The instrument refused \"%1\" (status %2).").arg(command, status),
            true);
        return;
    }
    // Example: after identified("QZ7732 1.05/1234") and opened("/dev/ttyUSB0"), an accepted answer
    // shows "Connected to QZ7732 1.05/1234 on /dev/ttyUSB0.".
    if (!m_instrument.isEmpty())
        say(QStringLiteral("Connected to %1 on %2.").arg(m_instrument, m_port), false);
    else
        say(QStringLiteral("The instrument answers on %1.").arg(m_port), false);
}

void LinkStatusLine::noAnswer()
{
    // If the link went down after the watch was armed, the message about the link stays as it is.
    if (!m_linkUp)
        return;
    say(QStringLiteral("No answer from the instrument on %1: check the cable, the baud rate and "
                       "that the instrument is on.")
            .arg(m_port),
        true);
}
