// Link: asks serial ports one after another who is there ("ID"), each on a
// port of its own at 38400 baud, and says which instrument answered where.
// The caller leaves out the port it has open: that one is never disturbed.
#pragma once

#include "Clock.h"
#include "InstrumentSettings.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QStringList>

#include <functional>

class PortProbe : public QObject {
    Q_OBJECT
public:
    // How long a port has to answer "ID", and an instrument "LO".
    static constexpr int AnswerMs = 1000;

    explicit PortProbe(QObject* parent = nullptr);
    ~PortProbe() override;

    // Asks each of Ports in turn; a run already going is ended first (it
    // says nothing more). An empty list finishes at once.
    void start(const QStringList& ports);
    // Ends the run where it stands: the port in hand is closed and nothing
    // more is said (no finished).
    void stop();
    bool running() const { return m_active; }

    // Runs the whole probe in an event loop of its own and returns when every
    // port was asked, or when StopAsked (tried every 50 ms) says so.
    void runLocally(const QStringList& ports, const std::function<bool()>& stopAsked = {});

signals:
    // Port number Index (from 0) of Count is being asked.
    void progress(const QString& port, int index, int count);
    // The instrument Id answered on Port. It is then returned to local control
    // ("LO") before the port closes.
    void found(const QString& port, const InstrumentId& id);
    // Port could not be opened, gave no whole line in time, or answered as no
    // instrument does; Why says which.
    void silent(const QString& port, const QString& why);
    // Every port was asked.
    void finished();

private:
    enum class Step { Asking, Releasing };

    void askNext();
    void readAnswer();
    void takeAnswer(const QByteArray& line);
    void endPort(const QString& why);
    void closePort();
    QString currentPort() const { return m_ports.at(m_index); }

    QSerialPort m_port;
    ClockTimer m_deadline;
    QStringList m_ports;
    QByteArray m_received;
    int m_index = -1;
    Step m_step = Step::Asking;
    quint64 m_run = 0; // counts the runs started: a late call of an ended run does nothing
    bool m_active = false;
};
