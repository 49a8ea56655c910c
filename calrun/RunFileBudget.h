// Calibration run: what the run file keeps of the uncertainty budget. The
// head's lines of the budget's inputs and the probe's fit choice, the
// reference's span over a recording (the "point" line's last field) and the
// budget lines written after each recorded point.
#pragma once

#include "CalibrationRun.h"
#include "Uncertainty.h"

#include <QString>
#include <QStringList>

// The head's lines: "setup,budget <name>,<value>" for each entered input,
// "setup,probe fit,<cvd | its90 key>" and "setup,probe Rtpw,<ohms or
// empty>".
QStringList budgetSetupLines(const RunSetup& setup);
// Takes a head line's Name and Value when they are one of those: true when
// Name is such a line's, with *Ok false (and *Why) when its value does not
// read.
bool readBudgetSetupLine(RunSetup& setup, const QString& name, const QString& value, bool* ok,
                         QString* why);

// The reference's span from a "point" line's fields F (its 14th field; older
// lines have none, and empty is none): NaN then. Empty when it reads, else
// why not.
QString readPointSpan(const QStringList& f, CalPoint* point);

// The budget lines of point Number, as RunFile::appendBudget writes them.
QStringList budgetFileLines(int number, const Uncertainty::Budget& budget);
// Why a "budget" line of the run file does not read, or empty.
QString budgetLineProblem(const QString& line);

// One field of a CSV line: quoted ("...", a quote doubled) when it holds a
// comma, a quote or a line end; as it is otherwise.
QString csvField(const QString& text);
// "normal" or "rectangular".
QString distributionText(Uncertainty::Distribution distribution);
// A number of degrees of freedom as files write it: a whole number to one
// decimal, "inf" when infinite.
QString dofText(double degreesOfFreedom);
