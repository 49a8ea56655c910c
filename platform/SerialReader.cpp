#include "SerialReader.h"

#include <algorithm>
#include <climits>

#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {
enum LineError {
    ErrRxOver = 0x01,
    ErrOverrun = 0x02,
    ErrParity = 0x04,
    ErrFrame = 0x08,
    ErrBreak = 0x10,
};

} // namespace

TSerialPortNG::Reader::Reader(std::function<void(SerialEvent)> poster)
    : post(std::move(poster)), port(new QSerialPort(this)), blockTimer(this), writeTimer(this)
{
    clock.start();
    blockTimer.setSingleShot(true);
    blockTimer.setTimerType(Qt::PreciseTimer);
    writeTimer.setSingleShot(true);
    writeTimer.setTimerType(Qt::PreciseTimer);
    connect(&blockTimer, &QTimer::timeout, this, [this] { readNow(); });
    connect(&writeTimer, &QTimer::timeout, this, [this] { writeTimedOut(); });
    connect(port, &QSerialPort::readyRead, this, [this] { readNow(); });
    connect(port, &QSerialPort::bytesWritten, this, [this](qint64) { writeProgress(); });
    connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // A vanished device reports ResourceError; a hung-up line can also
        // repeat ReadError on every read.
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
            linkLost(port->errorString());
    });
}

TSerialPortNG::Reader::~Reader()
{
    QObject::disconnect(port, nullptr, this, nullptr);
    port->close();
}

// --- open and close ---------------------------------------------------------

bool TSerialPortNG::Reader::open(const Settings& settings)
{
    s = settings;
    teardown();
    // The port's lock goes with the name it is opened by: a device's real
    // path, whatever name it was given.
    port->setPortName(TSerialPortNG::devicePath(s.commPort));
    if (!port->open(QIODevice::ReadWrite)) {
        const bool notFound = port->error() == QSerialPort::DeviceNotFoundError;
        openFailure = {notFound ? OpenFailure::NotFound : OpenFailure::Refused,
                       port->errorString()};
        return false;
    }
    openFailure = {};
    port->clearError();
    for (Apply a : {Apply::Baud, Apply::DataBits, Apply::Parity, Apply::StopBits, Apply::Flow,
                    Apply::ReadBuffer})
        apply(a);
    port->clear(QSerialPort::AllDirections); // nothing stale from before the open
    pending.clear();
    pendingFlags = 0;
    markState = 0;
    lost = false;
#ifdef Q_OS_LINUX
    countersWork = ::ioctl(port->handle(), TIOCGICOUNT, &counters) == 0;
#endif
    isOpen = true;
    return true;
}

void TSerialPortNG::Reader::close(bool drain)
{
    // A deliberate close lets the writes already handed over go out, so that a
    // last command ("LO" at shutdown) is not lost with the port.
    for (int guard = 0; drain && isOpen && port->isOpen() && writing && guard < 10000; ++guard) {
        if (port->bytesToWrite() == 0) {
            finishWrite(writeTotal);
            continue;
        }
        const int left = writeTimer.remainingTime();
        if (left <= 0)
            writeTimedOut();
        else
            port->waitForBytesWritten(left);
    }
    teardown();
}

// Ends the open port: what was received forms a last block, a write in
// progress ends with what went out, queued sends are dropped.
void TSerialPortNG::Reader::teardown()
{
    isOpen = false;
    blockTimer.stop();
    if (!port->isOpen())
        return;
    if (!lost)
        take(port->readAll(), 0);
    if (!pending.isEmpty())
        closeBlock();
    txQueue.clear();
    if (writing)
        finishWrite(writeTotal - port->bytesToWrite());
    port->close();
}

// The device went away. Reading stops at once; the port is closed from a
// queued call, not inside the QSerialPort signal that told us.
void TSerialPortNG::Reader::linkLost(const QString& reason)
{
    if (!isOpen || lost)
        return;
    lost = true;
    isOpen = false;
    blockTimer.stop();
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (!lost || !port->isOpen())
                return;
            teardown();
            SerialEvent event;
            event.kind = SerialEvent::LinkLost;
            event.data = reason.toUtf8();
            post(event);
        },
        Qt::QueuedConnection);
}

// --- settings ---------------------------------------------------------------

