/*
 * Answers the bath controller's command lines against a SimInstrument's bath. It adds its own
 * pseudo-random noise to measured temperatures and can garble an answer's digits.
 */
#include "SimBathController.h"

#include "SimInstrument.h"

#include <cmath>

namespace {

QByteArray answerLine(double celsius)
{
    // Never "-0.000": a rounding to zero reads as zero.
    const QByteArray text = QByteArray::number(celsius, 'f', 3);
    return (text == "-0.000" ? QByteArray("0.000") : text) + "\r\n";
}

} // namespace

QByteArray SimBathController::respond(const QByteArray& commandLine, SimInstrument& instrument)
{
    // Whitespace is trimmed and collapsed before matching; the number is then read from the
    // original text after the 9-character "SOUR:SPO " prefix.
    const QByteArray line = commandLine.simplified();
    const QByteArray upper = line.toUpper();
    if (upper == "SOUR:SPO?")
        return answerLine(instrument.bathSetPoint());
    if (upper == "MEAS:TEMP?")
        return answerLine(instrument.bathTemperature() + noise());
    if (upper.startsWith("SOUR:SPO ")) {
        bool ok = false;
        const double celsius = line.mid(9).toDouble(&ok);
        if (ok && std::isfinite(celsius))
            instrument.setBathSetPoint(celsius, SimBath::LaterSteps::Drop);
    }
    return QByteArray();
}

QByteArray SimBathController::garbled(QByteArray answer)
{
    static const char letters[] = "OlZEASGTBg";
    bool second = false;
    for (char& ch : answer) {
        // Only digits count toward the alternation, so in "100.000\r\n" the 2nd, 4th and 6th
        // digits change.
        if (ch < '0' || ch > '9')
            continue;
        if (second)
            ch = letters[ch - '0'];
        second = !second;
    }
    return answer;
}

// About normal, as the instrument's: three even spreads of xorshift32 added.
double SimBathController::noise()
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        m_noiseState ^= m_noiseState << 13;
        m_noiseState ^= m_noiseState >> 17;
        m_noiseState ^= m_noiseState << 5;
        // Each output divided by 2^31, minus 1, is even in [-1, 1); the sum of three lies in [-3,
        // 3) before scaling by m_noise.
        sum += m_noiseState / 2147483648.0 - 1.0;
    }
    return m_noise * sum;
}
