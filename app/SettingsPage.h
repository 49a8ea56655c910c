// App: the Settings page, the choice of the serial port.
#pragma once

#include <QList>

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class SettingsPage;
}
class Instrument;
class TSerialPortNG;
class PortProbe;
class QComboBox;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // The controls that send to the instrument: off while a long exchange
    // holds the channel.
    QList<QWidget*> sendingControls() const;
    explicit SettingsPage(Instrument& instrument, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Adds the ports present to CBPort (sorted, letter case ignored) and the
    // port in use, present or not, and selects it; before a port was chosen
    // (a first start) the box shows no port.
    void refreshPortList();
    // A port was stored or given for this run (false: the default of a first start).
    void setPortChosen(bool chosen) { m_portChosen = chosen; }
    QComboBox* CBPort() const;
    // Where the ports present come from (the serial component's list); tests
    // may give their own.
    void setPortLister(std::function<void(QStringList&)> lister) { m_lister = std::move(lister); }

signals:
    // The user chose a port and the panel tried to open it.
    void portChosen();

public slots:
    // The user picked a port: switch to it and ask the instrument who it is.
    void CBPortChange();
    // The user typed a port's path into CBPort and pressed Enter: it is
    // listed (when it is not yet) and chosen as a picked one is.
    void choosePort(const QString& typed);
    // Asks every listed port but the open one for "ID" and lists the
    // instruments that answer, with model, firmware and serial number.
    void bFindInstrumentClick();
    // A listed instrument was chosen: its port becomes the panel's.
    void useFoundInstrument(const QString& port);

protected:
    // CBPort: Enter takes the typed port; leaving the box takes nothing and
    // shows the port in use again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // CBPort's text back to the port it selects (empty with none).
    void showSelectedPort();

    std::unique_ptr<Ui::SettingsPage> ui;
    Instrument& m_instrument;
    TSerialPortNG& m_port;
    std::function<void(QStringList&)> m_lister;
    PortProbe* m_probe = nullptr;
    int m_found = 0;
    bool m_portChosen = true;
    // Non-zero while CBPort handles leaving: its "activated" is not the user's.
    int m_quietPort = 0;
};
