// The certificate's content: what each section says and in which order, laid
// out by CertificatePages.
#include "CertificateReport.h"

#include "CertificatePages.h"
#include "CertificatePlot.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// With 12 budgets the tables have 5, 5 and 2 point columns.
constexpr int kBudgetColumns = 5; // points a budget table shows side by side
// At most this many sample rows of U(t) are printed, whatever the size of the curve.
constexpr int kCurveRows = 11;    // the most rows of U(t)

QString fixed(double value, int decimals)
{
    // NaN and both infinities print as "-", so a missing result shows a dash instead of "nan".
    return std::isfinite(value) ? CalResults::fixedText(value, decimals) : QStringLiteral("-");
}

QString mk(double kelvin)
{
    // Kelvin to millikelvin with two decimals: 0.01234 K prints as "12.34".
    return fixed(kelvin * 1000.0, 2);
}

QString exponent(double value)
{
    // Scientific notation with seven decimals, so 3.9083e-3 prints as "3.9083000E-03".
    return QString::number(value, 'E', 7);
}

// "2026-12-13 14:05 UTC+01:00"
QString dateTimeText(const QDateTime& t)
{
    if (!t.isValid())
        return QStringLiteral("(not recorded)");
    // The offset is in seconds; its absolute value gives hours and minutes, so -5400 s prints "
    // UTC-01:30" and an offset of 0 prints " UTC" alone.
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    QString zone = QStringLiteral(" UTC");
    if (offset != 0)
        zone += QStringLiteral("%1%2:%3")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + zone;
}

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("(not entered)");
}

QString orNone(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("(not stated)") : text.trimmed();
}

QString degreesOfFreedomText(double nu)
{
    // Infinity is caught before the 1000 test, which it would also pass; NaN prints "-" and other
    // values are cut down to a whole number, so 12.7 prints "12".
    if (std::isinf(nu))
        return QStringLiteral("∞");
    if (nu >= 1000.0)
        return QStringLiteral("> 1000");
    return std::isfinite(nu) ? QString::number(std::floor(nu), 'f', 0) : QStringLiteral("-");
}

bool fittedByIts90(const RunResults& r)
{
    return r.setup.fitChoice.kind == ProbeFitChoice::Kind::Its90;
}

// The coldest and warmest reference temperatures of the points fitted, with
// the triple point of water, where a sub-range's deviation is nil (W = 1).
QPair<double, double> its90Range(const RunResults& r)
{
    // Both ends start at the triple point, so the range always includes it; fitted points at 100
    // °C and 200 °C give the triple point to 200 °C.
    double from = Its90::kWaterTriplePoint;
    double to = Its90::kWaterTriplePoint;
    for (int i = 0; i < r.points.size(); ++i) {
        // QVector::value returns a default-constructed PointFit for an index past pointFits' end.
        if (r.pointFits.value(i).fitted) {
            from = std::min(from, r.points[i].referenceCelsius);
            to = std::max(to, r.points[i].referenceCelsius);
        }
    }
    return {from, to};
}

QString referenceDescription(const RunSetup& s)
{
    if (s.its90) {
        const Its90::Thermometer& t = *s.its90;
        const Its90::SubRangeInfo& info = Its90::info(t.deviation.subRange);
        const double k[] = {t.deviation.a, t.deviation.b, t.deviation.c, t.deviation.d};
        QStringList parts;
        // Only the sub-range's own coefficients are listed, each in exponent form.
        for (int i = 0; i < info.coefficientCount; ++i)
            parts << QStringLiteral("%1 = %2").arg(QString::fromLatin1(info.coefficientNames[i]),
                                                   exponent(k[i]));
        return QStringLiteral("ITS-90 certificate: Rtpw = %1 Ω; sub-range %2 (%3 °C to %4 °C); %5")
            .arg(fixed(t.rtpw, 6), QString::fromLatin1(info.name), fixed(info.lowCelsius, 4),
                 fixed(info.highCelsius, 4), parts.join(QStringLiteral(", ")));
    }
    const Cvd::Coefficients& k = s.reference;
    return QStringLiteral("Callendar-Van Dusen coefficients: R0 = %1 Ω, A = %2 °C^-1, B = %3 "
                          "°C^-2, C = %4 °C^-4")
        .arg(fixed(k.r0, 6), exponent(k.a), exponent(k.b), exponent(k.c));
}

