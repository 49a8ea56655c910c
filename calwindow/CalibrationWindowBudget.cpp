// The calibration window's uncertainty: the selected point's budget as a
// table, the fitted curve's U(t) over its validity range with the words on it
// and its conformity, and the results exported as CSV or JSON.
#include "CalibrationWindow.h"

#include "CertificateDialog.h"
#include "Registry.h"

#include "Dialogs.h"
#include "PanelFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace {

// Degrees of freedom rounded down to a whole number (as k is taken for
// them), or infinite.
QString dofText(double dof)
{
    // Rounded down, not to nearest: 9.8 degrees of freedom shows as 9. A value that is not finite
    // shows as the infinity sign.
    return std::isfinite(dof) ? QString::number(std::floor(dof), 'f', 0) : QStringLiteral("∞");
}

// Converts kelvin to millikelvin with fixed decimals. For example, 0.00042 K with the default
// three decimals reads 0.420.
QString mkText(double kelvin, int decimals = 3)
{
    return QString::number(kelvin * 1000.0, 'f', decimals);
}

// Builds a table the user can neither edit nor select in, with one column per header and no row
// numbers. Callers size it with setRowCount and fill it with setRow.
QTableWidget* readOnlyTable(const QString& name, const QStringList& headers, QWidget* parent)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setAccessibleName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->hide();
    // Rows of one line of text: a budget's rows and its sums in view at once.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

// Puts a new item in every column of Row. Where Texts is shorter than the table,
// QStringList::value gives an empty text, so the remaining columns stay blank. Columns after the
// first are right-aligned, and Bold makes the whole row bold.
void setRow(QTableWidget* table, int row, const QStringList& texts, bool bold = false)
{
    for (int column = 0; column < table->columnCount(); ++column) {
        auto* item = new QTableWidgetItem(texts.value(column));
        if (column > 0)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (bold) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        table->setItem(row, column, item);
    }
}

} // namespace

// Builds three tabs: the residual plot, the selected point's budget and the curve's U(t).
// showBudget and showCurve fill the last two from m_results.
QWidget* CalibrationWindow::buildResults(QWidget* parent)
{
    m_resultTabs = new QTabWidget(parent);
    m_resultTabs->setAccessibleName(QStringLiteral("Results"));
    m_plot = new QCustomPlot(m_resultTabs);
    m_plot->setAccessibleName(QStringLiteral("Residuals against temperature"));
    m_plot->setMinimumSize(400, 200);
    m_plot->xAxis->setLabel(QStringLiteral("Reference temperature (°C)"));
    m_plot->yAxis->setLabel(QStringLiteral("Residual (mK)"));
    m_resultTabs->addTab(m_plot, QStringLiteral("Residuals"));

    auto* budget = new QWidget(m_resultTabs);
    auto* budgetLayout = new QVBoxLayout(budget);
    m_budgetTitle = new QLabel(budget);
    m_budgetTitle->setAccessibleName(QStringLiteral("Budget of the point"));
    m_budgetTitle->setWordWrap(true);
    m_budgetTable = readOnlyTable(QStringLiteral("Uncertainty budget"),
                                  {QStringLiteral("Component"), QStringLiteral("Value"),
                                   QStringLiteral("Distribution"), QStringLiteral("Divisor"),
                                   QStringLiteral("Sensitivity"), QStringLiteral("u mK"),
                                   QStringLiteral("dof")},
                                  budget);
    budgetLayout->addWidget(m_budgetTitle);
    budgetLayout->addWidget(m_budgetTable, 1);
    m_resultTabs->addTab(budget, QStringLiteral("Budget of the point"));

    auto* curve = new QWidget(m_resultTabs);
    auto* curveLayout = new QVBoxLayout(curve);
    auto* curveRow = new QHBoxLayout;
    m_curveTable = readOnlyTable(QStringLiteral("Curve uncertainty"),
                                 {QStringLiteral("t °C"), QStringLiteral("U mK")}, curve);
    // A narrow table beside the plot, whose second column stretches into whatever width is left.
    m_curveTable->setMaximumWidth(170);
    m_curveTable->horizontalHeader()->setStretchLastSection(true);
    m_curvePlot = new QCustomPlot(curve);
    m_curvePlot->setAccessibleName(QStringLiteral("Curve uncertainty against temperature"));
    m_curvePlot->setMinimumSize(250, 150);
    m_curvePlot->xAxis->setLabel(QStringLiteral("Temperature (°C)"));
    m_curvePlot->yAxis->setLabel(QStringLiteral("U (k = 2) (mK)"));
    // This is the single graph showCurve later reaches as graph(0), so it must exist before the
    // first showCurve.
    m_curvePlot->addGraph();
    curveRow->addWidget(m_curveTable);
    curveRow->addWidget(m_curvePlot, 1);
    m_curveText = new QLabel(curve);
    m_curveText->setAccessibleName(QStringLiteral("Curve uncertainty and conformity"));
    m_curveText->setWordWrap(true);
    m_curveText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    curveLayout->addLayout(curveRow, 1);
    curveLayout->addWidget(m_curveText);
    m_resultTabs->addTab(curve, QStringLiteral("Curve U(t)"));
    return m_resultTabs;
}

