/*
 * Keeps a run's data. PairAverager turns the reading pairs of one recording into a point's means
 * and sample standard deviations. RunFile writes each reading and each recorded point as one CSV
 * line, through append, which needs a file opened by create or openToAppend and throws FileError
 * on any failure. The static RunFile::read opens its own file and rebuilds the points. Columns are
 * read back in the order appendReading and appendPoint write them: time, set point, channel, ohms,
 * temperature, kind, then for a point the two sds, the pairs and the start time.
 */
#include "CalibrationRun.h"

#include "Errors.h"
#include "LogLines.h"
#include "PanelFiles.h"
#include "TextUtils.h"

#include <QStringList>

#include <cmath>

namespace {

QString isoTime(const QDateTime& time)
{
    // Converts the time to a fixed offset from UTC equal to its own, so the text written carries
    // that offset.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Sums[0] is the sum and sums[1] the sum of squares; variance is (sum of squares -
// n*mean^2)/(n-1). With 0 and 0.002: mean 0.001, (4e-6 - 2e-6)/1 = 2e-6, sd about 0.001414. Below
// two values the sd is 0.
double sampleSd(const double sums[2], int n)
{
    if (n < 2)
        return 0.0;
    const double mean = sums[0] / n;
    // Clamping at zero keeps a slightly negative result of rounding out of sqrt.
    return std::sqrt(std::max(0.0, (sums[1] - n * mean * mean) / (n - 1)));
}

} // namespace

QString runNumber(double value, int decimals)
{
    // QString::number ignores the user's locale, which keeps the file readable on any system.
    return QString::number(value, 'f', decimals);
}

void PairAverager::clear()
{
    *this = PairAverager();
}

void PairAverager::add(double referenceCelsius, double probeOhms)
{
    // The first pair becomes the origin; later values are summed as differences from it.
    if (m_count == 0) {
        m_refFirst = referenceCelsius;
        m_probeFirst = probeOhms;
    }
    // Differences stay small (ohms near 100 that vary in the fifth decimal), so the sum of squares
    // loses far less precision than with raw values. The sd does not change with the shift.
    const double r = referenceCelsius - m_refFirst;
    const double p = probeOhms - m_probeFirst;
    m_ref[0] += r;
    m_ref[1] += r * r;
    m_probe[0] += p;
    m_probe[1] += p * p;
    ++m_count;
}

void PairAverager::fill(CalPoint& point) const
{
    point.pairs = m_count;
    if (m_count == 0)
        return;
    point.recorded = true;
    // The mean is the origin plus the mean difference.
    point.referenceCelsius = m_refFirst + m_ref[0] / m_count;
    point.probeOhms = m_probeFirst + m_probe[0] / m_count;
    point.referenceSd = sampleSd(m_ref, m_count);
    point.probeSd = sampleSd(m_probe, m_count);
}

QString RunFile::header()
{
    return QStringLiteral("time,set point C,channel,ohms,temperature C,kind,sd ohms,sd C,pairs,"
                          "started");
}

void RunFile::create(const QString& fileName)
{
    // Closing first lets the file take a new name.
    close();
    m_file.setFileName(fileName);
    // Unbuffered, so each line goes straight to the file and not into a buffer that a crash could
    // lose.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError(
            QStringLiteral("Cannot create %1: %2").arg(m_file.fileName(), m_file.errorString()));
    append(header());
}

void RunFile::openToAppend(const QString& fileName)
{
    close();
    m_file.setFileName(fileName);
    // No header is written here: the file is expected to hold one already.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw FileError(
            QStringLiteral("Cannot open %1: %2").arg(m_file.fileName(), m_file.errorString()));
}

void RunFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

void RunFile::append(const QString& line)
{
    if (!m_file.isOpen())
        throw FileError(QStringLiteral("No run file is open."));
    // Each line ends in CR LF; AppendWholeLine returns an empty text on success, else the reason.
    const QString failure = AppendWholeLine(m_file, line.toLatin1() + "\r\n");
    if (!failure.isEmpty())
        throw FileError(QStringLiteral("Cannot write to %1: %2").arg(m_file.fileName(), failure));
}

