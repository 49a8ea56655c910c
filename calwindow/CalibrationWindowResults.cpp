// The calibration window's points table, its fit and what the results
// become: the pages' tables, the coefficients and the printed report.
#include "CalibrationResults.h"
#include "CalibrationWindow.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <qcustomplot.h>

#include <cmath>

namespace {

// The residuals of Points (Fits one per point) on Plot: the fitted points as
// discs, the others as rings.
void plotResiduals(QCustomPlot* plot, const QVector<CalPoint>& points,
                   const QVector<CalResults::PointFit>& fits)
{
    // Keeps exactly two reusable graphs: graph 0 holds fitted points as discs, graph 1 holds
    // unfitted points as rings. Later calls reuse them.
    while (plot->graphCount() < 2) {
        QCPGraph* g = plot->addGraph();
        g->setLineStyle(QCPGraph::lsNone);
    }
    plot->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 7));
    plot->graph(1)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 9));
    plot->graph(0)->setName(QStringLiteral("fitted"));
    plot->graph(1)->setName(QStringLiteral("not fitted"));
    // Cleared on every call, so passing empty vectors simply empties the plot.
    plot->graph(0)->data()->clear();
    plot->graph(1)->data()->clear();
    // The y range is symmetric: at least ±1 mK, else 1.3 times the largest fitted residual. Fitted
    // residuals of 2.0 and -3.0 give ±3.9. Unfitted points never widen the range and may fall
    // outside it.
    double largest = 1.0;
    // Points and fits are paired by index up to the shorter vector; a NaN residual plots nothing.
    for (int i = 0; i < points.size() && i < fits.size(); ++i) {
        if (std::isnan(fits[i].residualMk))
            continue;
        plot->graph(fits[i].fitted ? 0 : 1)
            ->addData(points[i].referenceCelsius, fits[i].residualMk);
        if (fits[i].fitted)
            largest = std::max(largest, std::fabs(fits[i].residualMk) * 1.3);
    }
    // rescaleAxes fits x to the data; y is then overridden, and x is widened by a factor of 1.2
    // about its centre so the edge points stay clear of the frame.
    plot->rescaleAxes();
    plot->yAxis->setRange(-largest, largest);
    plot->xAxis->scaleRange(1.2);
    plot->replot();
}

} // namespace

// Points

void CalibrationWindow::showPoints()
{
    // Rebuilding the rows emits none of the table's signals, so edits made here are not taken for
    // user edits.
    const QSignalBlocker blocker(m_table);
    // The current row is remembered and restored after the rows are replaced.
    const int current = m_table->currentRow();
    m_table->setRowCount(m_points.size());
    // Computed once: every row's residual and U depend on the same answer.
    const bool stale = fitIsStale();
    for (int row = 0; row < m_points.size(); ++row) {
        const CalPoint& p = m_points[row];
        // An unplanned row gets only its set point; texts.value gives empty text for the columns
        // past the end of the list.
        QStringList texts{QString::number(p.setPoint, 'f', 3)};
        if (p.recorded) {
            // The residual and U of the last fit while it describes the point.
            const int index = stale ? -1 : resultIndex(row);
            const PointUncertainty* u = index < 0 ? nullptr : &m_results.pointUncertainties[index];
            // The order must match the column constants. The standard deviations and U are shown
            // times 1000, and an empty entry stands in the column before the flags.
            texts << QString::number(p.referenceCelsius, 'f', 4)
                  << QString::number(p.referenceSd * 1000, 'f', 2)
                  << QString::number(p.probeOhms, 'f', 5)
                  << QString::number(p.probeSd * 1000, 'f', 3) << QString::number(p.pairs)
                  << (index < 0 ? QString() : CalResults::residualText(m_results.pointFits[index]))
                  << (u && u->ok ? QString::number(u->budget.expandedK * 1000, 'f', 2) : QString())
                  << QString() << p.flags.join(QStringLiteral(", "));
        }
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(texts.value(column));
            // A recorded point keeps its set point: record again elsewhere.
            if (column != ColSetPoint || p.recorded)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // Only recorded points get the include tick box; the tooltip says whether marking
            // flags make ticking matter.
            if (column == ColInclude && p.recorded) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(p.included ? Qt::Checked : Qt::Unchecked);
                item->setToolTip(p.flags.isEmpty()
                                     ? QStringLiteral("The fit uses this point.")
                                     : QStringLiteral("Marked: the fit uses it only when ticked."));
            }
            m_table->setItem(row, column, item);
        }
    }
    // If the remembered row is gone, the first row is selected; an empty table selects nothing.
    if (current >= 0 && current < m_points.size())
        m_table->setCurrentCell(current, 0);
    else if (!m_points.isEmpty())
        m_table->setCurrentCell(0, 0);
    showBudget();
}

