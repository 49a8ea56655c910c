// The serial port: the owner's side. The port itself lives on a reader thread
// (SerialReader.cpp) that forms blocks and writes; here the blocks, write
// completions and a lost link arrive as events in one FIFO, emitted one at a
// time, in order and never re-entrantly: a delivery attempt while a handler
// runs (one that pumps events) returns at once, and the outer delivery goes
// on with what arrived meanwhile once the handler has returned. Settings
// storage is in SerialPortNGSettings.cpp.
//
// Stored values that have no effect on the port here:
//   XONLimDiv, XOFFLimDiv  the kernel chooses its own flow-control thresholds
//   EventChar              no event-character notification exists here
//   TxQueueSize            the write buffer of QSerialPort has no size limit
//   ErrorNoise             the component raises no error event
//   StopBits 1 (1.5)       accepted, but Linux has no 1.5 stop bits (one
//                          stop bit is sent)
// On Windows, in addition: XONChar, XOFFChar, ParityErrorReplacement and
// ParityErrorChar (termios only), and line-error flags (always 0).
// A pseudo-terminal always runs 8 data bits without parity, and refuses RTS,
// DTR and line-error counters; those refusals are ignored.

#include "SerialPortNG.h"

#include <QFile>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "SerialReader.h"

#include <QMutex>
#include <QPointer>
#include <QThread>

#include <deque>

struct TSerialPortNG::Impl {
    explicit Impl(TSerialPortNG* owner);
    ~Impl();

    // Runs Call on the reader's thread and waits for it.
    template <typename Call> void onReader(Call call)
    {
        QMetaObject::invokeMethod(reader, call, Qt::BlockingQueuedConnection);
    }
    // From the reader's thread: queues an event for the owner's thread.
    void post(SerialEvent event);
    void deliver();

    TSerialPortNG* q;
    QThread thread;
    Reader* reader = nullptr;

    QMutex mutex; // guards inbox, the only state both threads touch
    std::deque<SerialEvent> inbox;

    // Owner's thread only.
    struct Block {
        QByteArray data;
        int flags;
    };
    std::deque<Block> blocks;
    bool delivering = false;
    int writtenBytes = 0;
    int writeLength = 0;
};

TSerialPortNG::Impl::Impl(TSerialPortNG* owner) : q(owner)
{
    thread.setObjectName(QStringLiteral("serial reader"));
    reader = new Reader([this](SerialEvent event) { post(std::move(event)); });
    reader->moveToThread(&thread);
    thread.start();
}

TSerialPortNG::Impl::~Impl()
{
    onReader([this] { reader->close(false); });
    thread.quit();
    thread.wait();
    delete reader; // its thread has ended: nothing of it runs any more
}

void TSerialPortNG::Impl::post(SerialEvent event)
{
    {
        QMutexLocker lock(&mutex);
        inbox.push_back(std::move(event));
    }
    // Dropped when the component is gone by the time the call would run.
    QMetaObject::invokeMethod(
        q, [this] { deliver(); }, Qt::QueuedConnection);
}

// Emits the queued events in order. A call while a handler runs returns at
// once; the outer call goes on with what arrived meanwhile.
void TSerialPortNG::Impl::deliver()
{
    if (delivering)
        return;
    delivering = true;
    const QPointer<TSerialPortNG> alive(q);
    try {
        for (;;) {
            SerialEvent event;
            {
                QMutexLocker lock(&mutex);
                if (inbox.empty())
                    break;
                event = std::move(inbox.front());
                inbox.pop_front();
            }
            switch (event.kind) {
            case SerialEvent::Block:
                blocks.push_back({event.data, event.flags});
                emit q->OnRxClusterEvent();
                break;
            case SerialEvent::WriteDone:
                writtenBytes = event.written;
                writeLength = event.length;
                emit q->OnWriteDone();
                break;
            case SerialEvent::LinkLost:
                emit q->portLost(QString::fromUtf8(event.data));
                break;
            }
            if (!alive)
                return;
        }
    } catch (...) {
        if (alive) {
            delivering = false;
            QMetaObject::invokeMethod(
                q, [this] { deliver(); }, Qt::QueuedConnection);
        }
        throw;
    }
    delivering = false;
}

// --- TSerialPortNG ----------------------------------------------------------

TSerialPortNG::TSerialPortNG(QObject* parent) : SerialLink(parent), d(std::make_unique<Impl>(this))
{
}

TSerialPortNG::~TSerialPortNG() = default;

void TSerialPortNG::SendText(const QByteArray& data)
{
    if (data.isEmpty() || !d->reader->isOpen)
        return;
    // Not waited for: the reader writes at once, whatever this thread does next.
    Reader* reader = d->reader;
    QMetaObject::invokeMethod(
        reader, [reader, data] { reader->send(data); }, Qt::QueuedConnection);
}

int TSerialPortNG::WrittenBytes() const
{
    return d->writtenBytes;
}

int TSerialPortNG::WriteLength() const
{
    return d->writeLength;
}

int TSerialPortNG::PendingClusterLength() const
{
    return d->blocks.empty() ? -1 : int(d->blocks.front().data.size());
}

int TSerialPortNG::PendingClusterHasError() const
{
    return d->blocks.empty() ? 0 : d->blocks.front().flags;
}

QByteArray TSerialPortNG::TakeCluster()
{
    if (d->blocks.empty())
        return QByteArray();
    QByteArray data = d->blocks.front().data;
    d->blocks.pop_front();
    return data;
}

namespace {
// The device can be opened for reading and writing by this user.
bool accessible(const QString& port)
{
#ifdef Q_OS_UNIX
    const QString path = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(port);
    return true;
#endif
}
} // namespace

QString TSerialPortNG::openFailureText(const QString& port, const OpenFailure& failure,
                                       bool accessible)
{
    if (failure.kind == OpenFailure::NotFound)
        return QStringLiteral("Cannot open port %1: not found.").arg(port);
    if (!accessible)
        return QStringLiteral("Cannot open port %1: permission denied (add your user to the "
                              "dialout group, then log in again).")
            .arg(port);
    return QStringLiteral("Cannot open port %1: busy, another program uses it (%2).")
        .arg(port, failure.text);
}

QString TSerialPortNG::lastOpenFailureText() const
{
    const QString port = CommPort();
    const bool exists = m_openFailure.kind != OpenFailure::NotFound;
    return openFailureText(port, m_openFailure, !exists || accessible(port));
}

bool TSerialPortNG::Active() const
{
    return d->reader->isOpen;
}

void TSerialPortNG::setActive(bool active)
{
    m_closedOnPurpose = !active;
    if (active == Active())
        return;
    const Settings settings = m_settings;
    if (active) {
        bool opened = false;
        d->onReader([this, settings, &opened] {
            opened = d->reader->open(settings);
            m_openFailure = d->reader->openFailure;
        });
        if (opened)
            emit portOpened();
    } else {
        d->onReader([this] { d->reader->close(true); });
    }
}

void TSerialPortNG::applyToPort(Apply what)
{
    const Settings settings = m_settings;
    d->onReader([this, settings, what] { d->reader->setSettings(settings, what); });
}

void TSerialPortNG::reopen()
{
    if (!Active())
        return;
    const Settings settings = m_settings;
    bool opened = false;
    d->onReader([this, settings, &opened] {
        d->reader->close(true);
        opened = d->reader->open(settings);
    });
    if (opened)
        emit portOpened();
}