void CalibrationWindow::showBudget()
{
    // The table is cleared first, so each early return below leaves it empty, with only the title
    // saying why.
    const int row = currentPoint();
    m_budgetTable->setRowCount(0);
    if (row < 0 || row >= m_points.size()) {
        m_budgetTitle->setText(QStringLiteral("Choose a point in the table."));
        return;
    }
    const CalPoint& p = m_points[row];
    const int index = resultIndex(row);
    const PointUncertainty* u = index < 0 ? nullptr : &m_results.pointUncertainties[index];
    // Covers two cases: an unrecorded point, or a recorded one that Fit's results no longer hold
    // (no fit yet, or the point changed since).
    if (!p.recorded || !u) {
        m_budgetTitle->setText(
            p.recorded ? QStringLiteral("Point %1 °C: press Fit for its budget.").arg(p.setPoint)
                       : QStringLiteral("Point %1 °C is not recorded.").arg(p.setPoint));
        return;
    }
    if (!u->ok) {
        m_budgetTitle->setText(
            QStringLiteral("Point %1 °C has no budget: %2").arg(p.setPoint).arg(u->error));
        return;
    }
    const Uncertainty::Budget& b = u->budget;
    m_budgetTitle->setText(QStringLiteral("Point %1 °C (reference %2 °C, %3 pairs): U = %4 mK "
                                          "(k = %5)")
                               .arg(p.setPoint)
                               .arg(p.referenceCelsius, 0, 'f', 4)
                               .arg(p.pairs)
                               .arg(mkText(b.expandedK, 2))
                               .arg(b.coverageFactor));
    // One row per component, then four summary rows: combined u, effective degrees of freedom, k
    // and expanded U. For example, 5 components give 9 rows, and r ends at 9.
    m_budgetTable->setRowCount(int(b.components.size()) + 4);
    int r = 0;
    for (const Uncertainty::Component& c : b.components) {
        // Components in kelvin show in mK. Any other unit is shown in ohms, with its sensitivity
        // in K/Ω, which turns it into a contribution in kelvin.
        const bool kelvin = c.unit == "K";
        setRow(m_budgetTable, r++,
               {QString::fromStdString(c.name),
                kelvin ? mkText(c.value, 4) + QStringLiteral(" mK")
                       : QString::number(c.value, 'g', 6) + QStringLiteral(" Ω"),
                c.distribution == Uncertainty::Distribution::Normal ? QStringLiteral("normal")
                                                                    : QStringLiteral("rectangular"),
                QString::number(c.divisor, 'f', 4),
                kelvin ? QString::number(c.sensitivity, 'g', 6)
                       : QString::number(c.sensitivity, 'f', 4) + QStringLiteral(" K/Ω"),
                mkText(c.contributionK), dofText(c.degreesOfFreedom)});
    }
    const QString empty;
    setRow(m_budgetTable, r++,
           {QStringLiteral("Combined standard uncertainty u (k = 1)"), empty, empty, empty, empty,
            mkText(b.combinedK), empty},
           true);
    setRow(m_budgetTable, r++,
           {QStringLiteral("Effective degrees of freedom"), empty, empty, empty, empty, empty,
            dofText(b.effectiveDegreesOfFreedom)},
           true);
    // Only two texts are given, so setRow leaves the other columns of this row blank and k sits in
    // the Value column.
    setRow(m_budgetTable, r++,
           {QStringLiteral("Coverage factor k"), QString::number(b.coverageFactor, 'g', 4)}, true);
    setRow(m_budgetTable, r++,
           {QStringLiteral("Expanded uncertainty U"), empty, empty, empty, empty,
            mkText(b.expandedK), empty},
           true);
}