void addHeadAndItem(CertificatePages& pages, const RunResults& r, const CertificateIssue& issue)
{
    const CertificateDetails& d = issue.details;
    const auto measured = measuredBetween(r.points);
    pages.title(QStringLiteral("Calibration certificate"));
    // The address goes on its own line under the name, and only when one is given.
    QString laboratory = d.laboratoryName.trimmed();
    if (!d.laboratoryAddress.trimmed().isEmpty())
        laboratory += QLatin1Char('\n') + d.laboratoryAddress.trimmed();
    pages.fields({
        {QStringLiteral("Certificate number"), issue.number},
        {QStringLiteral("Date of issue"), dateTimeText(issue.issued)},
        {QStringLiteral("Laboratory"), laboratory},
        {QStringLiteral("Customer"), d.customer.trimmed()},
    });
    pages.heading(QStringLiteral("Item calibrated"));
    pages.fields({
        {QStringLiteral("Description"), d.itemDescription.trimmed()},
        {QStringLiteral("Serial number"), d.itemSerial.trimmed()},
        {QStringLiteral("Measured"),
         QStringLiteral("from %1 to %2 (first and last point recorded)")
             .arg(dateTimeText(measured.first), dateTimeText(measured.second))},
    });
    const RunSetup& s = r.setup;
    pages.heading(QStringLiteral("Reference thermometer"));
    pages.fields({
        {QStringLiteral("Name"), orNone(s.referenceName)},
        {QStringLiteral("Serial number"), orNone(s.referenceSerial)},
        {QStringLiteral("Its certificate"),
         QStringLiteral("%1, calibrated on %2, next calibration due on %3")
             .arg(d.referenceCertificate.trimmed(), dateText(d.referenceCalibrated),
                  dateText(d.referenceDue))},
        {QStringLiteral("Described by"), referenceDescription(s)},
    });
    QStringList instrument;
    // Parts left empty are dropped, an empty model included; the channel part is always added.
    for (const QString& part :
         {s.model,
          s.instrumentSerial.isEmpty() ? QString() : QStringLiteral("serial ") + s.instrumentSerial,
          s.firmware.isEmpty() ? QString() : QStringLiteral("firmware ") + s.firmware,
          s.resolution.isEmpty() ? QString() : QStringLiteral("resolution ") + s.resolution}) {
        if (!part.isEmpty())
            instrument << part;
    }
    instrument << QStringLiteral("reference on channel %1, item on channel %2")
                      .arg(s.referenceChannel)
                      .arg(s.probeChannel());
    pages.heading(QStringLiteral("Method and conditions"));
    QVector<QPair<QString, QString>> method{
        {QStringLiteral("Method"), d.method.trimmed()},
        {QStringLiteral("Instrument"), instrument.join(QStringLiteral(", "))},
        {QStringLiteral("Each point"),
         QStringLiteral("the mean of the reading pairs (reference and item) recorded once the "
                        "bath was stable: over %1 s both channels' standard deviation under %2 "
                        "mK and drift under %3 mK")
             .arg(fixed(s.windowSeconds, 0), fixed(s.sdLimitMk, 1), fixed(s.driftLimitMk, 1))},
        {QStringLiteral("Immersion depth"), d.immersionMm.trimmed() + QStringLiteral(" mm")},
    };
    // The sensing current row appears only when a current was entered.
    if (!d.sensingCurrentMa.trimmed().isEmpty())
        method.append({QStringLiteral("Sensing current"),
                       d.sensingCurrentMa.trimmed() + QStringLiteral(" mA")});
    method.append({QStringLiteral("Ambient temperature"), orNone(d.ambientTemperature)});
    method.append({QStringLiteral("Ambient humidity"), orNone(d.ambientHumidity)});
    pages.fields(method);
}