// Include ticks go to setIncluded. Set-point edits count only on unrecorded rows with a readable
// number, and are written to the run file before the row changes. showPoints always redraws, so
// "abc" reverts to the old value.
void CalibrationWindow::pointEdited(int row, int column)
{
    if (row < 0 || row >= m_points.size())
        return;
    if (column == ColInclude) {
        setIncluded(row, m_table->item(row, column)->checkState() == Qt::Checked);
        return;
    }
    if (column != ColSetPoint)
        return;
    double value = 0;
    if (parseNumber(m_table->item(row, column)->text(), &value) && !m_points[row].recorded) {
        CalPoint changed = m_points[row];
        changed.setPoint = value;
        if (toRunFile([&] { m_runFile.appendPlan(changed); }))
            m_points[row] = changed;
    }
    showPoints();
}

// Does nothing for a row out of range, an unrecorded point, or an unchanged state.
void CalibrationWindow::setIncluded(int row, bool included)
{
    if (row < 0 || row >= m_points.size() || !m_points[row].recorded ||
        m_points[row].included == included)
        return;
    const int number = m_points[row].number;
    // Older run files hold no plan: their inclusions are not kept.
    if (!m_setup.recorded && m_runFile.isOpen()) {
        m_points[row].included = included;
        m_message = QStringLiteral("The run file is of an older kind: it does not keep which "
                                   "points the fit includes.");
        showRunState();
    } else if (toRunFile([&] { m_runFile.appendInclude(number, included, appClock().now()); })) {
        m_points[row].included = included;
    }
    // showFit follows because an inclusion can change the fit's input and so make the fit stale.
    showPoints();
    showFit();
}

int CalibrationWindow::currentPoint() const
{
    return m_table->currentRow();
}

void CalibrationWindow::selectPoint(int row)
{
    if (row >= 0 && row < m_points.size())
        m_table->setCurrentCell(row, 0);
}

// The first point is planned at 0 °C, and each new one 50 above the last: a last point at 100
// gives 150. The number counter advances only after the run file has taken the point.
void CalibrationWindow::bAddPointClick()
{
    CalPoint point;
    point.setPoint = m_points.isEmpty() ? 0.0 : m_points.last().setPoint + 50.0;
    point.number = m_lastNumber + 1;
    if (!toRunFile([&] { m_runFile.appendPlan(point); }))
        return;
    nextNumber();
    m_points.append(point);
    showPoints();
    selectPoint(m_points.size() - 1);
}

void CalibrationWindow::bRemovePointClick()
{
    const int row = currentPoint();
    // A point cannot be removed while it is being recorded or while a plan run holds the point
    // list.
    if (row < 0 || row >= m_points.size() || (m_recorder->recording() && row == recordRow()) ||
        m_planRun)
        return;
    if (m_points[row].recorded &&
        !appDialogs().confirm(QStringLiteral("Remove the point recorded at %1 °C? The run file "
                                             "keeps its recording.")
                                  .arg(m_points[row].setPoint)))
        return;
    const int number = m_points[row].number;
    // Only a removal line is appended, so the file still holds the recording, as the question
    // says.
    if (!toRunFile([&] { m_runFile.appendRemoved(number); }))
        return;
    m_points.remove(row);
    // The point recorded last keeps its place in the guidance.
    if (m_finishedRow == row)
        m_finishedRow = -1;
    else if (m_finishedRow > row)
        --m_finishedRow;
    showPoints();
    showFit();
}

// Fit and results

bool CalibrationWindow::fitIsStale() const
{
    // Exact comparison with the points the last Fit used; no points now and none then counts as
    // fresh.
    const std::vector<Cvd::Point> now = CalResults::fitPoints(m_points);
    if (now.size() != m_fitInput.size())
        return true;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].celsius != m_fitInput[i].celsius || now[i].ohms != m_fitInput[i].ohms)
            return true;
    }
    return false;
}

// The run's results as computeResults() makes them (as morvane-cli calibrate
// does): the set-up of the run open (its file's budget inputs and fit choice),
// else the fields'.
void CalibrationWindow::bFitClick()
{
    // A recorded set-up or an open run file is used as it stands. Only with neither are the fields
    // read, and a failing read ends the click without a fit.
    RunSetup setup = m_setup;
    if (!m_setup.recorded && !m_runFile.isOpen() && !setupFromFields(&setup))
        return;
    // Kept so fitIsStale can tell later whether these results still match the points.
    m_fitInput = CalResults::fitPoints(m_points);
    m_results = computeResults(setup, m_points);
    showFit();
    // showFit comes first, so showPoints can already fill in the residuals and U of the new
    // results.
    showPoints();
}

void CalibrationWindow::showFit()
{
    showCurve();
    showUseButtons();
    // No fit and no error means Fit was never pressed since the results were last reset.
    if (!m_results.fitted && m_results.fitError.isEmpty()) {
        m_fitText->setText(QStringLiteral("No fit yet: press Fit."));
        plotResiduals(m_plot, {}, {});
        return;
    }
    if (!m_results.fitted) {
        m_fitText->setText(QStringLiteral("No fit: %1").arg(m_results.fitError));
        plotResiduals(m_plot, {}, {});
        return;
    }
    if (fitIsStale()) {
        m_fitText->setText(QStringLiteral("Stale: the points recorded or included have changed "
                                          "since this fit. Press Fit again.\n\n") +
                           m_results.fitLines.mid(0, 6).join(QLatin1Char('\n')));
        plotResiduals(m_plot, {}, {}); // the callers show the points
        return;
    }
    m_fitText->setText(m_results.fitLines.join(QLatin1Char('\n')));
    plotResiduals(m_plot, m_results.points, m_results.pointFits);
}