int CalibrationWindow::resultIndex(int row) const
{
    // Also returns -1 when the results' three lists differ in length, so any index found here is
    // valid in points, pointUncertainties and pointFits alike.
    if (row < 0 || row >= m_points.size() || !m_points[row].recorded || !m_results.fitted ||
        m_results.pointUncertainties.size() != m_results.points.size() ||
        m_results.pointFits.size() != m_results.points.size())
        return -1;
    // The results are of the points as Fit saw them: a point recorded again
    // since has none.
    const CalPoint& p = m_points[row];
    // A result is matched by number and by every field a new recording or an inclusion change
    // alters. A point whose readings, end or inclusion differ from what Fit saw, compared exactly,
    // finds no result.
    for (int i = 0; i < m_results.points.size(); ++i) {
        const CalPoint& q = m_results.points[i];
        if (q.number == p.number && q.recorded && q.probeOhms == p.probeOhms &&
            q.referenceCelsius == p.referenceCelsius && q.ended == p.ended &&
            q.included == p.included)
            return i;
    }
    return -1;
}

void CalibrationWindow::showCurve()
{
    const CurveUncertainty& c = m_results.curve;
    // Table and plot are filled only for a current fit whose curve uncertainty was computed.
    // Otherwise the table gets no rows and the plot is given empty data.
    const bool shown = m_results.fitted && !fitIsStale() && c.ok;
    m_curveTable->setRowCount(shown ? int(c.overRange.size()) : 0);
    QVector<double> t, u;
    for (std::size_t i = 0; shown && i < c.overRange.size(); ++i) {
        const Uncertainty::CurvePoint& p = c.overRange[i];
        setRow(m_curveTable, int(i), {QString::number(p.celsius, 'f', 2), mkText(p.expandedK, 2)});
        t << p.celsius;
        // The plot is in mK, like the table.
        u << p.expandedK * 1000.0;
    }
    m_curvePlot->graph(0)->setData(t, u);
    m_curvePlot->rescaleAxes();
    // Runs the y axis from zero to 20% above the largest U so the curve stays clear of the top;
    // for example, a peak of 5 mK gives 0 to 6 mK. With no data the rescaled axes are kept.
    if (!u.isEmpty())
        m_curvePlot->yAxis->setRange(0, *std::max_element(u.begin(), u.end()) * 1.2);
    m_curvePlot->replot();
    QStringList words;
    // Checks in order: no fit and no fit error, then stale, then no curve uncertainty, naming the
    // fit's own error when the fit failed. Otherwise it shows the curve's words followed by the
    // conformity's.
    if (!m_results.fitted && m_results.fitError.isEmpty())
        words << QStringLiteral("No fit yet: press Fit.");
    else if (fitIsStale())
        words << QStringLiteral("Stale: press Fit again.");
    else if (!c.ok)
        words << QStringLiteral("No curve uncertainty: %1")
                     .arg(m_results.fitted ? c.error : m_results.fitError);
    else
        words << c.words << m_results.conformity.words;
    m_curveText->setText(words.join(QLatin1Char('\n')));
}

