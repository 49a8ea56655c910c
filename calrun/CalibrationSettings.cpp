/*
 * Reads the "Calibration" section of the settings into a CalibrationSettings and turns the stored
 * text into usable values: the reference's coefficients, its ITS-90 certificate and the planned
 * set points. A key that is missing keeps the field's default. Numbers are parsed in the C locale,
 * so a full stop is the decimal mark whatever the user's locale. The only write here is of the
 * reference's kind and certificate.
 */
#include "CalibrationSettings.h"

#include "ReferenceCurve.h"
#include "Registry.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

const QString CalibrationSettings::Section = QStringLiteral("Calibration");

namespace {

const QString kIts90Kind = QStringLiteral("ITS-90");

} // namespace

// The R0 default is the nominal curve's R0 as text with six decimals, so a store without
// ReferenceR0 yields the nominal value.
CalibrationSettings::CalibrationSettings() : referenceR0(QString::number(Cvd::nominal().r0, 'f', 6))
{
}

CalibrationSettings CalibrationSettings::load(const Registry& r)
{
    CalibrationSettings s;
    const auto text = [&r](const char* key, const QString& fallback) {
        return r.readString(Section, QString::fromLatin1(key), fallback);
    };
    // Any stored value other than exactly "B", including an empty or misspelt one, selects channel
    // A.
    s.referenceChannel =
        text("ReferenceChannel", QStringLiteral("A")) == QLatin1String("B") ? 'B' : 'A';
    s.referenceR0 = text("ReferenceR0", s.referenceR0);
    s.referenceA = text("ReferenceA", s.referenceA);
    s.referenceB = text("ReferenceB", s.referenceB);
    s.referenceC = text("ReferenceC", s.referenceC);
    // Likewise, any value but exactly "ITS-90" means the coefficients describe the reference.
    s.referenceKind = text("ReferenceKind", QStringLiteral("CVD")) == kIts90Kind
                          ? ReferenceKind::Its90
                          : ReferenceKind::Cvd;
    s.referenceIts90 = text("ReferenceIts90", QString());
    s.referenceName = text("ReferenceName", s.referenceName);
    s.referenceSerial = text("ReferenceSerial", s.referenceSerial);
    s.probeSerial = text("ProbeSerial", s.probeSerial);
    s.windowSeconds = r.readInteger(Section, QStringLiteral("WindowSeconds"), s.windowSeconds);
    // These limits are stored as text and converted without a check, so stored text that is no
    // number gives 0 rather than the default of 10.
    s.sdLimitMk = text("SdLimitMk", QStringLiteral("10")).toDouble();
    s.driftLimitMk = text("DriftLimitMk", QStringLiteral("10")).toDouble();
    s.pairs = r.readInteger(Section, QStringLiteral("Pairs"), s.pairs);
    // Stored as an integer; any non-zero value means true.
    s.recordWhenStable = r.readInteger(Section, QStringLiteral("RecordWhenStable"), 0) != 0;
    // Words that do not parse are dropped, so a stored list without a single number gives an empty
    // plan rather than the default one.
    s.setPoints = parseSetPoints(text("SetPoints", QStringLiteral("0 100 200")));
    return s;
}

bool CalibrationSettings::reference(Cvd::Coefficients* k, QString* why) const
{
    const QString* texts[4] = {&referenceR0, &referenceA, &referenceB, &referenceC};
    static const char* const names[4] = {"R0", "A", "B", "C"};
    double values[4];
    // Stops at the first coefficient that fails and names it with its text; on any failure *k is
    // left untouched.
    for (int i = 0; i < 4; ++i) {
        if (!parseNumber(*texts[i], &values[i])) {
            *why = QStringLiteral("The reference's %1 \"%2\" is no number.")
                       .arg(QLatin1String(names[i]), *texts[i]);
            return false;
        }
    }
    const Cvd::Coefficients read{values[0], values[1], values[2], values[3]};
    // Only R0 and A must be positive; B and C may be any finite value, zero or negative included.
    if (!(read.r0 > 0 && read.a > 0)) {
        *why = QStringLiteral("The reference's R0 and A must be above 0.");
        return false;
    }
    *k = read;
    return true;
}

bool CalibrationSettings::its90Reference(Its90::Thermometer* thermometer, QString* why) const
{
    // Text that is only blanks counts as no certificate stored.
    if (referenceIts90.trimmed().isEmpty()) {
        *why = QStringLiteral("No ITS-90 certificate of the reference is stored.");
        return false;
    }
    return parseIts90Reference(referenceIts90, thermometer, why);
}

void CalibrationSettings::saveReferenceKind(Registry& r) const
{
    r.writeString(Section, QStringLiteral("ReferenceKind"),
                  referenceKind == ReferenceKind::Its90 ? kIts90Kind : QStringLiteral("CVD"));
    r.writeString(Section, QStringLiteral("ReferenceIts90"), referenceIts90);
}

bool CalibrationSettings::parseNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    // A failed parse and a non-finite result both return false; *value is written in either case.
    return ok && std::isfinite(*value);
}

QVector<double> CalibrationSettings::parseSetPoints(const QString& text)
{
    // Blanks between them (also ";" or ",", which an INI file may not keep).
    static const QRegularExpression separators(QStringLiteral("[\\s;,]+"));
    QVector<double> points;
    // Example: "0; 100,,abc 200" splits into "0", "100", "abc" and "200" and yields 0, 100, 200.
    for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
        double value = 0;
        if (parseNumber(word, &value))
            points.append(value);
    }
    return points;
}