void CalibrationWindow::bUseCoefficientsClick()
{
    // Only a CVD fit yields coefficients. For other fit kinds, the button's tooltip explains why.
    if (m_results.fitted && m_results.setup.fitChoice.kind != ProbeFitChoice::Kind::Cvd) {
        appDialogs().message(m_bUseCoefficients->toolTip());
        return;
    }
    if (!m_results.fitted || !m_results.cvdFit.ok) {
        appDialogs().message(QStringLiteral("There is no fit to use: press Fit first."));
        return;
    }
    // The receiver is the Coefficients page, as the message says; nothing is sent to the
    // instrument here.
    emit coefficientsReady(CalResults::coefficientTexts(m_results.cvdFit.coefficients));
    m_message = QStringLiteral("The fitted coefficients are in the Coefficients page: Send "
                               "there puts them into the instrument.");
    showRunState();
}

void CalibrationWindow::bUseProbeTableClick()
{
    const CalResults::TableRows table = CalResults::probeTable(m_points);
    if (table.rows.isEmpty()) {
        appDialogs().message(QStringLiteral("No point is recorded yet."));
        return;
    }
    emit probeTableReady(table.rows);
    // leftOut counts the recorded points beyond the table's ten rows.
    if (table.leftOut > 0)
        appDialogs().information(QStringLiteral("The table holds ten rows: the %1 warmest recorded "
                                                "point(s) are left out.")
                                     .arg(table.leftOut));
}

void CalibrationWindow::bUseCorrectionTableClick()
{
    if (CalResults::probeTable(m_points).rows.isEmpty()) {
        appDialogs().message(QStringLiteral("No point is recorded yet."));
        return;
    }
    // The instrument converts the probe's ohms with its own coefficients when
    // its coefficient mode covers the probe's channel.
    const QChar channel = m_refChannel->currentIndex() == 0 ? QLatin1Char('B') : QLatin1Char('A');
    // The button is disabled during the instrument read so a second click cannot start another.
    m_bUseCorrection->setEnabled(false);
    const InstrumentCurve::Result curve = m_curve.read(channel);
    m_bUseCorrection->setEnabled(true);
    if (!curve.ok) {
        appDialogs().error(curve.error);
        return;
    }
    const CalResults::TableRows table = CalResults::correctionTable(m_points, curve.curve);
    emit correctionTableReady(table.rows);
    // stored chooses between the instrument's own coefficients, whose four texts are shown, and
    // the nominal curve.
    m_message =
        curve.stored
            ? QStringLiteral("The correction table is against the instrument's coefficients "
                             "for channel %1 (A %2, B %3, C %4, Rt0 %5).")
                  .arg(QString(channel), curve.texts.value(0), curve.texts.value(1),
                       curve.texts.value(2), curve.texts.value(3))
            : QStringLiteral("The correction table is against the nominal curve: the "
                             "instrument's coefficient mode does not cover channel %1.")
                  .arg(QString(channel));
    showRunState();
    if (table.leftOut > 0)
        appDialogs().information(QStringLiteral("The table holds ten rows: the %1 warmest recorded "
                                                "point(s) are left out.")
                                     .arg(table.leftOut));
}

// The report is made from the run's record: its set-up as the run used it,
// its points and the fit of them, never from fields edited since.
void CalibrationWindow::bPrintClick()
{
    CalResults::ReportHeader header;
    // Fixed C-locale format, so the report date does not depend on the user's locale.
    header.when = QLocale::c().toString(appClock().now(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (m_setup.recorded || m_runFile.isOpen()) {
        header.setup = m_setup;
        header.runFile = QFileInfo(m_runFile.fileName()).fileName();
    } else if (!setupFromFields(&header.setup)) {
        return;
    }
    // Refitted from the points here, so the report does not depend on whether Fit was pressed or
    // its result has gone stale.
    const Cvd::Fit fit = CalResults::fitRun(m_points);
    const QStringList lines = CalResults::reportLines(header, m_points, fit);
    QImage plot;
    if (fit.ok) {
        // Drawn off screen with the window plot's axis labels, then rendered as a 900 by 450 image
        // for the printout.
        QCustomPlot picture;
        picture.xAxis->setLabel(m_plot->xAxis->label());
        picture.yAxis->setLabel(m_plot->yAxis->label());
        plotResiduals(&picture, m_points, CalResults::pointFits(m_points, fit));
        plot = picture.toPixmap(900, 450).toImage();
    }
    PrintOptions options;
    options.fixedPitch = true;
    options.pageNumbers = true;
    // A print failure is caught by guardedAction; nothing else changes.
    guardedAction([&] { PrintLines(appPrinter(), lines, plot, options); });
}
