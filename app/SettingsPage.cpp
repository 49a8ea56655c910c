#include "SettingsPage.h"

#include "Clock.h"
#include "PanelHost.h"
#include "SerialPortNG.h"
#include "ui_SettingsPage.h"

#include <QSignalBlocker>

SettingsPage::SettingsPage(PanelHost& host, TSerialPortNG& port, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingsPage>()), m_host(host), m_port(port)
{
    ui->setupUi(this);
    connect(ui->CBPort, &QComboBox::activated, this, &SettingsPage::CBPortChange);
}

SettingsPage::~SettingsPage() = default;

QComboBox* SettingsPage::CBPort() const
{
    return ui->CBPort;
}

void SettingsPage::refreshPortList()
{
    QStringList items;
    for (int i = 0; i < ui->CBPort->count(); ++i)
        items << ui->CBPort->itemText(i);
    const int index = m_port.updatePortList(items, m_lister);

    const QSignalBlocker blocker(ui->CBPort);
    ui->CBPort->clear();
    ui->CBPort->addItems(items);
    ui->CBPort->setCurrentIndex(index);
}

void SettingsPage::CBPortChange()
{
    const QString port = ui->CBPort->currentText();
    m_port.setCommPort(port);
    m_port.setActive(true);
    emit portChosen();
    m_host.CommsRequest(QStringLiteral("ID"));
    appClock().sleep(100);
    m_host.CommsRequest(QStringLiteral("SU"));
}

QList<QWidget*> SettingsPage::sendingControls() const
{
    return {ui->CBPort};
}
