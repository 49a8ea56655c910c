/*
 * Probes a list of serial ports one at a time. askNext opens each port at 38400 baud 8N1, sends
 * "ID\r" and arms the one-shot deadline. readAnswer gathers bytes up to a CR, and takeAnswer
 * decodes that line. When an instrument answers, it is sent "LO\r", and its reply or the deadline
 * ends the port. endPort closes the port and queues the next one through a zero timer. m_run makes
 * late timer calls, and calls after a signal handler stopped or restarted the run, do nothing.
 */
#include "PortProbe.h"

#include "Errors.h"
#include "ReplyDispatcher.h"
#include "SerialPortNG.h"

#include <QEventLoop>
#include <QTimer>

namespace {
// An answer as it can be shown: control characters as dots, 40 at most.
QString shownAnswer(const QByteArray& line)
{
    // Keeps a stray answer readable in the silent message: at most 40 bytes, with bytes below 32
    // and DEL shown as dots.
    QByteArray shown = line.left(40);
    for (char& c : shown)
        if (uchar(c) < 32 || uchar(c) == 127)
            c = '.';
    return QString::fromLatin1(shown);
}
} // namespace

PortProbe::PortProbe(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(AnswerMs);
    connect(&m_deadline, &ClockTimer::timeout, this, [this] {
        // During Releasing a timeout is no failure: the instrument was already reported found.
        if (m_step == Step::Releasing) {
            // The instrument was found; its "LO" went out unanswered.
            endPort(QString());
            return;
        }
        endPort(QStringLiteral("no answer within %1 s").arg(AnswerMs / 1000.0));
    });
    connect(&m_port, &QSerialPort::readyRead, this, &PortProbe::readAnswer);
}

PortProbe::~PortProbe()
{
    stop();
}

void PortProbe::start(const QStringList& ports)
{
    stop();
    // A new run number makes zero-timer calls queued by an earlier run return without acting.
    ++m_run;
    m_ports = ports;
    // Starts at -1 so the increment in askNext lands on index 0.
    m_index = -1;
    m_active = true;
    askNext();
}

void PortProbe::stop()
{
    m_deadline.stop();
    closePort();
    m_active = false;
}

void PortProbe::runLocally(const QStringList& ports, const std::function<bool()>& stopAsked)
{
    QEventLoop loop;
    connect(this, &PortProbe::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (stopAsked) {
        // stop() emits no finished, so the loop is quit here directly.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stopAsked()) {
                stop();
                loop.quit();
            }
        });
        poll.start(50);
    }
    start(ports);
    // An empty list emits finished inside start, before exec; running exec then would never be
    // quit.
    if (m_active)
        loop.exec();
}

void PortProbe::closePort()
{
    if (m_port.isOpen())
        m_port.close();
}

void PortProbe::askNext()
{
    if (!m_active)
        return;
    ++m_index;
    if (m_index >= m_ports.size()) {
        m_active = false;
        emit finished();
        return;
    }
    const quint64 run = m_run;
    const QString name = currentPort();
    emit progress(name, m_index, int(m_ports.size()));
    // A progress handler may have stopped or restarted the probe; the port is then left alone.
    if (run != m_run || !m_active)
        return;
    m_received.clear();
    m_step = Step::Asking;
    m_port.setPortName(TSerialPortNG::devicePath(name));
    m_port.setBaudRate(38400);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        emit silent(name, m_port.errorString());
        // The next port from the event loop: a long list never recurses deep.
        QTimer::singleShot(0, this, [this, run] {
            if (run == m_run)
                askNext();
        });
        return;
    }
    // Drops anything buffered on the port, so only the reply to this "ID" is read.
    m_port.clear();
    m_port.write("ID\r");
    m_deadline.start();
}

void PortProbe::readAnswer()
{
    // Bytes gather across readyRead calls; one CR-ended line is taken per call and the rest is
    // kept.
    m_received += m_port.readAll();
    const qsizetype cr = m_received.indexOf('\r');
    if (cr < 0 || !m_active || !m_port.isOpen())
        return;
    const QByteArray line = m_received.left(cr);
    m_received.remove(0, cr + 1);
    if (m_step == Step::Releasing) {
        endPort(QString());
        return;
    }
    takeAnswer(line);
}

void PortProbe::takeAnswer(const QByteArray& line)
{
    const QStringList fields = SplitReply(line);
    InstrumentId id;
    // The answer counts only when it has fields, passes the status test and decodes without
    // ConversionError.
    bool decoded = !fields.isEmpty() && PassesStatus(fields);
    if (decoded) {
        try {
            id = DecodeIdReply(fields);
        } catch (const ConversionError&) {
            decoded = false;
        }
    }
    if (!decoded) {
        endPort(
            QStringLiteral("answered \"%1\", not as the instrument does").arg(shownAnswer(line)));
        return;
    }
    const quint64 run = m_run;
    emit found(currentPort(), id);
    // A found handler may have stopped or restarted the run, so nothing more is sent.
    if (run != m_run || !m_active)
        return;
    // "ID" took the instrument out of local control: it gets it back.
    m_step = Step::Releasing;
    // Leftover bytes of the "ID" reply must not be taken for the answer to "LO".
    m_received.clear();
    m_port.write("LO\r");
    m_deadline.start();
}

void PortProbe::endPort(const QString& why)
{
    // Once the run has ended, a late timeout or reply neither reports nor moves on.
    if (!m_active)
        return;
    m_deadline.stop();
    closePort();
    const quint64 run = m_run;
    if (!why.isEmpty())
        emit silent(currentPort(), why);
    // The next port from the event loop, as after a port that did not open.
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_run)
            askNext();
    });
}
