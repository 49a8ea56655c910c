// The main window's part in calibration: it opens the calibration window and
// hands its results to the pages; the trend shows a run's inputs apart.
#include "CalibrationWindow.h"
#include "CoefficientsPage.h"
#include "Dialogs.h"
#include "Form1.h"
#include "ProbePage.h"
#include "TablesPage.h"
#include "TrendRecorder.h"

void TForm1::showCalibration()
{
    if (!m_calibrationWindow) {
        m_calibrationWindow = std::make_unique<CalibrationWindow>(*m_instrument);
        CalibrationWindow* window = m_calibrationWindow.get();
        connect(window, &CalibrationWindow::coefficientsReady, m_coefficientsPage,
                &CoefficientsPage::putCoefficients);
        connect(window, &CalibrationWindow::probeTableReady, m_probePage, &ProbePage::putRows);
        connect(window, &CalibrationWindow::correctionTableReady, m_tablesPage,
                &TablesPage::putRows);
    }
    m_calibrationWindow->showAndRaise();
}

void TForm1::feedTrend()
{
    // The trend takes each reading before the calibration window (which may
    // switch the input on it): while a run switches the input, each input's
    // readings go to a series of their own.
    m_instrument->replies().measurement.subscribe(this, [this](QStringList& f) {
        const QChar input = m_calibrationWindow ? m_calibrationWindow->runInput() : QChar();
        const InstrumentState& state = m_instrument->instrumentState();
        m_trend->addMeasurement(f, UnitsNames(state).value(state.Units), input);
    });
}

bool TForm1::endCalibrationRunForExit()
{
    if (!m_calibrationWindow || !m_calibrationWindow->isRunning())
        return true;
    if (!appDialogs().confirm(QStringLiteral(
            "A calibration run is reading the instrument. Stop the run and exit? The "
            "instrument's units and input are put back first.")))
        return false;
    m_calibrationWindow->bStopClick();
    return true;
}
