/*
 * Builds the Diagnostic page's form, lends its trace, send and error-list widgets to the channel's
 * view through fillControls, and opens the serial port's advanced dialog from the settings button.
 * The dialog arrives later through setAdvancedDialog, so the button does nothing until then.
 */
#include "DiagnosticPage.h"

#include "SerialNGAdvDLG.h"
#include "SerialPortNG.h"
#include "ui_DiagnosticPage.h"

DiagnosticPage::DiagnosticPage(TSerialPortNG& port, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::DiagnosticPage>()), m_port(port)
{
    ui->setupUi(this);
    connect(ui->bSettings, &QPushButton::clicked, this, &DiagnosticPage::bSettingsClick);
}

DiagnosticPage::~DiagnosticPage() = default;

void DiagnosticPage::fillControls(ChannelControls& controls) const
{
    controls.Terminal = ui->Terminal;
    controls.SendEdit = ui->SendEdit;
    controls.SendBtn = ui->SendBtn;
    controls.CBRecordErrors = ui->CBRecordErrors;
    controls.MaxErrorEdit = ui->MaxErrorEdit;
    controls.ErrorMemo = ui->ErrorMemo;
}

void DiagnosticPage::bSettingsClick()
{
    if (!m_dialog)
        return;
    // The dialog is reloaded from the port on every click, so it shows the current settings. Only
    // an accepted dialog, where exec returns 1, writes them back.
    LoadDialogFromPort(*m_dialog, m_port);
    if (m_dialog->exec() == 1)
        ApplyDialogToPort(*m_dialog, m_port);
}

QList<QWidget*> DiagnosticPage::sendingControls() const
{
    // SendBtn follows the writes (the channel keeps it); a click is refused.
    return {ui->SendEdit};
}
