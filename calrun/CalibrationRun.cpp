/*
 * Writes and reads the run file, Latin-1 lines ending in CRLF, each of one kind: the header,
 * set-up lines, plan and include lines, single readings and finished points. PairAverager keeps
 * running sums of pairs and fills a CalPoint with their means and deviations. RunFile writes one
 * whole line per append; on reopening it ends a torn last line and adds a "torn," mark, so that
 * read leaves the torn line out. read replays the lines in order, so later plan, include and point
 * lines override earlier ones for the same point number. Files that begin with the older header
 * carry no set-up, and their points are matched by set point instead of number.
 */
#include "CalibrationRun.h"

#include "Errors.h"
#include "LogLines.h"
#include "PanelFiles.h"
#include "ReferenceCurve.h"
#include "RunFileBudget.h"
#include "TextUtils.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Fixes the time to its own current UTC offset before formatting, so that the written text carries
// that offset and reads back as the same instant.
QString isoTime(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

double sampleSd(const double sums[2], int n)
{
    if (n < 2)
        return 0.0;
    const double mean = sums[0] / n;
    return std::sqrt(std::max(0.0, (sums[1] - n * mean * mean) / (n - 1)));
}

} // namespace

// QString::number ignores the locale, so the file always has '.' as its decimal point.
QString runNumber(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Resets by assigning a default-constructed averager, so every member goes back to its initial
// value.
void PairAverager::clear()
{
    *this = PairAverager();
}

// The first pair sets the origin, and the sums hold offsets from it. This keeps the squares small,
// so sampleSd's subtraction loses little to rounding when ohms near 100 vary only in the fifth
// decimal.
void PairAverager::add(double referenceCelsius, double probeOhms)
{
    if (m_count == 0) {
        m_refFirst = referenceCelsius;
        m_probeFirst = probeOhms;
        m_refLowest = m_refHighest = referenceCelsius;
    }
    // The lowest and highest reference temperatures give the point's referenceSpan.
    m_refLowest = std::min(m_refLowest, referenceCelsius);
    m_refHighest = std::max(m_refHighest, referenceCelsius);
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
    // Pairs is set even at zero; only with at least one pair is the point marked recorded and
    // given means, each the first value plus the mean offset.
    point.pairs = m_count;
    if (m_count == 0)
        return;
    point.recorded = true;
    point.referenceCelsius = m_refFirst + m_ref[0] / m_count;
    point.probeOhms = m_probeFirst + m_probe[0] / m_count;
    point.referenceSd = sampleSd(m_ref, m_count);
    point.probeSd = sampleSd(m_probe, m_count);
    point.referenceSpan = m_refHighest - m_refLowest;
}

namespace {

// The header of files without a set-up; header() adds three columns for files that have one, and
// read tells the two apart by the first line.
const QString kOldHeader = QStringLiteral("time,set point C,channel,ohms,temperature C,kind,"
                                          "sd ohms,sd C,pairs,started");
// Written after a line that lacked its end; read skips this line and leaves out the line before
// it.
const QString kTornMark = QStringLiteral("torn,the line before was cut short");

// The fewest digits that read back as the same double, so set-up numbers come back unchanged after
// a write and a read.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Reads with the C locale, so '.' is the decimal point whatever the user's settings; infinities
// and NaN count as failures. Value is written even when the text fails.
bool finite(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(*value);
}

// The set-up's names in the file, in the order written.
enum SetupKey {
    KeyModel,
    KeyFirmware,
    KeyInstrumentSerial,
    KeyResolution,
    KeyReferenceChannel,
    KeyReferenceName,
    KeyReferenceSerial,
    KeyR0,
    KeyA,
    KeyB,
    KeyC,
    KeyProbeSerial,
    KeyWindow,
    KeySdLimit,
    KeyDriftLimit,
    KeyNear,
    KeyPairs,
    KeyStarted,
    // KeyCount sizes kSetupNames and the seen flags in read; a new key needs its name here and a
    // case in both switches, and, when numeric, an entry in setSetupValue's two tables.
    KeyCount
};
// Must follow the enum's order: create writes the names in this order and read matches each setup
// line's name field against them.
const char* const kSetupNames[KeyCount] = {"model",
                                           "firmware",
                                           "instrument serial",
                                           "resolution",
                                           "reference channel",
                                           "reference name",
                                           "reference serial",
                                           "reference R0",
                                           "reference A",
                                           "reference B",
                                           "reference C",
                                           "probe serial",
                                           "stability window s",
                                           "sd limit mK",
                                           "drift limit mK/min",
                                           "near set point K",
                                           "pairs",
                                           "started"};

// Numbers go out in their shortest exact form and the start as an ISO time with its offset.
QString setupValue(const RunSetup& s, int key)
{
    switch (key) {
    case KeyModel:
        return s.model;
    case KeyFirmware:
        return s.firmware;
    case KeyInstrumentSerial:
        return s.instrumentSerial;
    case KeyResolution:
        return s.resolution;
    case KeyReferenceChannel:
        return QString(s.referenceChannel);
    case KeyReferenceName:
        return s.referenceName;
    case KeyReferenceSerial:
        return s.referenceSerial;
    case KeyR0:
        return shortest(s.reference.r0);
    case KeyA:
        return shortest(s.reference.a);
    case KeyB:
        return shortest(s.reference.b);
    case KeyC:
        return shortest(s.reference.c);
    case KeyProbeSerial:
        return s.probeSerial;
    case KeyWindow:
        return shortest(s.windowSeconds);
    case KeySdLimit:
        return shortest(s.sdLimitMk);
    case KeyDriftLimit:
        return shortest(s.driftLimitMk);
    case KeyNear:
        return shortest(s.nearSetPointK);
    case KeyPairs:
        return QString::number(s.pairs);
    case KeyStarted:
        return isoTime(s.started);
    }
    return QString();
}

// False when Value does not read for Key.
bool setSetupValue(RunSetup& s, int key, const QString& value)
{
    double number = 0;
    switch (key) {
    case KeyModel:
        s.model = value;
        return true;
    case KeyFirmware:
        s.firmware = value;
        return true;
    case KeyInstrumentSerial:
        s.instrumentSerial = value;
        return true;
    case KeyResolution:
        s.resolution = value;
        return true;
    case KeyReferenceChannel:
        // Only "A" or "B" reads; anything else returns false, which read turns into an error for
        // the whole file.
        s.referenceChannel = value.isEmpty() ? QChar() : value.at(0);
        return value == QLatin1String("A") || value == QLatin1String("B");
    case KeyReferenceName:
        s.referenceName = value;
        return true;
    case KeyReferenceSerial:
        s.referenceSerial = value;
        return true;
    case KeyProbeSerial:
        s.probeSerial = value;
        return true;
    case KeyPairs: {
        bool ok = false;
        s.pairs = value.toInt(&ok);
        // Pairs must be a whole number above zero.
        return ok && s.pairs > 0;
    }
    case KeyStarted:
        s.started = QDateTime::fromString(value, Qt::ISODateWithMs);
        return s.started.isValid();
    default:
        break;
    }
    // The remaining keys are numbers: the text must read as finite before the tables map the key
    // to its field.
    if (!finite(value, &number))
        return false;
    double* const targets[] = {&s.reference.r0,  &s.reference.a, &s.reference.b,  &s.reference.c,
                               &s.windowSeconds, &s.sdLimitMk,   &s.driftLimitMk, &s.nearSetPointK};
    // Targets and keys pair up by position; the loop's 8 is their length.
    const int keys[] = {KeyR0, KeyA, KeyB, KeyC, KeyWindow, KeySdLimit, KeyDriftLimit, KeyNear};
    for (int i = 0; i < 8; ++i) {
        if (keys[i] == key)
            *targets[i] = number;
    }
    // R0, the window, both limits and the set-point distance must be above zero; A, B and C may
    // have any sign or be zero.
    return key == KeyR0 || key == KeyWindow || key == KeySdLimit || key == KeyDriftLimit ||
                   key == KeyNear
               ? number > 0
               : true;
}

QString pointLine(QChar probeChannel, const CalPoint& point)
{
    // Writes 14 fields, the ten of the old header then number, flags joined by ';', included and
    // span; a span that is not finite is left empty.
    return QStringList{isoTime(point.ended),
                       runNumber(point.setPoint, 3),
                       QString(probeChannel),
                       runNumber(point.probeOhms, 6),
                       runNumber(point.referenceCelsius, 6),
                       QStringLiteral("point"),
                       runNumber(point.probeSd, 6),
                       runNumber(point.referenceSd, 6),
                       QString::number(point.pairs),
                       isoTime(point.started),
                       QString::number(point.number),
                       point.flags.join(QLatin1Char(';')),
                       point.included ? QStringLiteral("yes") : QStringLiteral("no"),
                       std::isfinite(point.referenceSpan) ? runNumber(point.referenceSpan, 6)
                                                          : QString()}
        .join(QLatin1Char(','));
}

// The point of a "point" line (fields F, its end time already read); empty
// when it reads, otherwise why not.
QString readPoint(const QStringList& f, CalPoint* point)
{
    // Fields 0 to 9 are required; number, flags and included after them are read only when
    // present.
    if (f.size() < 10)
        return QStringLiteral("a point needs 10 fields, this line has %1").arg(f.size());
    // Each entry names a field, where its value goes and its lower bound: probe ohms must be above
    // 0, both deviations 0 or more, set point and reference temperature any finite value.
    struct {
        int field;
        double* value;
        const char* name;
        double least; // NaN: any
        bool above;   // above Least, not at it
    } numbers[] = {{1, &point->setPoint, "set point", NAN, false},
                   {3, &point->probeOhms, "probe's ohms", 0.0, true},
                   {4, &point->referenceCelsius, "reference temperature", NAN, false},
                   {6, &point->probeSd, "probe's deviation", 0.0, false},
                   {7, &point->referenceSd, "reference's deviation", 0.0, false}};
    for (const auto& n : numbers) {
        const QString& text = f[n.field];
        if (!finite(text, n.value))
            return QStringLiteral("the %1 \"%2\" is no finite number")
                .arg(QLatin1String(n.name), text);
        if (!std::isnan(n.least) && (*n.value < n.least || (n.above && *n.value == n.least)))
            return QStringLiteral("the %1 %2 is %3")
                .arg(QLatin1String(n.name), text,
                     n.above ? QStringLiteral("not above 0") : QStringLiteral("negative"));
    }
    bool ok = false;
    point->pairs = f[8].toInt(&ok);
    if (!ok || point->pairs < 1)
        return QStringLiteral("the number of pairs \"%1\" is not 1 or more").arg(f[8]);
    point->started = QDateTime::fromString(f[9], Qt::ISODateWithMs);
    if (!point->started.isValid())
        return QStringLiteral("the start \"%1\" is no time").arg(f[9]);
    // Without a number field the point is number 0, which read matches by set point.
    point->number = 0;
    if (f.size() > 10) {
        point->number = f[10].toInt(&ok);
        if (!ok || point->number < 0)
            return QStringLiteral("the point's number \"%1\" is no number").arg(f[10]);
    }
    point->flags = f.value(11).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // By default a point is included only when it has no flags; a "yes" or "no" in field 12
    // overrides that.
    point->included = point->flags.isEmpty();
    if (f.size() > 12) {
        if (f[12] != QLatin1String("yes") && f[12] != QLatin1String("no"))
            return QStringLiteral("\"included\" is \"%1\", not yes or no").arg(f[12]);
        point->included = f[12] == QLatin1String("yes");
    }
    // The span field is read by readPointSpan; its complaint, if any, is the point's.
    const QString why = readPointSpan(f, point);
    if (!why.isEmpty())
        return why;
    // Set only after every field has passed its check.
    point->recorded = true;
    return QString();
}

// Why a reading line (fields F) does not read, or empty.
QString readReading(const QStringList& f, bool oldFile)
{
    double value = 0;
    // No set point (no point was chosen): empty, or "nan" in older files.
    if (!(f[1].isEmpty() || (oldFile && f[1] == QLatin1String("nan")) || finite(f[1], &value)))
        return QStringLiteral("the set point \"%1\" is no finite number").arg(f[1]);
    if (f[2] != QLatin1String("A") && f[2] != QLatin1String("B"))
        return QStringLiteral("the channel \"%1\" is neither A nor B").arg(f[2]);
    if (!finite(f[3], &value))
        return QStringLiteral("the ohms \"%1\" are no finite number").arg(f[3]);
    // Zero ohms pass here, unlike a point's probe ohms, which must be above zero.
    if (value < 0)
        return QStringLiteral("the ohms %1 are negative").arg(f[3]);
    // No temperature for these ohms: empty, or "nan" in older files.
    if (!(f[4].isEmpty() || (oldFile && f[4] == QLatin1String("nan")) || finite(f[4], &value)))
        return QStringLiteral("the temperature \"%1\" is no finite number").arg(f[4]);
    return QString();
}

} // namespace

QString RunFile::header()
{
    return kOldHeader + QStringLiteral(",point number,flags,included");
}

QString RunFile::headerWithoutSetup()
{
    return kOldHeader;
}

// Starts a new file, truncating any old one: the header, every set-up key in enum order, the
// ITS-90 and budget lines, then one plan line per point. Each line goes through append, which
// throws on failure, so the lines before the failing one stay in the file.
void RunFile::create(const QString& fileName, const RunSetup& setup,
                     const QVector<CalPoint>& points)
{
    close();
    m_file.setFileName(fileName);
    // Unbuffered, so each append reaches the file as it is made rather than waiting in a buffer.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError(
            QStringLiteral("Cannot create %1: %2").arg(m_file.fileName(), m_file.errorString()));
    append(header());
    for (int key = 0; key < KeyCount; ++key) {
        append(QStringLiteral("setup,%1,%2")
                   .arg(QLatin1String(kSetupNames[key]), setupValue(setup, key)));
    }
    for (const QString& line : its90SetupLines(setup) + budgetSetupLines(setup))
        append(line);
    for (const CalPoint& point : points)
        appendPlan(point);
}

