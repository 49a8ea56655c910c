/*
 * Reads the calibrate command's uncertainty budget and probe fit from the command line. The table
 * kFields lists each budget input once. Each entry holds a pointer to its BudgetInputs member and
 * its range, so one table drives the options' help, the set-up file reader, option parsing and the
 * range wording in failures. readBudgetOptions layers stored values, then the file, then the
 * options, checks the result, then picks the fit and checks an ITS-90 fit against the planned
 * points. Every failure is a usage failure ending "Nothing was sent."
 */
#include "CliBudget.h"

#include "CliCalibrate.h"
#include "CliOutput.h"
#include "Errors.h"
#include "PanelFiles.h"
#include "TextUtils.h"

#include <QFile>
#include <QSet>

#include <cmath>

namespace {

const QString kBudgetFile = QStringLiteral("budget-file");
const QString kProbeFit = QStringLiteral("probe-fit");
const QString kProbeRtpw = QStringLiteral("probe-rtpw");
const QString kReferenceIts90 = QStringLiteral("reference-its90");

// One entered input: its option and file name, where it goes, its range
// (above Low, or from Low when LowIncluded, up to High), what it is, and what
// it is when neither given nor stored.
struct Field {
    const char* name;
    // A pointer to member lets one loop write any input, as in read.*(f->member).
    double BudgetInputs::*member;
    double low;
    bool lowIncluded;
    double high;
    const char* what;
    const char* valueName;
    const char* help;
    // Within this file, fallback appears only in the help text.
    const char* fallback;
};

// The entries' order sets the order of the options in the help and of the names in fieldNames.
const Field kFields[] = {
    {"cert-u", &BudgetInputs::certificateUMk, 0, true, 10000, "mK", "mK",
     "the reference's expanded uncertainty from its certificate, mK", "0"},
    {"cert-k", &BudgetInputs::certificateK, 0, false, 10, "a coverage factor", "k",
     "the coverage factor k the certificate states it with", "2"},
    {"drift", &BudgetInputs::driftMk, 0, true, 10000, "mK", "mK",
     "the reference's drift since its calibration, half-width in mK", "0"},
    {"uniformity", &BudgetInputs::bathUniformityMk, 0, true, 10000, "mK", "mK",
     "the bath's uniformity between the thermometers, half-width in mK", "0"},
    {"self-heating", &BudgetInputs::selfHeatingMk, 0, true, 10000, "mK", "mK",
     "the self-heating not corrected, half-width in mK", "0"},
    {"reference-function", &BudgetInputs::referenceFunctionMk, 0, true, 10000, "mK", "mK",
     "with --reference-its90, the ITS-90 reference function's standard uncertainty, mK", "0"},
    {"resolution-step", &BudgetInputs::resolutionStepOhms, 0, false, 1, "ohms", "ohm",
     "one step of the ohms reading, ohm", "the resolution's: 0.001 low, 0.0001 high"},
};

QString rangeText(const Field& f)
{
    // For cert-k this gives "a coverage factor above 0 up to 10"; for cert-u it gives "mK from 0
    // up to 10000".
    return QStringLiteral("%1 %2 %3 up to %4")
        .arg(QLatin1String(f.what),
             f.lowIncluded ? QStringLiteral("from") : QStringLiteral("above"))
        .arg(f.low)
        .arg(f.high);
}

// Text as Field's value; false when it is no number or out of its range.
bool fieldValue(const Field& f, const QString& text, double* value)
{
    if (!IsNumber(text))
        return false;
    const double v = ParseReal(text);
    // isfinite rejects infinities and NaN. For example, cert-k 0 fails because its low end is
    // excluded, and resolution-step 1 passes at its high end.
    if (!(std::isfinite(v) && (f.lowIncluded ? v >= f.low : v > f.low) && v <= f.high))
        return false;
    *value = v;
    return true;
}

const Field* fieldNamed(const QString& name)
{
    // The search is linear, with an exact, case-sensitive match.
    for (const Field& f : kFields)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

QString fieldNames()
{
    QStringList names;
    for (const Field& f : kFields)
        names << QLatin1String(f.name);
    return names.join(QStringLiteral(", "));
}

// "cvd" or "its90:SUB-RANGE" (the settings' "its90 SUB-RANGE" with a colon).
ProbeFitChoice fitOption(const QString& text)
{
    ProbeFitChoice choice;
    QString why;
    const QString prefix = QStringLiteral("its90:");
    // A space is refused outright. A leading "its90:", in any case, becomes "its90 " for the
    // settings' parser, so "ITS90:water-zinc" is parsed as "its90 water-zinc", while "cvd" passes
    // through as given.
    if (text.contains(QLatin1Char(' ')) ||
        !ProbeFitChoice::parse(text.startsWith(prefix, Qt::CaseInsensitive)
                                   ? QStringLiteral("its90 ") + text.mid(prefix.size())
                                   : text,
                               &choice, &why))
        throw cliUsage(QStringLiteral("--probe-fit is cvd or its90:SUB-RANGE (argon-water, "
                                      "mercury-gallium, water-gallium, water-indium, water-tin, "
                                      "water-zinc, water-aluminium, water-silver), not \"%1\". "
                                      "Nothing was sent.")
                           .arg(text));
    return choice;
}

// An ITS-90 fit needs the probe's Rtpw and enough set points in its sub-range.
void checkIts90Plan(const ProbeFitChoice& choice, const QVector<CalPoint>& points,
                    double toleranceK)
{
    const Its90::SubRangeInfo& info = Its90::info(choice.subRange);
    bool water = false;
    QSet<double> inRange;
    // A point near the triple point of water counts only toward Rtpw, never toward the sub-range.
    // Being a set, inRange counts repeated set points once, so 100, 100, 200 give two.
    for (const CalPoint& p : points) {
        // The fit takes the Rtpw from a point within 0.05 K of 0.01 C; such a
        // point tells the coefficients next to nothing.
        if (std::fabs(p.setPoint - Its90::kWaterTriplePoint) <= 0.05)
            water = true;
        else if (Its90::contains(choice.subRange, p.setPoint, toleranceK))
            inRange.insert(p.setPoint);
    }
    // A non-finite rtpw means none was given with --probe-rtpw.
    if (!std::isfinite(choice.rtpw) && !water)
        throw cliUsage(QStringLiteral("--probe-fit its90:%1 needs the probe's resistance at the "
                                      "triple point of water: give --probe-rtpw OHMS or plan a "
                                      "point at 0.01 °C. Nothing was sent.")
                           .arg(QLatin1String(info.key)));
    // Each coefficient needs its own distinct set point in the sub-range.
    if (inRange.size() < info.coefficientCount)
        throw cliUsage(QStringLiteral("--probe-fit its90:%1 fits %2 coefficient(s) from set "
                                      "points from %3 to %4 °C (besides the triple point of "
                                      "water); the plan has %5 there. Nothing was sent.")
                           .arg(QLatin1String(info.key))
                           .arg(info.coefficientCount)
                           .arg(info.lowCelsius)
                           .arg(info.highCelsius)
                           .arg(inRange.size()));
}

} // namespace

QList<QCommandLineOption> budgetOptions()
{
    QList<QCommandLineOption> options;
    // Each budget option's help ends with its fallback chain: file, then stored, then the field's
    // fallback text.
    for (const Field& f : kFields) {
        options.append({QLatin1String(f.name),
                        QStringLiteral("calibrate: %1 (the budget file's, else the stored "
                                       "Calibration budget's, else %2).")
                            .arg(QLatin1String(f.help), QLatin1String(f.fallback)),
                        QLatin1String(f.valueName)});
    }
    options.append({kBudgetFile,
                    QStringLiteral("calibrate: the budget's inputs from a set-up file of "
                                   "\"name = value\" lines (%1; \"#\" comments); options given "
                                   "override it.")
                        .arg(fieldNames()),
                    QStringLiteral("file")});
    options.append({kProbeFit,
                    QStringLiteral("calibrate: the probe's fit: cvd (Callendar-Van Dusen) or "
                                   "its90:SUB-RANGE for a standard thermometer, such as "
                                   "its90:water-zinc (cvd)."),
                    QStringLiteral("cvd|its90:SUBRANGE")});
    options.append({kProbeRtpw,
                    QStringLiteral("calibrate: with --probe-fit its90, the probe's resistance at "
                                   "the triple point of water (else from a point at 0.01 °C)."),
                    QStringLiteral("ohms")});
    return options;
}

void readBudgetFile(const QString& fileName, BudgetInputs* inputs)
{
    // Adds a closing period when the reason lacks one, so the message reads as sentences.
    const auto refused = [&fileName](const QString& why) {
        const QString sentence = why.endsWith(QLatin1Char('.')) ? why : why + QLatin1Char('.');
        return cliUsage(
            QStringLiteral("--budget-file \"%1\": %2 Nothing was sent.").arg(fileName, sentence));
    };
    // The file is read into a copy, so any failure leaves *inputs unchanged.
    BudgetInputs read = *inputs;
    // This catches a name given twice within the file; an option naming the same input later still
    // overrides it.
    QSet<QString> seen;
    try {
        QFile file(fileName);
        OpenForReading(file);
        // number counts every line, including blank and comment lines, so failures point at the
        // file's own line.
        for (int number = 1; !file.atEnd(); ++number) {
            QString line = ReadLine(file);
            // The byte order mark some editors begin a file with (8-bit text).
            if (number == 1 && line.startsWith(QStringLiteral("\u00EF\u00BB\u00BF")))
                line.remove(0, 3);
            // A "#" anywhere starts a comment, so no value can contain one.
            const int hash = int(line.indexOf(QLatin1Char('#')));
            if (hash >= 0)
                line.truncate(hash);
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            // The first "=" splits the line; any later "=" stays in the value, where the number
            // check then rejects it.
            const int equals = int(line.indexOf(QLatin1Char('=')));
            if (equals < 0)
                throw refused(QStringLiteral("line %1 (\"%2\") is no \"name = value\" line.")
                                  .arg(number)
                                  .arg(line));
            const QString name = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1).trimmed();
            const Field* f = fieldNamed(name);
            if (!f)
                throw refused(QStringLiteral("line %1: \"%2\" is no budget input (%3).")
                                  .arg(number)
                                  .arg(name, fieldNames()));
            if (seen.contains(name))
                throw refused(QStringLiteral("line %1: %2 is given twice.").arg(number).arg(name));
            seen.insert(name);
            if (!fieldValue(*f, value, &(read.*(f->member))))
                throw refused(QStringLiteral("line %1: %2 needs %3, not \"%4\".")
                                  .arg(number)
                                  .arg(name, rangeText(*f), value));
        }
    } catch (const FileError& e) {
        throw refused(e.text());
    }
    *inputs = read;
}

