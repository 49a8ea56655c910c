/*
 * Turns a reference thermometer's resistance into Celsius through either its ITS-90 certificate or
 * its CVD coefficients, and reads, writes and checks the certificate text
 * "RTPW,SUB-RANGE,coefficients". parseIts90Reference splits and converts the text, then passes the
 * assembled Thermometer to its90ReferenceProblem before handing it out, and its90ReferenceText
 * writes the same form back. The run-file head carries the certificate as one "setup" line named
 * by kIts90Name, which its90SetupLines writes and readIts90SetupLine takes back.
 */
#include "ReferenceCurve.h"

#include <QLocale>

#include <cmath>

namespace {

// The name field of the head line. readIts90SetupLine matches it exactly, so a line spelt any
// other way is not recognised as an ITS-90 line.
const QString kIts90Name = QStringLiteral("reference ITS-90");

QString shortest(double value)
{
    // The shortest text that reads back to the same double, so writing a value and reading it
    // again keeps every digit.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

double referenceCelsius(const RunSetup& setup, double ohms)
{
    // An ITS-90 certificate, when the set-up has one, is used instead of the CVD coefficients in
    // setup.reference.
    if (setup.its90)
        return Its90::temperatureAt(*setup.its90, ohms);
    return Cvd::temperature(setup.reference, ohms);
}

bool parseIts90Reference(const QString& text, Its90::Thermometer* thermometer, QString* why)
{
    const QStringList f = text.split(QLatin1Char(','));
    // Fewer than three fields cannot hold Rtpw, a sub-range and at least one coefficient; for
    // example, "25.5,water-zinc" gives only 2 fields.
    if (f.size() < 3) {
        *why = QStringLiteral("An ITS-90 reference is RTPW,SUB-RANGE,COEFFICIENTS, such as "
                              "25.5001,water-zinc,-1.2e-4,-2.1e-5; \"%1\" is not.")
                   .arg(text);
        return false;
    }
    const std::optional<Its90::SubRange> range =
        Its90::subRangeFromKey(f[1].trimmed().toStdString());
    if (!range) {
        *why = QStringLiteral("\"%1\" is no ITS-90 sub-range (argon-water, mercury-gallium, "
                              "water-gallium, water-indium, water-tin, water-zinc, "
                              "water-aluminium, water-silver).")
                   .arg(f[1].trimmed());
        return false;
    }
    const Its90::SubRangeInfo& info = Its90::info(*range);
    // The count must match exactly. Four fields give 4 - 2 = 2 coefficients, so the sub-range's
    // coefficientCount must be 2. The message names only the first coefficientCount of the four
    // coefficient names.
    if (f.size() - 2 != info.coefficientCount) {
        *why = QStringLiteral("The sub-range %1 has %2 coefficient(s) (%3); %4 given.")
                   .arg(QLatin1String(info.key))
                   .arg(info.coefficientCount)
                   .arg(QStringList({info.coefficientNames[0], info.coefficientNames[1],
                                     info.coefficientNames[2], info.coefficientNames[3]})
                            .mid(0, info.coefficientCount)
                            .join(QStringLiteral(", ")))
                   .arg(f.size() - 2);
        return false;
    }
    // Indexed like the fields: values[0] is Rtpw, values[1] stays unused because that field is the
    // sub-range key, and values[2] onward hold the coefficients.
    double values[6] = {};
    for (int i = 0; i < f.size(); ++i) {
        if (i == 1)
            continue;
        bool ok = false;
        // The C locale makes a full stop the decimal mark whatever the user's locale, and the
        // isfinite test refuses infinities and NaN as well.
        values[i] = QLocale::c().toDouble(f[i].trimmed(), &ok);
        if (!ok || !std::isfinite(values[i])) {
            *why =
                QStringLiteral("\"%1\" in the ITS-90 reference is no number.").arg(f[i].trimmed());
            return false;
        }
    }
    Its90::Thermometer t;
    t.rtpw = values[0];
    t.deviation.subRange = *range;
    // Coefficients past the sub-range's count keep the values t was constructed with.
    double* const targets[] = {&t.deviation.a, &t.deviation.b, &t.deviation.c, &t.deviation.d};
    for (int i = 0; i < info.coefficientCount; ++i)
        *targets[i] = values[2 + i];
    // The plausibility check runs after parsing, so a number that reads but is out of range, such
    // as an Rtpw of 500, gets the range message rather than the "no number" one.
    const QString problem = its90ReferenceProblem(t);
    if (!problem.isEmpty()) {
        *why = problem;
        return false;
    }
    *thermometer = t;
    return true;
}

QString its90ReferenceText(const Its90::Thermometer& t)
{
    const Its90::SubRangeInfo& info = Its90::info(t.deviation.subRange);
    QStringList f{shortest(t.rtpw), QLatin1String(info.key)};
    const double values[] = {t.deviation.a, t.deviation.b, t.deviation.c, t.deviation.d};
    for (int i = 0; i < info.coefficientCount; ++i)
        f << shortest(values[i]);
    return f.join(QLatin1Char(','));
}

QString its90ReferenceProblem(const Its90::Thermometer& t)
{
    // Written as a negation so that a NaN Rtpw fails the check as well.
    if (!(t.rtpw >= 0.2 && t.rtpw <= 120.0))
        return QStringLiteral("An ITS-90 reference's Rtpw of %1 Ω is not a standard "
                              "thermometer's (0.2 to 120 Ω).")
            .arg(t.rtpw);
    const double values[] = {t.deviation.a, t.deviation.b, t.deviation.c, t.deviation.d};
    for (double v : values) {
        // All four slots are checked, unused ones included, so they too must be finite and within
        // ±0.01.
        if (!std::isfinite(v) || std::fabs(v) > 0.01)
            return QStringLiteral("An ITS-90 deviation coefficient of %1 is not a standard "
                                  "thermometer's (within ±0.01).")
                .arg(v);
    }
    return QString();
}

QStringList its90SetupLines(const RunSetup& setup)
{
    // A CVD reference writes no head line.
    if (!setup.its90)
        return {};
    return {QStringLiteral("setup,%1,%2").arg(kIts90Name, its90ReferenceText(*setup.its90))};
}

bool readIts90SetupLine(RunSetup& setup, const QString& name, const QString& value, bool* ok,
                        QString* why)
{
    // False tells the caller that this line is not an ITS-90 one, so another reader can take it.
    if (name != kIts90Name)
        return false;
    Its90::Thermometer t;
    *ok = parseIts90Reference(value, &t, why);
    // When the value does not read, setup keeps the its90 it had, and the true return still says
    // the line was claimed.
    if (*ok)
        setup.its90 = t;
    return true;
}