void RunFile::appendReading(const QDateTime& time, double setPoint, QChar channel, bool reference,
                            double ohms, double celsius)
{
    // A set point of NaN, written while no point is chosen, comes out as "nan", which read
    // accepts.
    append(QStringList{isoTime(time), runNumber(setPoint, 3), QString(channel), runNumber(ohms, 5),
                       runNumber(celsius, 5),
                       reference ? QStringLiteral("reference") : QStringLiteral("probe")}
               .join(QLatin1Char(',')));
}

void RunFile::appendPoint(QChar probeChannel, const CalPoint& point)
{
    append(QStringList{isoTime(point.ended), runNumber(point.setPoint, 3), QString(probeChannel),
                       runNumber(point.probeOhms, 6), runNumber(point.referenceCelsius, 6),
                       QStringLiteral("point"), runNumber(point.probeSd, 6),
                       runNumber(point.referenceSd, 6), QString::number(point.pairs),
                       isoTime(point.started)}
               .join(QLatin1Char(',')));
}

RunFile::Contents RunFile::read(const QString& fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    Contents contents;
    // Trimming removes the CR LF, so the first line must equal the header exactly.
    if (ReadLine(file).trimmed() != header())
        throw FileError(QStringLiteral("%1 is no calibration run file.").arg(fileName));
    // Finds the point whose set point lies within 0.0005 of the given one, as close as three
    // written decimals can be; otherwise appends a new one. A NaN never matches, so each call with
    // one would append.
    auto pointAt = [&contents](double setPoint) -> CalPoint& {
        for (CalPoint& point : contents.points) {
            if (std::fabs(point.setPoint - setPoint) < 5e-4)
                return point;
        }
        CalPoint point;
        point.setPoint = setPoint;
        contents.points.append(point);
        return contents.points.last();
    };
    while (!file.atEnd()) {
        const QString line = ReadLine(file).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        bool ok = f.size() >= 6;
        // The written "nan" is taken as NaN with ok left true; with fewer than 6 fields ok is
        // false and the line counts as bad.
        const double setPoint = !ok                            ? 0.0
                                : f[1] == QLatin1String("nan") ? std::nan("")
                                                               : f[1].toDouble(&ok);
        const QDateTime time = QDateTime::fromString(f.value(0), Qt::ISODateWithMs);
        if (!ok || !time.isValid()) {
            ++contents.badLines;
            continue;
        }
        // A "point" line with fewer than 10 fields matches neither branch and counts as bad.
        if (f[5] == QLatin1String("point") && f.size() >= 10) {
            CalPoint point;
            point.setPoint = setPoint;
            bool good[5];
            point.probeOhms = f[3].toDouble(&good[0]);
            point.referenceCelsius = f[4].toDouble(&good[1]);
            point.probeSd = f[6].toDouble(&good[2]);
            point.referenceSd = f[7].toDouble(&good[3]);
            point.pairs = f[8].toInt(&good[4]);
            point.ended = time;
            // The start time is kept even when it does not parse; only the five numbers decide
            // whether the line is bad.
            point.started = QDateTime::fromString(f[9], Qt::ISODateWithMs);
            point.recorded = true;
            if (!(good[0] && good[1] && good[2] && good[3] && good[4])) {
                ++contents.badLines;
                continue;
            }
            // Replaces the whole stored point, so a later recording of the same set point wins.
            pointAt(setPoint) = point; // the newest recording counts
        } else if (f[5] == QLatin1String("reference") || f[5] == QLatin1String("probe")) {
            // A reading creates its set point, unrecorded, when none is there yet, so a point read
            // at but never recorded still shows.
            if (std::isfinite(setPoint)) // "nan": read while no point was chosen
                pointAt(setPoint);
            ++contents.readings;
        } else {
            ++contents.badLines;
        }
    }
    return contents;
}