void readBudgetOptions(const QCommandLineParser& parser, const BudgetInputs& stored,
                       const QVector<CalPoint>& points, double toleranceK, RunSetup* setup)
{
    // The later layers override the earlier: stored values, then the file, then the options.
    BudgetInputs inputs = stored;
    if (parser.isSet(kBudgetFile))
        readBudgetFile(parser.value(kBudgetFile), &inputs);
    for (const Field& f : kFields) {
        const QString name = QLatin1String(f.name);
        if (parser.isSet(name) && !fieldValue(f, parser.value(name), &(inputs.*(f.member))))
            throw cliUsage(QStringLiteral("--%1 needs %2, not \"%3\". Nothing was sent.")
                               .arg(name, rangeText(f), parser.value(name)));
    }
    // This looks only at the option; a reference-function given in the file is not tested here.
    if (parser.isSet(QStringLiteral("reference-function")) && !parser.isSet(kReferenceIts90))
        throw cliUsage(QStringLiteral("--reference-function counts only for a reference "
                                      "described by --reference-its90. Nothing was sent."));
    // Each value is already in range at this point; problem() judges the inputs taken together.
    const QString problem = inputs.problem();
    if (!problem.isEmpty())
        throw cliUsage(QStringLiteral("The budget's inputs: %1 Nothing was sent.").arg(problem));
    setup->budget = inputs;

    ProbeFitChoice choice =
        parser.isSet(kProbeFit) ? fitOption(parser.value(kProbeFit).trimmed()) : ProbeFitChoice();
    if (parser.isSet(kProbeRtpw)) {
        if (choice.kind != ProbeFitChoice::Kind::Its90)
            throw cliUsage(QStringLiteral("--probe-rtpw goes with --probe-fit its90:SUB-RANGE. "
                                          "Nothing was sent."));
        double rtpw = 0;
        const QString text = parser.value(kProbeRtpw);
        // The range is inclusive: 0.2 and 1000 ohms pass, while 0.1 fails.
        if (!optionNumber(text, &rtpw) || !(rtpw >= 0.2 && rtpw <= 1000))
            throw cliUsage(QStringLiteral("--probe-rtpw needs ohms from 0.2 up to 1000, not "
                                          "\"%1\". Nothing was sent.")
                               .arg(text));
        choice.rtpw = rtpw;
    }
    // The plan check runs after --probe-rtpw is applied, so a given Rtpw excuses the lack of a
    // 0.01 °C point.
    if (choice.kind == ProbeFitChoice::Kind::Its90)
        checkIts90Plan(choice, points, toleranceK);
    setup->fitChoice = choice;
}