void CalibrationWindow::showUseButtons()
{
    // The coefficients button stays enabled except for a current ITS-90 fit. Export and
    // Certificate need a current fit, the same test bExportClick and bCertificateClick make before
    // acting.
    const bool current = m_results.fitted && !fitIsStale();
    const bool its90 = m_results.setup.fitChoice.kind == ProbeFitChoice::Kind::Its90;
    m_bUseCoefficients->setEnabled(!(current && its90));
    m_bUseCoefficients->setToolTip(
        current && its90
            ? QStringLiteral("The probe is fitted by an ITS-90 deviation function: the "
                             "instrument's Callendar-Van Dusen coefficients are not sent from it.")
            : QStringLiteral("The fitted R0, A, B and C into the Coefficients page"));
    m_bExport->setEnabled(current);
    m_bCertificate->setEnabled(current);
    m_bCertificate->setToolTip(current ? QStringLiteral("The calibration certificate of this fit")
                                       : QStringLiteral("Press Fit first"));
}

// The results Fit computed last, to a file the user names: JSON for a name
// ending in ".json", CSV otherwise.
void CalibrationWindow::bExportClick()
{
    if (!m_results.fitted || fitIsStale()) {
        appDialogs().message(QStringLiteral("There are no results to export: press Fit first."));
        return;
    }
    // With no askExportName set, the export is treated as cancelled.
    const QString name = askExportName ? askExportName() : QString();
    if (name.isEmpty())
        return;
    // Only the suffix decides, case-insensitively: "run.JSON" is written as JSON, and any other
    // name, even one without a suffix, as CSV.
    const bool json =
        QFileInfo(name).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    // m_message and the status line change only when guardedAction returns true.
    if (guardedAction([&] {
            WriteFileBytes(name, json ? QJsonDocument(resultsJson(m_results)).toJson()
                                      : resultsCsv(m_results).toUtf8());
        })) {
        m_message = QStringLiteral("Results written to %1.").arg(name);
        showRunState();
    }
}

// Opens the certificate of the fit shown: the dialog writes it, takes its
// number and keeps its details; the status line says where it went.
void CalibrationWindow::bCertificateClick()
{
    if (!m_results.fitted || fitIsStale()) {
        appDialogs().message(QStringLiteral("There is no fit to certify: press Fit first."));
        return;
    }
    guardedAction([&] {
        // Gives the dialog a fresh Registry. The status line changes only when the dialog is
        // accepted.
        Registry registry;
        CertificateDialog dialog(registry, m_results, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_message = QStringLiteral("Certificate %1 written to %2.")
                        .arg(dialog.writtenNumber(), dialog.writtenFile());
        showRunState();
    });
}

// The file dialog "Export results..." asks with: the extension of the filter
// chosen is added to a name without ".csv" or ".json".
QString CalibrationWindow::exportNameFromDialog()
{
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString json = QStringLiteral("JSON (*.json)");
    // Filter starts as CSV so that type is preselected; getSaveFileName writes back the filter the
    // user chose.
    QString filter = csv;
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export results"), QString(),
                                                csv + QStringLiteral(";;") + json, &filter);
    const QString suffix = QFileInfo(name).suffix().toLower();
    // For example, "run5" under the JSON filter becomes "run5.json", and "run5.txt" under CSV
    // becomes "run5.txt.csv". A cancelled dialog's empty name is returned unchanged.
    if (!name.isEmpty() && suffix != QLatin1String("csv") && suffix != QLatin1String("json"))
        name += filter == json ? QStringLiteral(".json") : QStringLiteral(".csv");
    return name;
}
