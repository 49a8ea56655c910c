/*
 * Writes and reads the run-file lines of the uncertainty budget: the head's "setup" lines for the
 * budget inputs and the probe's fit choice, the optional span field of a "point" line, and the
 * "budget" lines of each point. kBudgetFields ties each head name to a BudgetInputs member
 * pointer, so budgetSetupLines and readBudgetSetupLine walk the same table and stay in step.
 * Non-finite values are written as empty fields, and on reading only the resolution step and the
 * probe Rtpw accept empty, taking it as NaN. appendBudget appends budgetFileLines' output to the
 * RunFile one line at a time.
 */
#include "RunFileBudget.h"

#include <QLocale>

#include <cmath>

namespace {

const QString kProbeFit = QStringLiteral("probe fit");
const QString kProbeRtpw = QStringLiteral("probe Rtpw");

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The budget inputs' names in the head, and where each value is kept.
struct BudgetField {
    const char* name;
    // A pointer to a member, so one table serves both writing and reading of the same BudgetInputs
    // field.
    double BudgetInputs::*value;
};
const BudgetField kBudgetFields[] = {
    {"certificate U mK", &BudgetInputs::certificateUMk},
    {"certificate k", &BudgetInputs::certificateK},
    {"drift mK", &BudgetInputs::driftMk},
    {"bath uniformity mK", &BudgetInputs::bathUniformityMk},
    {"self-heating mK", &BudgetInputs::selfHeatingMk},
    {"reference function mK", &BudgetInputs::referenceFunctionMk},
    {"resolution step ohm", &BudgetInputs::resolutionStepOhms},
};

// A finite number, or NaN for an empty text when Empty allows it.
bool readNumber(const QString& text, bool empty, double* value)
{
    // When empty is allowed, NaN stands for "not entered".
    if (empty && text.trimmed().isEmpty()) {
        *value = std::nan("");
        return true;
    }
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    // A result that converts but is not finite still counts as no number.
    return ok && std::isfinite(*value);
}

} // namespace

QStringList budgetSetupLines(const RunSetup& setup)
{
    QStringList lines;
    for (const BudgetField& field : kBudgetFields) {
        // A NaN input, such as an unentered resolution step, is written as "setup,budget
        // resolution step ohm," with an empty value.
        const double value = setup.budget.*field.value;
        lines << QStringLiteral("setup,budget %1,%2")
                     .arg(QLatin1String(field.name),
                          std::isfinite(value) ? shortest(value) : QString());
    }
    lines << QStringLiteral("setup,%1,%2").arg(kProbeFit, setup.fitChoice.text());
    const double rtpw = setup.fitChoice.rtpw;
    lines << QStringLiteral("setup,%1,%2")
                 .arg(kProbeRtpw, std::isfinite(rtpw) ? shortest(rtpw) : QString());
    return lines;
}

bool readBudgetSetupLine(RunSetup& setup, const QString& name, const QString& value, bool* ok,
                         QString* why)
{
    if (name == kProbeFit) {
        ProbeFitChoice choice = setup.fitChoice;
        *ok = ProbeFitChoice::parse(value, &choice, why);
        if (*ok) {
            // Keeps the Rtpw already read, so the "probe fit" and "probe Rtpw" lines may come in
            // either order without the parse overwriting it.
            choice.rtpw = setup.fitChoice.rtpw;
            setup.fitChoice = choice;
        }
        return true;
    }
    if (name == kProbeRtpw) {
        double rtpw = 0;
        *ok = readNumber(value, true, &rtpw) && !(rtpw <= 0);
        if (*ok)
            setup.fitChoice.rtpw = rtpw;
        else
            *why = QStringLiteral("the probe's Rtpw \"%1\" is no number above 0").arg(value);
        return true;
    }
    for (const BudgetField& field : kBudgetFields) {
        // The head name is "budget " followed by the table's name, matching the format that
        // budgetSetupLines writes.
        if (name != QStringLiteral("budget ") + QLatin1String(field.name))
            continue;
        // Only the resolution step may be empty; every other input needs a number.
        const bool mayBeEmpty = field.value == &BudgetInputs::resolutionStepOhms;
        double number = 0;
        *ok = readNumber(value, mayBeEmpty, &number);
        if (*ok)
            setup.budget.*field.value = number;
        else
            *why = QStringLiteral("the budget's %1 \"%2\" is no number")
                       .arg(QLatin1String(field.name), value);
        return true;
    }
    return false;
}

