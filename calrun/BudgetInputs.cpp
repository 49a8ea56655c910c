/*
 * Loads, checks and stores the calibration budget inputs and the probe fit choice in the registry.
 * The kKeys table pairs each stored name with a member pointer and words for messages, and load,
 * save and problem all walk it, so a new input needs one entry there. Numbers are written as the
 * shortest C-locale text. A non-finite value is written as empty text, which load then reads back
 * as the default. ProbeFitChoice turns into and from text with text and parse, and load keeps the
 * default whenever stored text does not parse.
 */
#include "BudgetInputs.h"

#include "Registry.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

const QString BudgetInputs::Section = QStringLiteral("Calibration budget");

namespace {

const QString kCalibrationSection = QStringLiteral("Calibration");

QString shortest(double value)
{
    // The shortest form that reads back to the same double: 0.1 gives "0.1" and not
    // "0.10000000000000001".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The stored number under Name; Fallback when missing or no finite number.
double readNumber(const Registry& r, const QString& section, const QString& name, double fallback)
{
    const QString text = r.readString(section, name, QString()).trimmed();
    bool ok = false;
    // The C locale makes "1.5" read the same on any system; "1,5" fails to read and yields the
    // fallback.
    const double value = QLocale::c().toDouble(text, &ok);
    // A text that reads but gives a non-finite value also yields the fallback.
    return ok && std::isfinite(value) ? value : fallback;
}

// One row per input: the registry name, the member it fills, and the words used in problem's
// message.
struct Key {
    const char* name;
    double BudgetInputs::*value;
    const char* words;
};
const Key kKeys[] = {
    {"CertificateUMk", &BudgetInputs::certificateUMk, "reference certificate's U"},
    {"CertificateK", &BudgetInputs::certificateK, "reference certificate's k"},
    {"DriftMk", &BudgetInputs::driftMk, "reference's drift"},
    {"BathUniformityMk", &BudgetInputs::bathUniformityMk, "bath's uniformity"},
    {"SelfHeatingMk", &BudgetInputs::selfHeatingMk, "self-heating"},
    {"ReferenceFunctionMk", &BudgetInputs::referenceFunctionMk, "reference function's uncertainty"},
    {"ResolutionStepOhms", &BudgetInputs::resolutionStepOhms, "resolution's step"},
};

} // namespace

QString BudgetInputs::problem() const
{
    for (const Key& key : kKeys) {
        const double value = this->*key.value;
        // Only the resolution step may be NaN; in every other input NaN fails the isfinite test.
        if (key.value == &BudgetInputs::resolutionStepOhms && std::isnan(value))
            continue; // from the run's resolution
        if (!std::isfinite(value) || value < 0)
            return QStringLiteral("The %1 is not a number of 0 or more.")
                .arg(QLatin1String(key.words));
    }
    // A k of 0 passes the loop's "0 or more" test and is rejected here.
    if (!(certificateK > 0))
        return QStringLiteral("The reference certificate's k is not above 0.");
    return QString();
}

BudgetInputs BudgetInputs::load(const Registry& registry)
{
    BudgetInputs inputs;
    for (const Key& key : kKeys)
        inputs.*key.value =
            readNumber(registry, Section, QLatin1String(key.name), inputs.*key.value);
    return inputs;
}

void BudgetInputs::save(Registry& registry) const
{
    for (const Key& key : kKeys) {
        const double value = this->*key.value;
        // A NaN resolution step is written as empty text, which load reads back as NaN.
        registry.writeString(Section, QLatin1String(key.name),
                             std::isfinite(value) ? shortest(value) : QString());
    }
}

QString ProbeFitChoice::text() const
{
    if (kind == Kind::Cvd)
        return QStringLiteral("cvd");
    return QStringLiteral("its90 ") + QLatin1String(Its90::info(subRange).key);
}

bool ProbeFitChoice::parse(const QString& text, ProbeFitChoice* choice, QString* why)
{
    // simplified collapses whitespace, so "  its90   water-zinc " splits into two words; the
    // sub-range key is lowercased before lookup.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Working on a copy leaves *choice untouched on failure, while kind and subRange are the only
    // fields a success changes.
    ProbeFitChoice read = *choice;
    if (words.size() == 1 && words[0].compare(QLatin1String("cvd"), Qt::CaseInsensitive) == 0) {
        read.kind = Kind::Cvd;
        *choice = read;
        return true;
    }
    if (words.size() == 2 && words[0].compare(QLatin1String("its90"), Qt::CaseInsensitive) == 0) {
        const std::optional<Its90::SubRange> range =
            Its90::subRangeFromKey(words[1].toLower().toStdString());
        if (range) {
            read.kind = Kind::Its90;
            read.subRange = *range;
            *choice = read;
            return true;
        }
    }
    *why = QStringLiteral("\"%1\" is no fit of the probe: \"cvd\" or \"its90 SUB-RANGE\" "
                          "(argon-water, mercury-gallium, water-gallium, water-indium, "
                          "water-tin, water-zinc, water-aluminium, water-silver).")
               .arg(text);
    return false;
}

ProbeFitChoice ProbeFitChoice::load(const Registry& registry)
{
    ProbeFitChoice choice;
    QString why;
    // The current default's text is the fallback, and a stored value that does not parse leaves
    // choice at its default.
    ProbeFitChoice::parse(
        registry.readString(kCalibrationSection, QStringLiteral("ProbeFit"), choice.text()),
        &choice, &why); // one that does not read keeps the default
    const double rtpw =
        readNumber(registry, kCalibrationSection, QStringLiteral("ProbeRtpw"), choice.rtpw);
    // Zero, a negative number or a missing value all become NaN; for example a stored "0" gives
    // NaN.
    choice.rtpw = rtpw > 0 ? rtpw : std::nan("");
    return choice;
}

void ProbeFitChoice::save(Registry& registry) const
{
    registry.writeString(kCalibrationSection, QStringLiteral("ProbeFit"), text());
    // This mirrors load: only a finite positive rtpw is written, and anything else is stored as
    // empty.
    registry.writeString(kCalibrationSection, QStringLiteral("ProbeRtpw"),
                         std::isfinite(rtpw) && rtpw > 0 ? shortest(rtpw) : QString());
}