void RunFile::openToAppend(const QString& fileName)
{
    close();
    m_file.setFileName(fileName);
    // ReadWrite so the last byte can be read back; Append puts every write at the end regardless
    // of the seek below.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        throw FileError(
            QStringLiteral("Cannot open %1: %2").arg(m_file.fileName(), m_file.errorString()));
    // A last line without its line end (cut short by a crash): end it, and
    // mark it so that it is never read as a line of its own.
    const qint64 size = m_file.size();
    QByteArray last;
    // Reads only the final byte; an empty file needs no repair.
    if (size > 0 && m_file.seek(size - 1))
        last = m_file.read(1);
    if (size > 0 && last != "\n") {
        // The leading CRLF ends the cut line and the mark follows on a line of its own, so read
        // leaves out both the mark and the line it follows.
        const QString failure = AppendWholeLine(m_file, "\r\n" + kTornMark.toLatin1() + "\r\n");
        if (!failure.isEmpty()) {
            m_file.close();
            throw FileError(
                QStringLiteral("Cannot write to %1: %2").arg(m_file.fileName(), failure));
        }
    }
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
    // Each line is encoded as Latin-1 and ended with CRLF; read decodes it the same way and strips
    // the CR.
    const QString failure = AppendWholeLine(m_file, line.toLatin1() + "\r\n");
    if (!failure.isEmpty())
        throw FileError(QStringLiteral("Cannot write to %1: %2").arg(m_file.fileName(), failure));
}

