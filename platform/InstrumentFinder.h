// Platform: asks serial ports one after another who is there ("ID"), each on
// a port of its own at 38400 baud, never disturbing the port the panel has
// open. Answers come as the raw reply lines; the caller decodes them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QStringList>
#include <QTimer>

class InstrumentFinder : public QObject {
    Q_OBJECT
public:
    // How long a port has to answer.
    static constexpr int AnswerMs = 1000;

    explicit InstrumentFinder(QObject* parent = nullptr);

    // Asks each of Ports in turn; a run already going is ended first.
    void start(const QStringList& ports);
    void stop();
    bool running() const { return m_active; }

signals:
    // Port number Index (from 0) of Count is being asked.
    void asking(const QString& port, int index, int count);
    // A whole reply line (without its CR) came from Port.
    void answered(const QString& port, const QByteArray& reply);
    // Port could not be opened, or gave no whole line in time.
    void silent(const QString& port, const QString& why);
    void finished();

private:
    void askNext();
    void readAnswer();
    void endPort(const QString& why);

    QSerialPort m_port;
    QTimer m_deadline;
    QStringList m_ports;
    QByteArray m_received;
    int m_index = -1;
    bool m_active = false;
};
