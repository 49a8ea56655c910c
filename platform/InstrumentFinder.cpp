/*
 * Probes a list of serial ports one at a time by sending "ID\r" and waiting for a reply line.
 * start resets the run and calls askNext, which moves to the next port, opens it at 38400 baud
 * 8N1, writes the query and arms the one-shot deadline. Either readAnswer sees a CR and emits
 * answered, or the deadline fires endPort, which emits silent. Both then move on to the next port,
 * and finished follows the last one. m_active is cleared by stop and at the end, so late timeouts
 * or data do nothing.
 */
#include "InstrumentFinder.h"

#include "SerialPortNG.h"

InstrumentFinder::InstrumentFinder(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(AnswerMs);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { endPort(QStringLiteral("no answer within %1 s").arg(AnswerMs / 1000.0)); });
    connect(&m_port, &QSerialPort::readyRead, this, &InstrumentFinder::readAnswer);
}

void InstrumentFinder::start(const QStringList& ports)
{
    stop();
    m_ports = ports;
    // -1 so that the first increment in askNext asks port 0.
    m_index = -1;
    m_active = true;
    askNext();
}

void InstrumentFinder::stop()
{
    m_deadline.stop();
    if (m_port.isOpen())
        m_port.close();
    m_active = false;
}

void InstrumentFinder::askNext()
{
    if (!m_active)
        return;
    ++m_index;
    if (m_index >= m_ports.size()) {
        m_active = false;
        emit finished();
        return;
    }
    const QString name = m_ports.at(m_index);
    emit asking(name, m_index, int(m_ports.size()));
    m_received.clear();
    m_port.setPortName(TSerialPortNG::devicePath(name));
    if (!m_port.open(QIODevice::ReadWrite)) {
        emit silent(name, m_port.errorString());
        // The next port from the event loop: a long list never recurses deep.
        QTimer::singleShot(0, this, &InstrumentFinder::askNext);
        return;
    }
    m_port.setBaudRate(38400);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // Drops anything already buffered so that only the reply to this query is read.
    m_port.clear();
    m_port.write("ID\r");
    m_deadline.start();
}

void InstrumentFinder::readAnswer()
{
    m_received += m_port.readAll();
    const int cr = m_received.indexOf('\r');
    // Partial lines wait for more data; data arriving after stop is ignored.
    if (cr < 0 || !m_active)
        return;
    const QString name = m_ports.at(m_index);
    // The reply is the bytes before the first CR; anything after it is discarded.
    const QByteArray line = m_received.left(cr);
    m_deadline.stop();
    m_port.close();
    emit answered(name, line);
    QTimer::singleShot(0, this, &InstrumentFinder::askNext);
}

void InstrumentFinder::endPort(const QString& why)
{
    if (!m_active)
        return;
    m_port.close();
    emit silent(m_ports.at(m_index), why);
    askNext();
}