void addPoints(CertificatePages& pages, const RunResults& r)
{
    pages.heading(QStringLiteral("Results"));
    pages.paragraph(
        QStringLiteral(
            "Reference: the reference thermometer's temperature (ITS-90). Item: its mean "
            "resistance. "
            "Residual: the fitted curve's temperature at the item's resistance minus the reference "
            "temperature. U: the point's expanded uncertainty (k = 2, about 95 %)."),
        false, true);
    QVector<QStringList> rows;
    int planned = 0;
    // Points not recorded are left out of the table and only counted, so the numbers in the first
    // column can have gaps.
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        if (!p.recorded) {
            ++planned;
            continue;
        }
        const CalResults::PointFit f = r.pointFits.value(i);
        const PointUncertainty u = r.pointUncertainties.value(i);
        QStringList notes{dateTimeText(p.started)};
        if (!p.flags.isEmpty())
            notes << QStringLiteral("marked: ") + p.flags.join(QStringLiteral(", "));
        if (!f.fitted)
            notes << (f.leftOut.isEmpty() ? QStringLiteral("not fitted")
                                          : QStringLiteral("not fitted: ") + f.leftOut);
        rows << QStringList{QString::number(p.number),
                            fixed(p.setPoint, 2),
                            fixed(p.referenceCelsius, 4),
                            fixed(p.probeOhms, 5),
                            std::isnan(f.residualMk) ? QStringLiteral("-") : fixed(f.residualMk, 2),
                            u.ok ? mk(u.budget.expandedK) : QStringLiteral("-"),
                            notes.join(QStringLiteral("; "))};
    }
    // The column widths add up to 1.
    pages.table({{QStringLiteral("No."), 0.06, true},
                 {QStringLiteral("Set point °C"), 0.11, true},
                 {QStringLiteral("Reference °C"), 0.14, true},
                 {QStringLiteral("Item Ω"), 0.14, true},
                 {QStringLiteral("Residual mK"), 0.12, true},
                 {QStringLiteral("U (k = 2) mK"), 0.12, true},
                 {QStringLiteral("Recorded; notes"), 0.31, false}},
                rows);
    if (planned > 0)
        pages.paragraph(QStringLiteral("%1 planned point(s) were not recorded and are not shown.")
                            .arg(planned));
}

