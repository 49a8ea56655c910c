// Command-line front end: what "calibrate" makes its uncertainty budget and
// the probe's fit with. The budget's inputs come from the stored settings
// ("Calibration budget"), then a set-up file (--budget-file: "name = value"
// lines), then the options, each later one overriding; the fit is CVD or an
// ITS-90 sub-range. All of it is checked before anything is sent.
#pragma once

#include "BudgetInputs.h"
#include "CalibrationRun.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QVector>

// The options (their help says "calibrate: ...").
QList<QCommandLineOption> budgetOptions();

// Reads a set-up file's "name = value" lines (names as the options' without
// "--": cert-u, cert-k, drift, uniformity, self-heating, reference-function,
// resolution-step; blank lines and "#" comments skipped) over Inputs. A
// usage failure naming the file and the line for a line that does not read,
// a name it does not know or gives twice, or a value out of its range.
void readBudgetFile(const QString& fileName, BudgetInputs* inputs);

// Fills Setup's budget and fit choice from Stored (the settings'), the file
// and the options, and checks them against the plan of Points (an ITS-90 fit
// needs the probe's Rtpw, from --probe-rtpw or a point at 0.01 C, and as many
// set points in its sub-range as it has coefficients). A usage failure,
// before anything is sent, for anything that does not do.
void readBudgetOptions(const QCommandLineParser& parser, const BudgetInputs& stored,
                       const QVector<CalPoint>& points, double toleranceK, RunSetup* setup);
