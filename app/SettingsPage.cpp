/*
 * Lets the user pick or type a serial port and search the other ports for instruments. A pick, an
 * Enter and a double-clicked search result all end in CBPortChange. CBPortChange marks the port as
 * chosen, points the shared port at it, activates it, emits portChosen and asks the instrument to
 * identify itself. The event filter on CBPort handles Enter and focus loss, and m_quietPort mutes
 * an "activated" signal raised while the filter forwards focus loss. The search hands the listed
 * ports, except the open one, to a PortProbe whose signals fill the list and the progress label.
 */
#include "SettingsPage.h"

#include "Clock.h"
#include "Instrument.h"
#include "InstrumentSettings.h"
#include "PortProbe.h"
#include "SerialPortNG.h"
#include "ui_SettingsPage.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

SettingsPage::SettingsPage(Instrument& instrument, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingsPage>()), m_instrument(instrument),
      m_port(instrument.port())
{
    ui->setupUi(this);
    // The box's own completion would rewrite a typed path.
    ui->CBPort->setCompleter(nullptr);
    ui->CBPort->lineEdit()->setPlaceholderText(QStringLiteral("Choose or type a port"));
    ui->CBPort->installEventFilter(this);
    // "activated" counts as the user's pick only when the filter is not forwarding a focus loss.
    connect(ui->CBPort, &QComboBox::activated, this, [this] {
        if (m_quietPort == 0)
            CBPortChange();
    });

    m_probe = new PortProbe(this);
    connect(ui->bFindInstrument, &QPushButton::clicked, this, &SettingsPage::bFindInstrumentClick);
    connect(ui->lbInstruments, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        useFoundInstrument(item->data(Qt::UserRole).toString());
    });
    connect(m_probe, &PortProbe::progress, this, [this](const QString& port, int index, int count) {
        ui->lFindProgress->setText(
            QStringLiteral("Asking %1 (%2 of %3)...").arg(port).arg(index + 1).arg(count));
    });
    connect(m_probe, &PortProbe::found, this, [this](const QString& port, const InstrumentId& id) {
        auto* item = new QListWidgetItem(QStringLiteral("%1: %2").arg(port, DescribeInstrument(id)),
                                         ui->lbInstruments);
        // The port is stored in UserRole, so choosing the item does not have to parse the shown
        // text.
        item->setData(Qt::UserRole, port);
        ++m_found;
    });
    connect(m_probe, &PortProbe::finished, this, [this] {
        // The button was disabled when the search started, so a second search cannot begin from it
        // while one runs.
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
    // Example: with the entries "/dev/ttyUSB1" and "/dev/ttyACM0" and the port in use
    // "/dev/ttyUSB0", the header says the list becomes all present ports sorted plus the port in
    // use, and index selects the port in use; a negative index leaves the box empty.
    const int index = m_port.updatePortList(items, m_lister, m_portChosen);

    const QSignalBlocker blocker(ui->CBPort);
    ui->CBPort->clear();
    ui->CBPort->addItems(items);
    ui->CBPort->setCurrentIndex(index);
    showSelectedPort();
}

void SettingsPage::showSelectedPort()
{
    const int index = ui->CBPort->currentIndex();
    ui->CBPort->setEditText(index < 0 ? QString() : ui->CBPort->itemText(index));
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->CBPort)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Swallowing Enter keeps the editable box's own Enter handling from acting on the typed
        // text.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choosePort(ui->CBPort->currentText());
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // A text typed and not taken with Enter is dropped when the box is
        // left for another control; switching windows keeps it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to the box's own popup keeps the typed text.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            showSelectedPort();
        // The box still gets its focus-out so it updates itself; m_quietPort mutes any "activated"
        // it emits, and returning true stops a second delivery.
        ++m_quietPort;
        ui->CBPort->event(event);
        --m_quietPort;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::choosePort(const QString& typed)
{
    const QString port = typed.trimmed();
    if (port.isEmpty()) {
        showSelectedPort();
        return;
    }
    int index = -1;
    for (int i = 0; i < ui->CBPort->count() && index < 0; ++i) {
        // A typed path that names a listed port reuses that entry, so no duplicate is added.
        if (TSerialPortNG::samePort(ui->CBPort->itemText(i), port))
            index = i;
    }
    if (index < 0) {
        ui->CBPort->addItem(port);
        index = ui->CBPort->count() - 1;
    }
    {
        // Blocked, so setting the index triggers nothing, and CBPortChange below runs exactly
        // once.
        const QSignalBlocker blocker(ui->CBPort);
        ui->CBPort->setCurrentIndex(index);
    }
    showSelectedPort();
    CBPortChange();
}

void SettingsPage::CBPortChange()
{
    const QString port = ui->CBPort->currentText();
    m_portChosen = true;
    m_port.setCommPort(port);
    m_port.setActive(true);
    emit portChosen();
    // The port is set and activated before identify, so the "ID" query goes out on the new port.
    m_instrument.identify();
}

QList<QWidget*> SettingsPage::sendingControls() const
{
    return {ui->CBPort};
}

void SettingsPage::bFindInstrumentClick()
{
    // Refreshing first lets the search reach ports plugged in since the last refresh.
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
    m_probe->start(ports);
}

void SettingsPage::useFoundInstrument(const QString& port)
{
    choosePort(port);
}