void addFit(CertificatePages& pages, const RunResults& r)
{
    pages.heading(QStringLiteral("Fitted coefficients"));
    if (!r.fitted) {
        pages.paragraph(QStringLiteral("No fit: %1").arg(r.fitError));
        return;
    }
    QVector<QStringList> rows;
    QString equation;
    QString rangeWords = QStringLiteral("the coldest to the warmest point fitted");
    int pointsUsed = 0;
    int dof = 0;
    double from = 0.0;
    double to = 0.0;
    if (fittedByIts90(r)) {
        const Its90::Fit& f = r.its90Fit;
        const Its90::SubRangeInfo& info = Its90::info(f.deviation.subRange);
        rows << QStringList{QStringLiteral("Rtpw"), fixed(r.probeRtpw, 6), QStringLiteral("Ω"),
                            r.probeRtpwSource};
        const double k[] = {f.deviation.a, f.deviation.b, f.deviation.c, f.deviation.d};
        for (int i = 0; i < info.coefficientCount; ++i)
            rows << QStringList{QString::fromLatin1(info.coefficientNames[i]), exponent(k[i]),
                                QStringLiteral("1"), QStringLiteral("fitted")};
        equation = QStringLiteral("ITS-90 deviation function of the sub-range %1: W = R(t90) / "
                                  "Rtpw, W - Wr(t90) as the sub-range defines it")
                       .arg(QString::fromLatin1(info.name));
        pointsUsed = f.pointsUsed;
        dof = f.degreesOfFreedom;
        const auto range = its90Range(r);
        from = range.first;
        to = range.second;
        rangeWords = QStringLiteral("the triple point of water (W = 1) and the points fitted, "
                                    "coldest to warmest");
    } else {
        const Cvd::Fit& f = r.cvdFit;
        const Cvd::Coefficients& k = f.coefficients;
        auto how = [](bool fitted) {
            return fitted ? QStringLiteral("fitted") : QStringLiteral("nominal, not fitted");
        };
        rows << QStringList{QStringLiteral("R0"), fixed(k.r0, 6), QStringLiteral("Ω"),
                            QStringLiteral("fitted")}
             << QStringList{QStringLiteral("A"), exponent(k.a), QStringLiteral("°C^-1"),
                            how(f.fittedA)}
             << QStringList{QStringLiteral("B"), exponent(k.b), QStringLiteral("°C^-2"),
                            how(f.fittedB)}
             << QStringList{QStringLiteral("C"), exponent(k.c), QStringLiteral("°C^-4"),
                            how(f.fittedC)};
        equation = QStringLiteral("Callendar-Van Dusen: R(t) = R0 (1 + A t + B t² + C (t - 100 "
                                  "°C) t³), the C term below 0 °C only");
        for (bool used : f.used)
            pointsUsed += used ? 1 : 0;
        dof = f.degreesOfFreedom;
        from = f.coldest;
        to = f.warmest;
    }
    pages.table({{QStringLiteral("Coefficient"), 0.18, false},
                 {QStringLiteral("Value"), 0.27, true},
                 {QStringLiteral("Unit"), 0.12, false},
                 {QStringLiteral(""), 0.43, false}},
                rows);
    QString residual = QStringLiteral("none: with no degree of freedom the residuals are nil by "
                                      "construction and cannot show the fit's quality");
    if (dof > 0 && std::isfinite(r.curve.residualSdK))
        residual = mk(r.curve.residualSdK) + QStringLiteral(" mK");
    pages.fields({
        {QStringLiteral("Curve"), equation},
        {QStringLiteral("Validity range"),
         QStringLiteral("%1 °C to %2 °C, %3; outside it the curve is an extrapolation")
             .arg(fixed(from, 2), fixed(to, 2), rangeWords)},
        {QStringLiteral("Points fitted"), QString::number(pointsUsed)},
        {QStringLiteral("Degrees of freedom"),
         QStringLiteral("%1 (points fitted minus coefficients fitted)").arg(dof)},
        {QStringLiteral("Residual standard error"), residual},
    });
}