QString readPointSpan(const QStringList& f, CalPoint* point)
{
    point->referenceSpan = std::nan("");
    // Field 13, the 14th, is optional: when it is absent or empty, referenceSpan stays NaN.
    if (f.size() <= 13 || f[13].isEmpty())
        return QString();
    double span = 0;
    // A negative span is refused; 0 is accepted.
    if (!readNumber(f[13], false, &span) || span < 0)
        return QStringLiteral("the reference's span \"%1\" is no number of 0 or more").arg(f[13]);
    point->referenceSpan = span;
    return QString();
}

QString csvField(const QString& text)
{
    // Left unquoted when the text holds no comma, quote, CR or LF.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled: the text 5,"x" becomes "5,""x""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString distributionText(Uncertainty::Distribution distribution)
{
    return distribution == Uncertainty::Distribution::Normal ? QStringLiteral("normal")
                                                             : QStringLiteral("rectangular");
}

QString dofText(double degreesOfFreedom)
{
    if (std::isinf(degreesOfFreedom))
        return QStringLiteral("inf");
    // An infinite count is written as "inf"; finite counts go through runNumber with one decimal.
    return runNumber(degreesOfFreedom, 1);
}

QStringList budgetFileLines(int number, const Uncertainty::Budget& budget)
{
    QStringList lines;
    // A budget that did not compute writes no lines at all, not even the combined line.
    if (!budget.ok)
        return lines;
    // Every line starts with "budget,<number>,", for example "budget,3," for point 3.
    const QString head = QStringLiteral("budget,%1,").arg(number);
    for (const Uncertainty::Component& c : budget.components) {
        // Only the name is CSV-quoted; the unit goes in as it is. The contribution in kelvin is
        // multiplied by 1000 and written as mK with six decimals.
        lines << head + QStringList{csvField(QString::fromStdString(c.name)),
                                    shortest(c.value),
                                    QString::fromStdString(c.unit),
                                    distributionText(c.distribution),
                                    shortest(c.divisor),
                                    shortest(c.sensitivity),
                                    runNumber(c.contributionK * 1000.0, 6),
                                    dofText(c.degreesOfFreedom)}
                            .join(QLatin1Char(','));
    }
    // The point's last line: "combined", the combined uncertainty in mK, the effective degrees of
    // freedom, the coverage factor and the expanded uncertainty in mK.
    lines << head + QStringList{QStringLiteral("combined"), runNumber(budget.combinedK * 1000.0, 6),
                                dofText(budget.effectiveDegreesOfFreedom),
                                shortest(budget.coverageFactor),
                                runNumber(budget.expandedK * 1000.0, 6)}
                        .join(QLatin1Char(','));
    return lines;
}

QString budgetLineProblem(const QString& line)
{
    // A plain split, so a quoted name that holds a comma adds fields; this check looks only at
    // field 1 and the field count.
    const QStringList f = line.split(QLatin1Char(','));
    bool ok = false;
    const int number = f.value(1).toInt(&ok);
    // Needs a whole point number of 0 or more in field 1 and at least 7 fields; for example,
    // "budget,3,x" fails with only 3 fields.
    if (!ok || number < 0 || f.size() < 7)
        return QStringLiteral("the budget line does not read");
    return QString();
}

void RunFile::appendBudget(int number, const Uncertainty::Budget& budget)
{
    for (const QString& line : budgetFileLines(number, budget))
        append(line);
}
