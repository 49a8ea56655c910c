// The main window's side of the link: what the status panel, the lamp, the
// status line and the pages show of a lost port and its return, of another
// instrument on it, and of sends held or refused.
#include "Form1.h"

#include "CoefficientsPage.h"
#include "DiagnosticPage.h"
#include "LinkStatusLine.h"
#include "LogPage.h"
#include "MainPage.h"
#include "MemoryPage.h"
#include "ProbePage.h"
#include "SettingsPage.h"
#include "StatusPanel.h"
#include "TablesPage.h"
#include "TrendWindow.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QPointer>

void TForm1::showLinkLost()
{
    if (m_closed)
        return;
    const Instrument& instrument = *m_instrument;
    // A running upload ends with the link.
    m_coefficientsPage->portLost();
    m_logPage->setLinkLost(instrument.lostAt(), instrument.lostReason());
    m_linkStatus->lost(instrument.port().CommPort(), instrument.lostAt(), instrument.lostReason());
    m_mainPage->markReadingStale();
    m_statusPanel->showLink();
}

void TForm1::showLinkBack()
{
    m_logPage->setLinkBack();
    m_statusPanel->showLink();
}

void TForm1::showAnotherInstrument(const QString& text)
{
    m_logPage->stopForAnotherInstrument(text);
    m_linkStatus->anotherInstrument(text);
}

void TForm1::showIdentity(const QString& text)
{
    setWindowTitleText(baseTitle() + QStringLiteral(" - ") + text);
    m_linkStatus->identified(text);
}

void TForm1::showSendsHeld(bool held)
{
    if (held) {
        QList<QWidget*> controls;
        controls << m_mainPage->sendingControls() << m_tablesPage->sendingControls()
                 << m_probePage->sendingControls() << m_memoryPage->sendingControls()
                 << m_settingsPage->sendingControls() << m_diagnosticPage->sendingControls();
        for (QWidget* control : controls) {
            if (control->isEnabled()) {
                control->setEnabled(false);
                m_offWhileHeld << control;
            }
        }
        return;
    }
    for (const QPointer<QWidget>& control : std::as_const(m_offWhileHeld)) {
        if (control)
            control->setEnabled(true);
    }
    m_offWhileHeld.clear();
}

void TForm1::setAdvancedDialog(TSerialNGAdvDLG* dialog)
{
    m_diagnosticPage->setAdvancedDialog(dialog);
}

void TForm1::setWindowTitleText(const QString& title)
{
    setWindowTitle(title);
    // Until shown, the window is as wide as its title needs (in a bold title
    // font, with room for the title bar's icon and buttons): never cut.
    if (isVisible())
        return;
    // Window managers draw titles larger than the window's own text.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
    const int needed = QFontMetrics(font).horizontalAdvance(title) + 160;
    if (width() < needed)
        resize(needed, height());
}

void TForm1::showTrend()
{
    if (!m_trendWindow)
        m_trendWindow = std::make_unique<TrendWindow>(*m_trend);
    m_trendWindow->showAndRaise();
}

QTabWidget* TForm1::PageControl1() const
{
    return ui->PageControl1;
}
