// Calibration run: the data of one run. Its set-up, its points (a set
// point and what was recorded there), the means of a recording, and the run
// file: the record of the run, its set-up at the head, then every reading,
// every recorded point and every change of the plan appended at once. It
// reads back to resume a run as it was.
#pragma once

#include "BudgetInputs.h"
#include "CvdCurve.h"
#include "Its90.h"
#include "Uncertainty.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>
#include <optional>

// One point of the run: its number in the run (a set point planned twice is
// two points), a set point (Celsius) and, once recorded, the means and
// standard deviations of the reference's temperature and the probe's ohms,
// the marks of the checks it failed and whether the fit uses it.
struct CalPoint {
    int number = 0;
    double setPoint = 0.0;
    bool recorded = false;
    double referenceCelsius = 0.0;
    double referenceSd = 0.0; // Celsius
    double probeOhms = 0.0;
    double probeSd = 0.0; // ohms
    // The reference's range of temperature over the recording (largest minus
    // smallest, K); NaN when the file did not keep it (older files).
    double referenceSpan = std::numeric_limits<double>::quiet_NaN();
    int pairs = 0;
    QDateTime started;
    QDateTime ended;
    QStringList flags; // none: the recording passed its checks
    bool included = true;
    bool inFit() const { return recorded && included; }
};

// The means and sample standard deviations of the reading pairs of one
// recording.
class PairAverager {
public:
    void clear();
    void add(double referenceCelsius, double probeOhms);
    int count() const { return m_count; }
    // Mean of the reference's temperatures so far (0 before the first pair).
    double referenceMean() const { return m_count ? m_refFirst + m_ref[0] / m_count : 0.0; }
    // Fills the recorded fields of Point (the times are the caller's).
    void fill(CalPoint& point) const;

private:
    int m_count = 0;
    double m_ref[2] = {0, 0}; // sum and sum of squares about the first value
    double m_probe[2] = {0, 0};
    double m_refFirst = 0;
    double m_probeFirst = 0;
    double m_refLowest = 0;
    double m_refHighest = 0;
};

// The set-up of a run as used: the instrument, the reference and the probe,
// the limits and the plan's pairs a point.
struct RunSetup {
    // Read from the run file's head, or written there at the start; false for
    // a run file without a head (the window's fields stand in).
    bool recorded = false;
    QString model;
    QString firmware;
    QString instrumentSerial;
    QString resolution;
    QChar referenceChannel{'A'};
    QString referenceName;
    QString referenceSerial;
    Cvd::Coefficients reference;
    // A standard thermometer's ITS-90 certificate, when the reference is
    // described by one (its temperatures then come from it, not Reference).
    std::optional<Its90::Thermometer> its90;
    QString probeSerial;
    double windowSeconds = 300;
    double sdLimitMk = 10;
    double driftLimitMk = 10;
    double nearSetPointK = 1;
    int pairs = 10;
    QDateTime started;
    // The budget's entered inputs and how the probe is fitted ("setup,budget
    // <name>,<value>", "setup,probe fit,<text>", "setup,probe Rtpw,<ohms>";
    // files without them read with the defaults).
    BudgetInputs budget;
    ProbeFitChoice fitChoice;

    QChar probeChannel() const { return referenceChannel == QLatin1Char('A') ? 'B' : 'A'; }
};

// The run file: CSV of 8-bit text. A header line; the head: the set-up
// ("setup,<name>,<value>", the value running to the end of the line) and the
// planned points in order ("plan,<number>,<set point>"); then one line a
// reading ("reference" or "probe"), a recorded point ("point": the probe's
// mean ohms, the reference's mean temperature, their standard deviations, the
// number of pairs, the start of the recording, the point's number, its marks,
// whether the fit includes it and the reference's span over the recording),
// the point's uncertainty budget after it ("budget,<number>,...", a record:
// results are made again from the points and the head), a change of the plan ("plan,<number>,<set
// point>" or "plan,<number>,removed") or of a point's inclusion
// ("include,<number>,yes|no,<time>"). Times are ISO 8601 with the offset from
// UTC. Each line is written whole or not at all; appending after a line cut
// short (a crash) first ends it and marks it ("torn,...").
class RunFile {
public:
    static QString header();
    // The header of run files written before the head was kept.
    static QString headerWithoutSetup();

    // Creates FileName (replacing one of that name) with the header, Setup
    // and the plan of Points. Throws FileError.
    void create(const QString& fileName, const RunSetup& setup, const QVector<CalPoint>& points);
    // Opens an existing run file to append to; a last line cut short is ended
    // and marked first. Throws FileError.
    void openToAppend(const QString& fileName);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }

    // Throw FileError naming the file and the reason; the line is then not in.
    // Point 0 (or a NaN set point, or a NaN Celsius) for a reading taken
    // while no point was chosen (or that gives no temperature).
    void appendReading(const QDateTime& time, int point, double setPoint, QChar channel,
                       bool reference, double ohms, double celsius);
    // Returns the point as the file holds it (its numbers as written).
    CalPoint appendPoint(QChar probeChannel, const CalPoint& point);
    void appendPlan(const CalPoint& point);
    void appendRemoved(int number);
    void appendInclude(int number, bool included, const QDateTime& time);
    // The lines of a recorded point's budget ("budget,<number>,<component>,
    // <value>,<unit>,<distribution>,<divisor>,<sensitivity>,<contribution
    // mK>,<dof>" a row, then "budget,<number>,combined,<u mK>,<effective dof>,
    // <k>,<U mK>").
    void appendBudget(int number, const Uncertainty::Budget& budget);

    // What a run file holds: its set-up (when it has a head), its points in
    // the plan's order (without a head: its set points in the order they first
    // appear) each with the newest recording there, and the lines left out,
    // each with its number and why. Throws FileError when the file cannot be
    // read, is no run file or its set-up does not read.
    struct Contents {
        RunSetup setup;
        QVector<CalPoint> points;
        int readings = 0;
        QStringList leftOut;   // "line 7: ..."
        int highestNumber = 0; // of any point, removed ones too
    };
    static Contents read(const QString& fileName);

private:
    void append(const QString& line);
    QFile m_file;
};

// Text of a number in the file: full stop, no group separators.
QString runNumber(double value, int decimals);