void RunFile::appendReading(const QDateTime& time, int point, double setPoint, QChar channel,
                            bool reference, double ohms, double celsius)
{
    // A set point or temperature that is not finite is written as an empty field, as readReading
    // accepts.
    auto value = [](double v, int decimals) {
        return std::isfinite(v) ? runNumber(v, decimals) : QString();
    };
    // A reading has 11 fields: the point-only columns (deviations, pairs, start) stay empty, and a
    // point number of 0 or less is written empty.
    append(QStringList{
        isoTime(time), value(setPoint, 3), QString(channel), runNumber(ohms, 5), value(celsius, 5),
        reference ? QStringLiteral("reference") : QStringLiteral("probe"), QString(), QString(),
        QString(), QString(), point > 0 ? QString::number(point) : QString()}
               .join(QLatin1Char(',')));
}

// Reads the written line back into a copy, so that the caller holds the values rounded as the file
// keeps them (six decimals) and the end time as its text gives it.
CalPoint RunFile::appendPoint(QChar probeChannel, const CalPoint& point)
{
    const QString line = pointLine(probeChannel, point);
    append(line);
    CalPoint written = point;
    readPoint(line.split(QLatin1Char(',')), &written);
    written.ended = QDateTime::fromString(line.section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs);
    return written;
}

