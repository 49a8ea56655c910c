// Calibration run: the reference thermometer's curve. A reference is
// described by its Callendar-Van Dusen coefficients or, for a standard
// thermometer, by its ITS-90 certificate (Rtpw, sub-range, coefficients);
// the run's temperatures come from it here, and the run file's head keeps a
// certificate in lines of its own (files without them read as CVD).
#pragma once

#include "CalibrationRun.h"
#include "Its90.h"

#include <QString>
#include <QStringList>

// The reference's temperature at Ohms as the run's set-up describes it.
double referenceCelsius(const RunSetup& setup, double ohms);

// "RTPW,SUB-RANGE,a[,b[,c[,d]]]" as the command line takes it, such as
// "25.5001,water-zinc,-1.2e-4,-2.1e-5": the sub-range by its key (argon-water,
// mercury-gallium, water-gallium, water-indium, water-tin, water-zinc,
// water-aluminium, water-silver) and exactly as many coefficients as it has.
// False with *Why in words when it does not read.
bool parseIts90Reference(const QString& text, Its90::Thermometer* thermometer, QString* why);
// The same in that form (numbers to the last digit).
QString its90ReferenceText(const Its90::Thermometer& thermometer);
// Empty when the certificate is plausible for a standard thermometer (Rtpw
// 0.2 to 120 ohms, finite coefficients each within ±0.01); else why.
QString its90ReferenceProblem(const Its90::Thermometer& thermometer);

// The head's lines of an ITS-90 reference ("setup,reference ITS-90,<text>");
// none for a CVD one.
QStringList its90SetupLines(const RunSetup& setup);
// Takes a head line's Name and Value when they describe an ITS-90 reference:
// true when Name is such a line's, with *Ok false (and *Why) when its value
// does not read.
bool readIts90SetupLine(RunSetup& setup, const QString& name, const QString& value, bool* ok,
                        QString* why);
