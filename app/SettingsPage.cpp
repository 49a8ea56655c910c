#include "SettingsPage.h"

#include "Clock.h"
#include "InstrumentFinder.h"
#include "InstrumentState.h"
#include "PanelHost.h"
#include "ReplyDispatcher.h"
#include "SerialPortNG.h"
#include "ui_SettingsPage.h"

#include <QListWidget>
#include <QSignalBlocker>

SettingsPage::SettingsPage(PanelHost& host, TSerialPortNG& port, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingsPage>()), m_host(host), m_port(port)
{
    ui->setupUi(this);
    connect(ui->CBPort, &QComboBox::activated, this, &SettingsPage::CBPortChange);

    m_finder = new InstrumentFinder(this);
    connect(ui->bFindInstrument, &QPushButton::clicked, this, &SettingsPage::bFindInstrumentClick);
    connect(ui->lbInstruments, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        useFoundInstrument(item->data(Qt::UserRole).toString());
    });
    connect(m_finder, &InstrumentFinder::asking, this,
            [this](const QString& port, int index, int count) {
                ui->lFindProgress->setText(
                    QStringLiteral("Asking %1 (%2 of %3)...").arg(port).arg(index + 1).arg(count));
            });
    connect(m_finder, &InstrumentFinder::answered, this,
            [this](const QString& port, const QByteArray& reply) {
                const QStringList fields = SplitReply(reply + '\r');
                if (!PassesStatus(fields) || fields.size() < 4)
                    return;
                auto* item = new QListWidgetItem(
                    QStringLiteral("%1: %2").arg(port, DescribeInstrument(fields)),
                    ui->lbInstruments);
                item->setData(Qt::UserRole, port);
                ++m_found;
            });
    connect(m_finder, &InstrumentFinder::finished, this, [this] {
        ui->bFindInstrument->setEnabled(true);
        ui->lFindProgress->setText(
            m_found == 0 ? QStringLiteral("No instrument answered on the other ports.")
                         : QStringLiteral("%1 instrument(s) found: double-click one to use its "
                                          "port.")
                               .arg(m_found));
    });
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

void SettingsPage::bFindInstrumentClick()
{
    refreshPortList();
    QStringList ports;
    for (int i = 0; i < ui->CBPort->count(); ++i) {
        const QString port = ui->CBPort->itemText(i);
        // The open port is the panel's: it is not disturbed.
        if (m_port.Active() && port == m_port.CommPort())
            continue;
        ports << port;
    }
    ui->lbInstruments->clear();
    m_found = 0;
    ui->bFindInstrument->setEnabled(false);
    m_finder->start(ports);
}

void SettingsPage::useFoundInstrument(const QString& port)
{
    int index = ui->CBPort->findText(port);
    if (index < 0) {
        ui->CBPort->addItem(port);
        index = ui->CBPort->count() - 1;
    }
    {
        const QSignalBlocker blocker(ui->CBPort);
        ui->CBPort->setCurrentIndex(index);
    }
    CBPortChange();
}
