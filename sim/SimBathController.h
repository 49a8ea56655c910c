// Simulated bath controller: the command interpreter of a stirred bath's
// controller, driving the bath a SimInstrument's probes sit in. Pure logic:
// one command line in, its answer (or nothing) out.
#pragma once

#include <QByteArray>

#include <cstdint>

class SimInstrument;

class SimBathController {
public:
    explicit SimBathController(double noiseCelsius = 0.002) : m_noise(noiseCelsius) {}

    // Answers one command line (without its line end; keywords in either
    // case). "SOUR:SPO <t>" makes the bath's set point t now, in place of
    // the plan's later steps, and answers nothing; "SOUR:SPO?" answers the set point, "MEAS:TEMP?"
    // the bath's temperature with the controller's own noise, each in C with 3 decimals on a line
    // ending CR LF. Anything else, a set point that is not a number included, answers nothing and
    // changes nothing.
    QByteArray respond(const QByteArray& commandLine, SimInstrument& instrument);

    // The answer as a garbled line shows it: every second digit reads as a
    // letter that looks like it (O for 0, l for 1, Z for 2...), so it never
    // reads as a number; the line end stays.
    static QByteArray garbled(QByteArray answer);

private:
    double noise();

    double m_noise;
    uint32_t m_noiseState = 0x6C8E9CF5u;
};
