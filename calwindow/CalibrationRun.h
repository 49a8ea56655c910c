// Calibration window: the data of one run. Its points (a set point and what
// was recorded there), the means of a recording, and the run file every
// reading and every recorded point is appended to at once, which also reads
// back to resume a run.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>

// One point of the run: a set point (Celsius) and, once recorded, the means
// and standard deviations of the reference's temperature and the probe's ohms.
struct CalPoint {
    double setPoint = 0.0;
    bool recorded = false;
    double referenceCelsius = 0.0;
    double referenceSd = 0.0; // Celsius
    double probeOhms = 0.0;
    double probeSd = 0.0; // ohms
    int pairs = 0;
    QDateTime started;
    QDateTime ended;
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
};

// The run file: CSV of 8-bit text, a header line, then one line a reading
// ("reference" or "probe") or a recorded point ("point": the probe's mean ohms,
// the reference's mean temperature, their standard deviations, the number of
// pairs and the start of the recording). Times are ISO 8601 with the offset
// from UTC. Each line is written whole or not at all.
class RunFile {
public:
    static QString header();

    // Creates FileName (replacing one of that name) with the header line.
    // Throws FileError.
    void create(const QString& fileName);
    // Opens an existing run file to append to. Throws FileError.
    void openToAppend(const QString& fileName);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }

    // Throw FileError naming the file and the reason; the line is then not in.
    void appendReading(const QDateTime& time, double setPoint, QChar channel, bool reference,
                       double ohms, double celsius);
    void appendPoint(QChar probeChannel, const CalPoint& point);

    // What a run file holds: its set points in the order they first appear,
    // each with the newest point recorded there. Lines that do not read are
    // counted. Throws FileError when the file cannot be read or has no header.
    struct Contents {
        QVector<CalPoint> points;
        int readings = 0;
        int badLines = 0;
    };
    static Contents read(const QString& fileName);

private:
    void append(const QString& line);
    QFile m_file;
};

// Text of a number in the file: full stop, no group separators.
QString runNumber(double value, int decimals);