// The table shows up to kCurveRows evenly spaced samples of the curve, and the plot below it shows
// every recorded point with a residual together with the whole curve.
void addCurve(CertificatePages& pages, const RunResults& r)
{
    const CurveUncertainty& c = r.curve;
    pages.heading(QStringLiteral("Uncertainty of the fitted curve U(t)"));
    if (!c.ok) {
        pages.paragraph(QStringLiteral("No uncertainty of the curve: %1").arg(c.error));
    } else {
        // What the numbers are, as the results say it.
        const QStringList words =
            c.words.isEmpty() ? QStringList{QStringLiteral("U(t), k = 2, over the validity range "
                                                           "%1 °C to %2 °C; the largest is %3 mK.")
                                                .arg(fixed(c.fromCelsius, 2), fixed(c.toCelsius, 2),
                                                     mk(c.largestUK))}
                              : c.words;
        for (const QString& line : words)
            pages.paragraph(line, false, true);
        QVector<QStringList> rows;
        const int n = static_cast<int>(c.overRange.size());
        const int shown = std::min(n, kCurveRows);
        // Starting from NaN makes the first comparison "-" against a number's text, so the first
        // row is always kept.
        double previous = NAN;
        for (int i = 0; i < shown; ++i) {
            // Evenly spaced indices from the first to the last curve point: n = 101 gives 0, 10,
            // ..., 100, and n = 5 gives every point. shown == 1 avoids a division by zero.
            const int at =
                shown == 1 ? 0 : static_cast<int>(std::lround(i * (n - 1.0) / (shown - 1)));
            const Uncertainty::CurvePoint& p = c.overRange[at];
            // A range of one temperature gives it once.
            if (fixed(p.celsius, 2) == fixed(previous, 2))
                continue;
            previous = p.celsius;
            rows << QStringList{fixed(p.celsius, 2), mk(p.standardK), fixed(p.coverageFactor, 2),
                                mk(p.expandedK)};
        }
        pages.table({{QStringLiteral("t °C"), 0.15, true},
                     {QStringLiteral("u(t) mK"), 0.15, true},
                     {QStringLiteral("k"), 0.1, true},
                     {QStringLiteral("U(t) mK"), 0.15, true}},
                    rows);
    }
    CertificatePlot plot;
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        const CalResults::PointFit f = r.pointFits.value(i);
        if (!p.recorded || std::isnan(f.residualMk))
            continue;
        const PointUncertainty u = r.pointUncertainties.value(i);
        // A point without a budget gets -1 for its U in millikelvin; its fitted flag is passed
        // along.
        plot.points.append({p.referenceCelsius, f.residualMk,
                            u.ok ? u.budget.expandedK * 1000.0 : -1.0, f.fitted});
    }
    // The plot takes every point of the curve, not just the sampled rows.
    for (const Uncertainty::CurvePoint& p : c.overRange)
        plot.curve.append({p.celsius, p.expandedK * 1000.0});
    pages.paragraph(QStringLiteral("The points' residuals with their U, and U(t) of the curve:"),
                    true, true);
    // The plot is added whether or not the curve's uncertainty could be computed; the lambda holds
    // its own copy of plot, and pages is used by reference.
    pages.add(CertificatePlot::height(pages),
              [plot, &pages](QPainter& p, double top) { plot.draw(p, pages, top); });
}

void addConformity(CertificatePages& pages, const RunResults& r)
{
    const Conformity& c = r.conformity;
    pages.heading(QStringLiteral("Conformity"));
    QString text;
    // Three cases: a class is stated (the class text), no class and no words ("No conformity"
    // text), or no class but words (the words alone). The words are added in any case where there
    // are some.
    if (!c.toleranceClass.isEmpty())
        text = QStringLiteral("The item conforms to tolerance class %1 of IEC 60751 from %2 °C to "
                              "%3 °C: over that range the fitted curve's deviation from the "
                              "nominal curve (R0 = %4 Ω) plus U(t) lies within the class's "
                              "tolerance.")
                   .arg(c.toleranceClass, fixed(c.fromCelsius, 2), fixed(c.toCelsius, 2),
                        fixed(c.nominalR0, 2));
    else if (c.words.trimmed().isEmpty())
        text = QStringLiteral("No conformity to a tolerance class of IEC 60751 is stated.");
    if (!text.isEmpty())
        pages.paragraph(text);
    if (!c.words.trimmed().isEmpty())
        pages.paragraph(c.words.trimmed());
}