void RunFile::appendPlan(const CalPoint& point)
{
    // A line such as "plan,3,25.000": read adds point 3 or moves its set point.
    append(QStringLiteral("plan,%1,%2").arg(point.number).arg(runNumber(point.setPoint, 3)));
}

void RunFile::appendRemoved(int number)
{
    // A later "plan,N,removed" drops point N from what read returns.
    append(QStringLiteral("plan,%1,removed").arg(number));
}

void RunFile::appendInclude(int number, bool included, const QDateTime& time)
{
    // The time is written, but read uses only the number and the yes or no.
    append(QStringLiteral("include,%1,%2,%3")
               .arg(number)
               .arg(included ? QStringLiteral("yes") : QStringLiteral("no"), isoTime(time)));
}

// Lines that do not read are listed in leftOut with their line number; a wrong header, a set-up
// value that does not read or a missing set-up key throws instead.
RunFile::Contents RunFile::read(const QString& fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    // A NUL byte means the file is not text.
    if (bytes.contains('\0'))
        throw FileError(
            QStringLiteral("%1 is no calibration run file: it is no text.").arg(fileName));
    QList<QByteArray> lines = bytes.split('\n');
    Contents contents;
    // A file ending in '\n' splits into a last empty piece. Otherwise its last line lacks its end
    // and is left out, unless it is the only line.
    if (lines.last().isEmpty()) {
        lines.removeLast();
    } else if (lines.size() > 1) {
        contents.leftOut
            << QStringLiteral("line %1: cut short (it has no line end)").arg(lines.size());
        lines.removeLast();
    }
    // Lines are indexed from 0 but reported from 1: lines[i] is line i + 1.
    auto text = [&lines](int i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromLatin1(line);
    };
    const QString first = lines.isEmpty() ? QString() : text(0).trimmed();
    // The full header means set-up, plan, include and budget lines are read; the old header means
    // only readings and points.
    const bool withSetup = first == header();
    if (!withSetup && first != headerWithoutSetup())
        throw FileError(QStringLiteral("%1 is no calibration run file.").arg(fileName));

    QVector<CalPoint>& points = contents.points;
    QHash<int, int> byNumber;      // a point's number: its index
    QHash<qint64, int> bySetPoint; // a set point in thousandths: its index
    QVector<bool> removed;
    // Adds an empty point at the end, indexed by its number when above 0, otherwise by its set
    // point in thousandths, so 25.0004 and 24.9996 both key to 25000 and share a point. insert
    // replaces an older entry for the same key.
    auto add = [&](int number, double setPoint) -> int {
        contents.highestNumber = std::max(contents.highestNumber, number);
        CalPoint point;
        point.number = number;
        point.setPoint = setPoint;
        points.append(point);
        removed.append(false);
        if (number > 0)
            byNumber.insert(number, int(points.size()) - 1);
        else
            bySetPoint.insert(qRound64(setPoint * 1000), int(points.size()) - 1);
        return int(points.size()) - 1;
    };
    // Finds the number-0 point at this set point, or adds one.
    auto atSetPoint = [&](double setPoint) {
        const auto it = bySetPoint.constFind(qRound64(setPoint * 1000));
        return it != bySetPoint.cend() ? *it : add(0, setPoint);
    };
    contents.setup.recorded = withSetup;
    // Which set-up keys were read; every one must be present, checked after the loop.
    bool setupSeen[KeyCount] = {};

    for (int i = 1; i < lines.size(); ++i) {
        const QString line = text(i).trimmed();
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1String("torn,")))
            continue;
        // A line followed by a torn mark was cut short, and is left out.
        if (i + 1 < lines.size() && text(i + 1).startsWith(QLatin1String("torn,"))) {
            contents.leftOut << where + QStringLiteral("cut short (a crash?)");
            continue;
        }
        const QStringList f = line.split(QLatin1Char(','));
        if (withSetup && f[0] == QLatin1String("setup") && f.size() >= 3) {
            // The value is everything after the second comma, so a value holding commas reads
            // whole.
            const QString value = line.section(QLatin1Char(','), 2);
            bool read = true;
            QString why;
            // ITS-90 and budget lines are tried first; true means one of them owns the name, and a
            // false Read makes the whole file fail.
            if (readIts90SetupLine(contents.setup, f[1], value, &read, &why) ||
                readBudgetSetupLine(contents.setup, f[1], value, &read, &why)) {
                if (!read)
                    throw FileError(
                        QStringLiteral("%1, line %2: %3").arg(fileName).arg(i + 1).arg(why));
                continue;
            }
            // A setup name that matches no key is passed over without a complaint; a later line
            // for the same key replaces the earlier value.
            for (int key = 0; key < KeyCount; ++key) {
                if (f[1] != QLatin1String(kSetupNames[key]))
                    continue;
                if (!setSetupValue(contents.setup, key, value))
                    throw FileError(QStringLiteral("%1, line %2: the set-up's %3 \"%4\" does not "
                                                   "read.")
                                        .arg(fileName)
                                        .arg(i + 1)
                                        .arg(QLatin1String(kSetupNames[key]), value));
                setupSeen[key] = true;
            }
            continue;
        }
        if (withSetup && f[0] == QLatin1String("plan") && f.size() == 3) {
            bool ok = false;
            const int number = f[1].toInt(&ok);
            double setPoint = 0;
            const bool gone = f[2] == QLatin1String("removed");
            // The number must be 1 or more, and the set point finite or "removed".
            if (!ok || number < 1 || !(gone || finite(f[2], &setPoint))) {
                contents.leftOut << where + QStringLiteral("the plan's point does not read");
                continue;
            }
            const int at = byNumber.value(number, -1);
            // Removing an unknown number does nothing; planning a removed number again adds a
            // fresh point rather than reviving the old one.
            if (gone) {
                if (at >= 0)
                    removed[at] = true;
            } else if (at >= 0 && !removed[at]) {
                points[at].setPoint = setPoint;
            } else {
                add(number, setPoint);
            }
            continue;
        }
        if (withSetup && f[0] == QLatin1String("budget")) {
            const QString why = budgetLineProblem(line);
            if (!why.isEmpty())
                contents.leftOut << where + why;
            continue; // a record: results are made again from the points
        }
        if (withSetup && f[0] == QLatin1String("include") && f.size() >= 3) {
            bool ok = false;
            // An inclusion needs a point already known by its number, so a plan or point line for
            // it must come earlier in the file.
            const int at = byNumber.value(f[1].toInt(&ok), -1);
            if (!ok || at < 0 || (f[2] != QLatin1String("yes") && f[2] != QLatin1String("no"))) {
                contents.leftOut << where + QStringLiteral("the inclusion does not read");
                continue;
            }
            points[at].included = f[2] == QLatin1String("yes");
            continue;
        }
        // Every other line starts with its time, and needs at least six fields to have a kind in
        // field 5.
        const QDateTime time = QDateTime::fromString(f[0], Qt::ISODateWithMs);
        if (f.size() < 6 || !time.isValid()) {
            contents.leftOut << where + QStringLiteral("no time, or too few fields");
            continue;
        }
        if (f[5] == QLatin1String("point")) {
            CalPoint point;
            const QString why = readPoint(f, &point);
            if (!why.isEmpty()) {
                contents.leftOut << where + why;
                continue;
            }
            point.ended = time;
            if (!withSetup)
                point.number = 0; // older files: their set points are their points
            contents.highestNumber = std::max(contents.highestNumber, point.number);
            // A point line replaces the whole point at its number or, at number 0, the one at its
            // set point; an unknown or removed number gets a new entry.
            int at = point.number > 0 ? byNumber.value(point.number, -1) : -1;
            if (at < 0 || removed[at])
                at = point.number > 0 ? add(point.number, point.setPoint)
                                      : atSetPoint(point.setPoint);
            points[at] = point; // the newest recording counts
        } else if (f[5] == QLatin1String("reference") || f[5] == QLatin1String("probe")) {
            // Readings are checked and counted, but their values are not kept.
            const QString why = readReading(f, !withSetup);
            if (!why.isEmpty()) {
                contents.leftOut << where + why;
                continue;
            }
            double setPoint = 0;
            // Without a head, the set points of the readings are the plan.
            if (!withSetup && finite(f[1], &setPoint))
                atSetPoint(setPoint);
            ++contents.readings;
        } else {
            contents.leftOut << where + QStringLiteral("\"%1\" is no kind of line").arg(f[5]);
        }
    }
    // Set-up keys are checked only after every line, so they may come anywhere in the file.
    if (withSetup) {
        for (int key = 0; key < KeyCount; ++key) {
            if (!setupSeen[key])
                throw FileError(QStringLiteral("%1: the set-up's %2 is missing.")
                                    .arg(fileName, QLatin1String(kSetupNames[key])));
        }
    }
    // Removed points are dropped only now; until here they keep their places, so the indices held
    // in byNumber and bySetPoint stay valid.
    QVector<CalPoint> kept;
    for (int i = 0; i < points.size(); ++i) {
        if (!removed[i])
            kept.append(points[i]);
    }
    points = kept;
    return contents;
}
