/*
 * Reads the curve the instrument applies to a channel. read sends "SU" and waits; unless the
 * coefficient mode covers the channel, it returns the nominal curve. Otherwise it sends each
 * coefficient read, noting their send serials in m_asked, and waits again. During that wait, each
 * coefficient reply is meant to reach takeCoefficient, which keeps field 1 by letter. read then
 * checks the four texts and builds the coefficients from them.
 */
#include "InstrumentCurve.h"

#include "Coefficients.h"
#include "InstrumentLink.h"
#include "TextUtils.h"

bool InstrumentCurve::modeCovers(int coeffMode, QChar channel)
{
    // Mode 3 covers both channels, 1 only 'A', 2 only 'B', and 0 neither; for example, mode 2 with
    // 'A' gives false.
    return coeffMode == 3 || (coeffMode == 1 && channel == QLatin1Char('A')) ||
           (coeffMode == 2 && channel == QLatin1Char('B'));
}

bool InstrumentCurve::ask(const QString& command)
{
    // The serial number the read is to have, should its reply come before
    // the send returns; then the one it had.
    const qint64 next = m_host.lastSendSerial() + 1;
    // The serial is noted before sending, so a reply that arrives inside CommsRequest already
    // finds it here.
    m_asked.insert(next);
    const bool sent = m_host.CommsRequest(command);
    // If the send took another serial, the guess is dropped, so a reply to an unrelated send with
    // that serial is not claimed.
    if (m_host.lastSendSerial() != next)
        m_asked.remove(next);
    if (sent)
        m_asked.insert(m_host.lastSendSerial());
    return sent;
}

InstrumentCurve::Result InstrumentCurve::read(QChar channel)
{
    Result result;
    const auto fail = [&](const QString& why) {
        result.error = QStringLiteral("The instrument's coefficients could not be read: %1. The "
                                      "correction table is left as it is.")
                           .arg(why);
        return result;
    };
    const auto notSent = [&] {
        if (!m_host.portActive())
            return fail(QStringLiteral("the port is closed"));
        if (m_host.sendsHeld())
            return fail(QStringLiteral("a coefficient upload is running"));
        return fail(QStringLiteral("the command did not go out"));
    };
    // Ends a wait early when the window is closing or the port is gone.
    const auto giveUp = [this] { return m_host.closing() || !m_host.portActive(); };

    if (!m_host.portActive())
        return notSent();
    if (!m_host.CommsRequest(QStringLiteral("SU")))
        return notSent();
    const qint64 setup = m_host.lastSendSerial();
    m_host.waitForReply(giveUp);
    if (!m_host.wasAnswered(setup))
        return fail(QStringLiteral("the instrument did not answer \"SU\""));
    if (!modeCovers(m_host.instrumentState().CoeffMode, channel)) {
        result.ok = true;
        result.curve = Cvd::nominal();
        return result;
    }

    // Clearing both first keeps fields and serials from an earlier read out of this one.
    m_fields.clear();
    m_asked.clear();
    const QStringList commands = CoefficientReadCommands();
    for (const QString& command : commands) {
        if (!ask(command)) {
            m_asked.clear();
            return notSent();
        }
    }
    m_host.waitForReply(giveUp);
    m_asked.clear();
    QStringList texts;
    for (const QString& command : commands) {
        // value() gives an empty text for a letter never answered, so a missing reply and an empty
        // field fail alike.
        const QString text = m_fields.value(command.at(0));
        if (text.isEmpty())
            return fail(QStringLiteral("the instrument did not answer \"%1\"").arg(command));
        texts << text;
    }
    for (const QString& text : texts) {
        if (!IsNumber(text))
            return fail(QStringLiteral("its coefficient \"%1\" is no number").arg(text));
    }
    // The texts hold A, B, C and then Rt0, in the commands' order; the curve takes Rt0 as its
    // first member.
    result.curve = {ParseReal(texts[3]), ParseReal(texts[0]), ParseReal(texts[1]),
                    ParseReal(texts[2])};
    // The tests are negated so that a NaN R0 or A also fails.
    if (!(result.curve.r0 > 0) || !(result.curve.a > 0))
        return fail(QStringLiteral("its Rt0 and A must be above 0"));
    result.ok = true;
    result.stored = true;
    result.texts = texts;
    return result;
}

bool InstrumentCurve::takeCoefficient(QChar c1, const QStringList& fields)
{
    // A reply is claimed only when the latest send serial is one that read noted.
    if (!m_asked.contains(m_host.lastSendSerial()))
        return false;
    m_fields.insert(c1.toUpper(), fields.value(1));
    return true;
}