void addBudgets(CertificatePages& pages, const RunResults& r)
{
    pages.heading(QStringLiteral("Uncertainty budgets"));
    pages.paragraph(
        QStringLiteral(
            "Each component's standard uncertainty contribution (k = 1) in mK at each point; the "
            "combined standard uncertainty u is their root sum of squares, the effective degrees "
            "of "
            "freedom from Welch-Satterthwaite, U = k u."),
        false, true);
    // Only recorded points with a budget get a column; the other recorded points are listed after
    // the tables with their error.
    QVector<int> columns;
    QStringList without;
    for (int i = 0; i < r.points.size(); ++i) {
        if (!r.points[i].recorded)
            continue;
        const PointUncertainty u = r.pointUncertainties.value(i);
        if (u.ok)
            columns << i;
        else
            without << QStringLiteral("Point %1: no budget (%2)")
                           .arg(r.points[i].number)
                           .arg(u.error.isEmpty() ? QStringLiteral("not computed") : u.error);
    }
    for (int first = 0; first < columns.size(); first += kBudgetColumns) {
        const QVector<int> group = columns.mid(first, kBudgetColumns);
        // Components are collected in the order first seen across the group's budgets.
        QStringList names; // every component of the group, in the budgets' order
        for (int i : group) {
            for (const Uncertainty::Component& c : r.pointUncertainties[i].budget.components) {
                const QString name = QString::fromStdString(c.name);
                if (!names.contains(name))
                    names << name;
            }
        }
        // Each point column takes 0.65 / 5 = 0.13 of the width and the component column the rest:
        // 0.35 for a full group, 0.74 for a group of two.
        const double share = 0.65 / kBudgetColumns;
        QVector<CertificatePages::Column> cols{
            {QStringLiteral("Component"), 1.0 - share * group.size(), false}};
        for (int i : group)
            cols.append({QStringLiteral("Point %1\n%2 °C")
                             .arg(r.points[i].number)
                             .arg(fixed(r.points[i].setPoint, 2)),
                         share, true});
        QVector<QStringList> rows;
        for (const QString& name : names) {
            QStringList row{name};
            for (int i : group) {
                // A point without the component shows "-"; if a budget names a component twice,
                // its last value is the one shown.
                QString cell = QStringLiteral("-");
                for (const Uncertainty::Component& c : r.pointUncertainties[i].budget.components) {
                    if (QString::fromStdString(c.name) == name)
                        cell = fixed(c.contributionK * 1000.0, 3);
                }
                row << cell;
            }
            rows << row;
        }
        // bold is the index of the first summary row; the rows of u and of U (bold and bold + 3)
        // are passed as the third argument.
        const int bold = rows.size();
        QStringList u{QStringLiteral("Combined standard uncertainty u")};
        QStringList nu{QStringLiteral("Effective degrees of freedom")};
        QStringList k{QStringLiteral("Coverage factor k")};
        QStringList expanded{QStringLiteral("Expanded uncertainty U")};
        for (int i : group) {
            const Uncertainty::Budget& b = r.pointUncertainties[i].budget;
            u << fixed(b.combinedK * 1000.0, 3);
            nu << degreesOfFreedomText(b.effectiveDegreesOfFreedom);
            k << fixed(b.coverageFactor, 2);
            expanded << fixed(b.expandedK * 1000.0, 3);
        }
        rows << u << nu << k << expanded;
        pages.table(cols, rows, {bold, bold + 3});
    }
    for (const QString& line : without)
        pages.paragraph(line);
}

