// The main window's side of the link: a lost port and its reopening, what the
// status panel says of sends held or refused, and the window as the host the
// pages send through (forwarded to the command channel).
#include "Form1.h"

#include "Clock.h"
#include "CoefficientsPage.h"
#include "DiagnosticPage.h"
#include "LinkStatusLine.h"
#include "LogPage.h"
#include "MainPage.h"
#include "MemoryPage.h"
#include "ProbePage.h"
#include "SettingsPage.h"
#include "TablesPage.h"
#include "TrendWindow.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QToolTip>

void TForm1::portLost(const QString& reason)
{
    if (m_closed)
        return;
    m_linkLostAt = appClock().now();
    m_linkLostReason = reason.isEmpty() ? QStringLiteral("the device went away") : reason;
    // The reply awaited died with the link; a running upload ends.
    m_channel->linkLost();
    m_coefficientsPage->portLost();
    m_logPage->setLinkLost(m_linkLostAt, m_linkLostReason);
    m_linkStatus->lost(m_port.CommPort(), m_linkLostAt, m_linkLostReason);
    m_mainPage->markReadingStale();
    showLinkState();
    m_reopenTimer.start();
}

// Opening a port that is not there fails at once: nothing waits here.
void TForm1::tryReopen()
{
    if (m_port.Active()) {
        // Opened meanwhile by the user (another port, the advanced dialog),
        // who also asked the instrument.
        linkBack(false);
        return;
    }
    if (m_closed || m_port.closedOnPurpose()) {
        // Closed on purpose: leave it to the user.
        m_reopenTimer.stop();
        return;
    }
    m_port.setActive(true);
    if (m_port.Active())
        linkBack(true);
}

void TForm1::linkBack(bool ask)
{
    m_reopenTimer.stop();
    m_linkLostReason.clear();
    m_logPage->setLinkBack();
    showLinkState();
    if (!ask)
        return;
    CommsRequest(QStringLiteral("ID"));
    appClock().sleep(100);
    CommsRequest(QStringLiteral("SU"));
}

void TForm1::showLinkState()
{
    const bool lost = !m_linkLostReason.isEmpty();
    m_iOffline->setVisible(lost);
    if (lost) {
        ui->lOnline->setText(QStringLiteral("Closed"));
        ui->lOnline->setToolTip(
            QStringLiteral("Port %1 closed at %2: %3. Trying to open it again every few seconds.")
                .arg(m_port.CommPort(), m_linkLostAt.toString(QStringLiteral("HH:mm:ss")),
                     m_linkLostReason));
        m_iOffline->setToolTip(ui->lOnline->toolTip());
        m_iOffline->raise();
    } else if (!m_busyShown.isActive()) {
        ui->lOnline->setText(QStringLiteral("Online"));
        ui->lOnline->setToolTip(QString());
    }
}

void TForm1::showSendRefused(const QString& command, const QString& reason)
{
    if (!m_linkLostReason.isEmpty())
        return;
    const QString text = QStringLiteral("\"%1\" was not sent: %2.").arg(command, reason);
    ui->lOnline->setText(QStringLiteral("Busy"));
    ui->lOnline->setToolTip(text);
    // Said at once where the user looks: beside the status panel.
    QToolTip::showText(ui->lOnline->mapToGlobal(QPoint(0, ui->lOnline->height())), text,
                       ui->lOnline, QRect(), 3000);
    m_busyShown.start();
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

// --- the host the pages send through ----------------------------------------

void TForm1::setAdvancedDialog(TSerialNGAdvDLG* dialog)
{
    m_diagnosticPage->setAdvancedDialog(dialog);
}

bool TForm1::CommsRequest(const QString& command)
{
    return m_channel->CommsRequest(command);
}

bool TForm1::sendUnless(const QString& command, const std::function<bool()>& giveUp)
{
    return m_channel->sendUnless(command, giveUp);
}

int TForm1::holdSends(const QString& reason)
{
    return m_channel->holdSends(reason);
}

void TForm1::releaseSends(int token)
{
    m_channel->releaseSends(token);
}

bool TForm1::sendHeld(int token, const QString& command)
{
    return m_channel->sendHeld(token, command);
}

bool TForm1::sendsHeld() const
{
    return !m_channel->heldFor().isEmpty();
}

qint64 TForm1::lastSendSerial() const
{
    return m_channel->lastSendSerial();
}

bool TForm1::wasAnswered(qint64 serial) const
{
    return m_channel->wasAnswered(serial);
}

bool TForm1::closing() const
{
    return m_closed;
}

int TForm1::activePageIndex() const
{
    return ui->PageControl1->currentIndex();
}

bool TForm1::portActive() const
{
    return m_port.Active();
}

QString TForm1::windowTitleText() const
{
    return windowTitle();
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

void TForm1::refreshPortList()
{
    m_settingsPage->refreshPortList();
}

void TForm1::showTrend()
{
    if (!m_trendWindow)
        m_trendWindow = std::make_unique<TrendWindow>(*m_trend);
    m_trendWindow->showAndRaise();
}

void TForm1::endUpload()
{
    m_coefficientsPage->endUpload();
}

void TForm1::waitForReply(const std::function<bool()>& giveUp)
{
    m_channel->waitForReply(giveUp);
}

QString TForm1::lastCommand() const
{
    return m_channel->LastCommand;
}

QTabWidget* TForm1::PageControl1() const
{
    return ui->PageControl1;
}
