// Command-line front end: "calibrate", the unattended calibration run. The
// bath controller is set point by point through the engine's plan run, the
// reference and the probe are read and recorded as the Calibration window
// does, into a run file of the window's form; at the end the fit.
#pragma once

#include "BathController.h"
#include "CalibrationBudget.h"
#include "CalibrationRun.h"
#include "InstrumentSession.h"
#include "PlanRun.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

// What "calibrate" was asked for, read and checked before the port opens.
struct CalibrateRequest {
    QVector<CalPoint> points; // numbered 1, 2, ... in the plan's order
    PlanRun::Options plan;
    BathProfile bath;
    RunSetup setup; // reference, its channel, window, pairs, limits, names
    QString runFile;
    bool json = false;
};

// A number as an option gives it (full stop, no blanks); false when it is none.
bool optionNumber(const QString& text, double* value);

// The options of "calibrate" for the program's parser (their help says
// "calibrate: ...").
QList<QCommandLineOption> calibrateOptions();

// Reads the options of "calibrate" (Args: the positional arguments, the
// command first) and the stored set-up. A usage failure, before anything is
// sent, for a value that is no number or out of its range, a reference that
// is no platinum thermometer's, a run file that exists or cannot be written,
// and a plan the controller's limits refuse.
CalibrateRequest calibrateRequest(const QCommandLineParser& parser, const QStringList& args);

// Runs the plan on the open session; prints the run file, the fit and each
// point (text or one JSON object) and returns the exit status. The failures:
// CliUsage (the instrument's sensors give no ohms, the run file cannot be
// written), CliPortFailed (the controller's or the instrument's port did not
// open or went), CliRefused (the instrument refused a set-up command), the
// signal's status (Ctrl+C, SIGTERM: the bath is left where it is) and
// CliPointNotStable (a point left unrecorded, or no fit).
int runCalibration(InstrumentSession& session, const CalibrateRequest& request);

// What a run leaves for the output: the plan's points (recorded ones as the
// run file holds them), why each unrecorded one is not, and the run file.
struct CalibrateResult {
    RunSetup setup; // as the run file's head has it: the budget's inputs, the fit
    QVector<CalPoint> points;
    QMap<int, QString> notRecorded; // by point number
    QString runFile;
};
// Prints the run file's name, the fit (what was fitted, the coefficients,
// the degrees of freedom, the range), each point with its residual and U, the
// curve's U and the conformity, as lines or as one JSON object, from
// computeResults. True when there is a fit.
bool printCalibration(const CalibrateResult& result, bool json);
// What printCalibration prints of Result with its Results: the JSON object and
// the lines of text.
QJsonObject calibrationJson(const CalibrateResult& result, const RunResults& results);
QStringList calibrationLines(const CalibrateResult& result, const RunResults& results);
