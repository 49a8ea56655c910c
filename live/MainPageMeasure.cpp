// The Main page's "Measure" box: one measurement on demand, and auto-measure
// every 5 to 3600 seconds while the Main page is shown.
#include "MainPage.h"

#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "TextUtils.h"
#include "ui_MainPage.h"

#include <QStackedWidget>
#include <QTimer>

void MainPage::bMeasureClick()
{
    m_host.CommsRequest(QStringLiteral("ME"));
}

void MainPage::cbAutoClick()
{
    m_host.CommsRequest(QStringLiteral("ME"));
    QTimer& timer = m_tAuto;
    if (!m_ui->cbAuto->isChecked())
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}

void MainPage::eAutoLeft()
{
    // Said once: the field left again without a change (the page holding it
    // shown again gives it the focus back) says nothing more.
    if (!m_autoRefused)
        eAutoExit();
}

void MainPage::eAutoExit()
{
    m_autoRefused = !guardedAction([this] {
        const int32_t seconds = qBound<int32_t>(5, StrToInt(m_ui->eAuto->text()), 3600);
        // The same period again leaves a running timer's phase alone.
        if (m_tAuto.interval() != seconds * 1000)
            m_tAuto.setInterval(seconds * 1000);
        m_ui->eAuto->setText(QString::number(seconds));
        cbAutoClick();
    });
}

void MainPage::tAutoTimer()
{
    // Ticks while another page is shown, or while a long exchange holds the
    // channel, send nothing; the timer keeps running.
    if (isShownPage() && !m_host.sendsHeld())
        m_host.CommsRequest(QStringLiteral("ME"));
}

bool MainPage::isShownPage() const
{
    // A page control keeps its pages in a stack of widgets.
    const auto* stack = qobject_cast<const QStackedWidget*>(parentWidget());
    return !stack || stack->currentWidget() == this;
}
