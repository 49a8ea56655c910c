// The main window's part in calibration: it opens the calibration window,
// passes it the replies it reads and hands its results to the pages.
#include "CalibrationWindow.h"
#include "CoefficientsPage.h"
#include "Dialogs.h"
#include "Form1.h"
#include "ProbePage.h"
#include "TablesPage.h"

void TForm1::showCalibration()
{
    if (!m_calibrationWindow) {
        m_calibrationWindow = std::make_unique<CalibrationWindow>(*this);
        CalibrationWindow* window = m_calibrationWindow.get();
        connect(window, &CalibrationWindow::coefficientsReady, m_coefficientsPage,
                &CoefficientsPage::putCoefficients);
        connect(window, &CalibrationWindow::probeTableReady, m_probePage, &ProbePage::putRows);
        connect(window, &CalibrationWindow::correctionTableReady, m_tablesPage,
                &TablesPage::putRows);
        connect(m_channel.get(), &CommandChannel::replied, window, &CalibrationWindow::takeReply);
    }
    m_calibrationWindow->setInstrumentIdentity(m_identity);
    m_calibrationWindow->setProbeSerial(m_probeSerial);
    m_calibrationWindow->showAndRaise();
}

void TForm1::takeCalibrationIdentity(const QStringList& fields)
{
    // Its fields as they came (none holds a comma): model code, firmware, serial.
    m_identity = fields.mid(1).join(QLatin1Char(','));
    if (m_calibrationWindow)
        m_calibrationWindow->setInstrumentIdentity(m_identity);
}

QChar TForm1::takeCalibrationMeasurement(const QStringList& fields)
{
    if (!m_calibrationWindow)
        return QChar();
    const QChar input = m_calibrationWindow->runInput();
    m_calibrationWindow->takeMeasurement(fields);
    return input;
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

void TForm1::takeCalibrationProbeSerial(const QStringList& fields)
{
    m_probeSerial = fields.value(1);
    if (m_calibrationWindow)
        m_calibrationWindow->setProbeSerial(m_probeSerial);
}

bool TForm1::takeCalibrationCoefficient(QChar c1, const QStringList& fields)
{
    return m_calibrationWindow && m_calibrationWindow->takeCoefficient(c1, fields);
}