void addStatements(CertificatePages& pages, const RunResults& r, const CertificateIssue& issue)
{
    Q_UNUSED(r);
    const CertificateDetails& d = issue.details;
    pages.heading(QStringLiteral("Uncertainty statement"));
    pages.paragraph(QStringLiteral(
        "The expanded uncertainties are the combined standard uncertainties multiplied by the "
        "coverage factor k stated, k = 2 unless the budget shows otherwise, which for a normal "
        "distribution corresponds to a coverage probability of about 95 %. They were evaluated "
        "following the Guide to the Expression of Uncertainty in Measurement (GUM)."));
    pages.heading(QStringLiteral("Traceability"));
    pages.paragraph(d.traceabilityText().trimmed());

    pages.heading(QStringLiteral("Signatures"));
    const QFont label = pages.font(9, true);
    const QFont text = pages.font(9);
    const QFont small = pages.font(7.5);
    const double h = pages.pt(78);
    const QString who[2] = {d.operatorName.trimmed(), d.approverName.trimmed()};
    // Two signature columns, each half the width less 24 pt: the role and the name at the top, a
    // rule 56 pt down, and "Signature" and "Date" under it, split 60 to 40. Fonts and names are
    // captured by value, pages by reference.
    pages.add(h, [=, &pages](QPainter& p, double top) {
        const double column = pages.width() / 2;
        const QString roles[2] = {QStringLiteral("Measured by (operator)"),
                                  QStringLiteral("Approved by")};
        QPen pen(Qt::black);
        pen.setWidthF(pages.pt(0.5));
        for (int i = 0; i < 2; ++i) {
            const double x = i * column;
            const double w = column - pages.pt(24);
            p.setFont(label);
            p.setPen(QPen(Qt::black));
            p.drawText(QRectF(x, top + pages.pt(4), w, pages.pt(14)), Qt::AlignLeft, roles[i]);
            p.setFont(text);
            p.drawText(QRectF(x, top + pages.pt(18), w, pages.pt(14)), Qt::AlignLeft, who[i]);
            p.setPen(pen);
            p.drawLine(QPointF(x, top + pages.pt(56)), QPointF(x + w, top + pages.pt(56)));
            p.setFont(small);
            p.setPen(QPen(Qt::black));
            p.drawText(QRectF(x, top + pages.pt(58), w * 0.6, pages.pt(12)), Qt::AlignLeft,
                       QStringLiteral("Signature"));
            p.drawText(QRectF(x + w * 0.6, top + pages.pt(58), w * 0.4, pages.pt(12)),
                       Qt::AlignLeft, QStringLiteral("Date"));
        }
    });
    pages.space(6);
    pages.paragraph(QStringLiteral("This certificate may only be reproduced in full. End of "
                                   "certificate %1.")
                        .arg(issue.number));
}

} // namespace

int drawCertificate(QPagedPaintDevice& device, const RunResults& results,
                    const CertificateIssue& issue)
{
    CertificatePages pages(device);
    const QFont small = pages.font(7.5);
    // The header and footer take one line of the small font on this device, and setBody reserves
    // that line and a gap of 10 pt at the top and at the bottom.
    const QFontMetricsF metrics(small, &device);
    const double line = metrics.height();
    const double gap = pages.pt(10);
    pages.setBody(line + gap, device.height() - line - gap);

    // The sections are added in the order they are printed; layout() then runs before draw, so
    // every page's footer can give the page count.
    addHeadAndItem(pages, results, issue);
    addPoints(pages, results);
    addFit(pages, results);
    addCurve(pages, results);
    addConformity(pages, results);
    addBudgets(pages, results);
    addStatements(pages, results, issue);

    const int count = pages.layout();
    const QString laboratory = issue.details.laboratoryName.trimmed();
    pages.draw([&](QPainter& p, int page, int pageCount) {
        const double w = pages.width();
        const double bottom = device.height();
        p.setFont(small);
        p.setPen(QPen(Qt::black));
        // The laboratory is on the left of the header and the certificate number on the right.
        p.drawText(QRectF(0, 0, w * 0.6, line), Qt::AlignLeft, laboratory);
        p.drawText(QRectF(w * 0.4, 0, w * 0.6, line), Qt::AlignRight,
                   QStringLiteral("Calibration certificate %1").arg(issue.number));
        p.drawText(
            QRectF(0, bottom - line, w * 0.7, line), Qt::AlignLeft,
            QStringLiteral("Certificate %1, issued %2")
                .arg(issue.number, issue.issued.date().toString(QStringLiteral("yyyy-MM-dd"))));
        p.drawText(QRectF(w * 0.5, bottom - line, w * 0.5, line), Qt::AlignRight,
                   QStringLiteral("Page %1 of %2").arg(page).arg(pageCount));
        QPen pen(Qt::black);
        pen.setWidthF(pages.pt(0.5));
        p.setPen(pen);
        // A rule 3 pt below the header line and another 3 pt above the footer line.
        p.drawLine(QPointF(0, line + pages.pt(3)), QPointF(w, line + pages.pt(3)));
        p.drawLine(QPointF(0, bottom - line - pages.pt(3)),
                   QPointF(w, bottom - line - pages.pt(3)));
        p.setPen(QPen(Qt::black));
    });
    return count;
}
