// App: the status panel's lamps and its label (lOnline): grey and green as
// the channel waits or not, "Busy" for a moment when a send was refused
// (said beside the panel), and a red lamp with "Closed" while the port is
// lost and tried again.
#pragma once

#include <QObject>
#include <QTimer>

class Instrument;
class QLabel;

class StatusPanel : public QObject {
public:
    // Idle and Busy: the lamps the channel's view shows (iOnline1, iOnline0);
    // the red lamp is made beside them.
    StatusPanel(const Instrument& instrument, QLabel* label, QLabel* idle, QLabel* busy,
                QObject* parent = nullptr);
    // Shows the link as the instrument has it now (lost or up).
    void showLink();
    // "Command" was not sent, for Reason.
    void showSendRefused(const QString& command, const QString& reason);

private:
    const Instrument& m_instrument;
    QLabel* m_label;
    QLabel* m_offline;
    QTimer m_busyShown;
};
