// Calibration run: what a run's uncertainty budget and fit are made with:
// the inputs entered (what cannot be measured during the run) and how the
// probe under test is fitted. Both are part of a run's set-up and its file's
// head, so that a report made later uses the values the run was made with.
//
// Units: the inputs are in millikelvin (mK) except the resolution's step
// (ohms).
#pragma once

#include "Its90.h"

#include <QString>

#include <limits>

class Registry;

// The budget's entered inputs (what cannot be measured during the run). Kept
// in the settings section "Calibration budget" and in the run file's head
// ("setup,budget <name>,<value>"), so a report made later uses the values the
// run was made with.
struct BudgetInputs {
    static const QString Section; // "Calibration budget"

    // The reference's certificate: its expanded uncertainty (mK) and the k it
    // was stated with.
    double certificateUMk = 0.0;
    double certificateK = 2.0;
    // Half-widths (rectangular) in mK: the reference's drift since its
    // calibration, the bath's uniformity between the thermometers, the
    // self-heating not corrected.
    double driftMk = 0.0;
    double bathUniformityMk = 0.0;
    double selfHeatingMk = 0.0;
    // Standard uncertainty (mK) of the reference function, used only when the
    // reference is described by an ITS-90 certificate.
    double referenceFunctionMk = 0.0;
    // One step of the instrument's ohms reading; NaN: from the run's
    // resolution ("low" 0.001 ohm, "high" 0.0001 ohm).
    double resolutionStepOhms = std::numeric_limits<double>::quiet_NaN();

    // Empty when every value is a finite number >= 0 (k > 0); else why.
    QString problem() const;
    static BudgetInputs load(const Registry& registry);
    void save(Registry& registry) const;
};

// How the probe under test is fitted.
struct ProbeFitChoice {
    enum class Kind { Cvd, Its90 };
    Kind kind = Kind::Cvd;
    Its90::SubRange subRange = Its90::SubRange::WaterToZinc;
    // The probe's resistance at the triple point of water, in ohms, as
    // entered; NaN: taken from a recorded point within 0.05 K of 0.01 C (its
    // ohms over Wr at its reference temperature).
    double rtpw = std::numeric_limits<double>::quiet_NaN();
    // "cvd" or "its90 <sub-range key>" (as files and the command line write it).
    QString text() const;
    static bool parse(const QString& text, ProbeFitChoice* choice, QString* why);
    // In the settings section "Calibration": "ProbeFit" (the text above) and
    // "ProbeRtpw" (ohms, empty for none). A stored value that does not read
    // keeps the default.
    static ProbeFitChoice load(const Registry& registry);
    void save(Registry& registry) const;
};