void TSerialPortNG::Reader::setSettings(const Settings& settings, Apply what)
{
    s = settings;
    if (isOpen && port->isOpen())
        apply(what);
}

// Refusals (a pseudo-terminal has no RTS, DTR or parity) leave the port open.
void TSerialPortNG::Reader::apply(Apply what)
{
    switch (what) {
    case Apply::Values:
        if (!pending.isEmpty())
            formBlocks(); // the block rule may have changed
        break;
    case Apply::Baud:
        port->setBaudRate(s.baudRate);
        break;
    case Apply::DataBits:
        port->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
        break;
    case Apply::Parity: {
        static const QSerialPort::Parity parities[] = {
            QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
            QSerialPort::MarkParity, QSerialPort::SpaceParity};
        port->setParity(parities[s.parityType]);
        applyTermios(); // setParity resets the input flags
        break;
    }
    case Apply::StopBits: {
        static const QSerialPort::StopBits stops[] = {
            QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
        port->setStopBits(stops[s.stopBits]);
        break;
    }
    case Apply::Flow: {
        static const QSerialPort::FlowControl flows[] = {
            QSerialPort::NoFlowControl, QSerialPort::HardwareControl, QSerialPort::SoftwareControl};
        port->setFlowControl(flows[s.flowControl]);
        applyTermios();
        applyLines();
        break;
    }
    case Apply::Termios:
        applyTermios();
        break;
    case Apply::Lines:
        applyLines();
        break;
    case Apply::ReadBuffer:
        port->setReadBufferSize(s.rxQueueSize);
        break;
    }
}

// XON/XOFF characters and parity-error marking, which QSerialPort does not set.
void TSerialPortNG::Reader::applyTermios()
{
#ifdef Q_OS_LINUX
    termios tio;
    if (::tcgetattr(port->handle(), &tio) != 0)
        return;
    tio.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    if (s.parityErrorReplacement) {
        // A byte with a parity or framing error arrives as 0xFF 0x00 byte, a
        // real 0xFF as 0xFF 0xFF; take() decodes both.
        tio.c_iflag |= INPCK | PARMRK;
        tio.c_iflag &= ~(IGNPAR | ISTRIP | IGNBRK | BRKINT);
    } else {
        tio.c_iflag &= ~(INPCK | PARMRK);
        tio.c_iflag |= IGNPAR;
    }
    ::tcsetattr(port->handle(), TCSANOW, &tio);
    markState = 0;
#endif
}

void TSerialPortNG::Reader::applyLines()
{
    port->setDataTerminalReady(s.dtrState);
    if (s.flowControl != 1) // RTS belongs to the handshake otherwise
        port->setRequestToSend(s.rtsState);
    port->setBreakEnabled(s.breakState);
}

// --- receiving --------------------------------------------------------------

void TSerialPortNG::Reader::readNow()
{
    if (!isOpen)
        return;
    const bool wasEmpty = pending.isEmpty();
    const qint64 before = nowUs();
    take(port->readAll(), lineErrors());
    // Bytes found in an empty input start a burst: the input was seen empty
    // until now, as the port's notice comes as soon as the first byte waits.
    if (wasEmpty && !pending.isEmpty())
        firstByteUs = before;
    formBlocks();
}

// Bytes waiting close into one block when they have waited longer than
// bytes x char time + RTOExtraDelayTime since the input was last seen empty,
// when ClusterSize or more wait, or when a line error was reported. Until
// then a timer is set for the moment the rule will be met.
void TSerialPortNG::Reader::formBlocks()
{
    if (pending.isEmpty()) {
        blockTimer.stop();
        return;
    }
    const qint64 now = nowUs();
    const qint64 limitUs = qint64(pending.size()) * charTimeUs(s.rtoCharDelayTime) +
                           qint64(s.rtoExtraDelayTime) * 1000;
    if (pending.size() >= s.clusterSize || pendingFlags != 0 || now - firstByteUs > limitUs) {
        closeBlock();
        blockTimer.stop();
        return;
    }
    const qint64 waitUs = firstByteUs + limitUs - now;
    blockTimer.start(int(std::min<qint64>(waitUs / 1000 + 1, INT_MAX)));
}

void TSerialPortNG::Reader::take(QByteArray in, int flags)
{
    pendingFlags |= flags;
    if (in.isEmpty())
        return;
#ifdef Q_OS_LINUX
    if (s.parityErrorReplacement) {
        QByteArray out;
        out.reserve(in.size());
        for (char ch : std::as_const(in)) {
            const auto c = static_cast<unsigned char>(ch);
            if (markState == 0) {
                if (c == 0xFF)
                    markState = 1;
                else
                    out.append(ch);
            } else if (markState == 1) {
                if (c == 0x00) {
                    markState = 2;
                } else {
                    out.append('\xFF');
                    if (c != 0xFF)
                        out.append(ch);
                    markState = 0;
                }
            } else {
                out.append(s.parityErrorChar);
                pendingFlags |= ErrParity;
                markState = 0;
            }
        }
        in = out;
    }
#endif
    if (s.stripNullChars)
        in.removeIf([](char c) { return c == '\0'; });
    pending += in;
}

void TSerialPortNG::Reader::closeBlock()
{
    SerialEvent event;
    event.kind = SerialEvent::Block;
    event.data = pending;
    event.flags = pendingFlags;
    pending.clear();
    pendingFlags = 0;
    post(event);
}

// Changes of the driver's line-error counters since the last look.
int TSerialPortNG::Reader::lineErrors()
{
#ifdef Q_OS_LINUX
    if (!countersWork)
        return 0;
    serial_icounter_struct now{};
    if (::ioctl(port->handle(), TIOCGICOUNT, &now) != 0) {
        countersWork = false;
        return 0;
    }
    int flags = 0;
    if (now.buf_overrun != counters.buf_overrun)
        flags |= ErrRxOver;
    if (now.overrun != counters.overrun)
        flags |= ErrOverrun;
    if (now.parity != counters.parity)
        flags |= ErrParity;
    if (now.frame != counters.frame)
        flags |= ErrFrame;
    if (now.brk != counters.brk)
        flags |= ErrBreak;
    counters = now;
    return flags;
#else
    return 0;
#endif
}

// Microseconds per character: the configured figure, or with XTOAuto the time
// one frame (start, data, parity and stop bits) takes at the baud rate.
qint64 TSerialPortNG::Reader::charTimeUs(int configured) const
{
    if (!s.xtoAuto)
        return configured;
    const int halfBits = 2 * (1 + s.dataBits + (s.parityType != 0 ? 1 : 0)) + 2 + s.stopBits;
    return (qint64(halfBits) * 500000 + s.baudRate - 1) / s.baudRate;
}

// --- writing ----------------------------------------------------------------

void TSerialPortNG::Reader::send(const QByteArray& data)
{
    if (data.isEmpty() || !isOpen)
        return;
    if (writing)
        txQueue.push_back(data); // goes out when the write before it has ended
    else
        startWrite(data);
}

// The bytes are handed to the driver now; the write time-out counts from
// here and cuts only what the line could not take.
void TSerialPortNG::Reader::startWrite(const QByteArray& data)
{
    if (port->write(data) != data.size())
        return; // refused: no completion follows
    writing = true;
    writeTotal = data.size();
    port->flush();
    const qint64 us =
        writeTotal * charTimeUs(s.wtoCharDelayTime) + qint64(s.wtoExtraDelayTime) * 1000;
    writeTimer.start(int(std::min<qint64>((us + 999) / 1000, INT_MAX)));
    writeProgress();
}

void TSerialPortNG::Reader::writeProgress()
{
    if (writing && port->bytesToWrite() == 0)
        finishWrite(writeTotal);
}

void TSerialPortNG::Reader::finishWrite(qint64 written)
{
    writeTimer.stop();
    writing = false;
    SerialEvent event;
    event.kind = SerialEvent::WriteDone;
    event.written = int(written);
    event.length = int(writeTotal);
    post(event);
    while (!writing && isOpen && !txQueue.empty()) {
        const QByteArray next = txQueue.front();
        txQueue.pop_front();
        startWrite(next);
    }
}

// The time-out cuts the write: what has not left yet is discarded.
void TSerialPortNG::Reader::writeTimedOut()
{
    if (!writing)
        return;
    const qint64 written = writeTotal - port->bytesToWrite();
    port->clear(QSerialPort::Output);
    finishWrite(written);
}
