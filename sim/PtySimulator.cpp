/*
 * Serves a simulated instrument, and optionally its bath controller, over pseudo-terminal pairs,
 * with one thread for each master side. Each thread loops through readSome, builds command lines
 * and hands each to handleLine or handleControllerLine. That handler takes m_mutex, records the
 * command, gets the answer from SimInstrument or SimBathController and reads the current fault. It
 * then writes the reply outside the lock, shaped by that fault. Every blocking wait also polls the
 * line's wake pipe, so stopLine can end a thread by writing one byte there before joining it.
 */
#include "PtySimulator.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Long demo runs keep only the newest lines and events.
constexpr int kMaxRecords = 100000;

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Trims from the front once the list grows past kMaxRecords, so appending the 100001st item erases
// exactly one, the oldest.
template <typename T> void appendCapped(QList<T>& list, const T& item)
{
    list.append(item);
    if (list.size() > kMaxRecords)
        list.erase(list.begin(), list.begin() + (list.size() - kMaxRecords));
}

// Sets the descriptor to -1 afterwards, so closeLine may run again on a half-opened or already
// closed Line.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Non-blocking, so reads and writes return EAGAIN instead of waiting and the threads block in poll
// instead; also close-on-exec. False when any of the three fcntl calls fails.
bool setFlags(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

PtySimulator::PtySimulator(QObject* parent) : PtySimulator(Options(), parent) {}

PtySimulator::PtySimulator(const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_instrument(options.model), m_fault(options.fault),
      m_controller(options.controllerNoiseCelsius), m_controllerFault(options.controllerFault)
{
    // The instrument's time source is replaced only for a rate other than 1: at 10.0, three
    // seconds of wall time read as 30 s since construction.
    if (options.clockRate != 1.0) {
        QElapsedTimer started;
        started.start();
        const double rate = options.clockRate;
        m_instrument.setTimeSource([started, rate] { return rate * started.nsecsElapsed() / 1e9; });
    }
    // A bath controller implies a bath, so either option gives the instrument one, with the probe
    // and reference thermometer from Options.
    if (options.bath || options.bathController) {
        m_instrument.setBath(SimBath(options.bathTauSeconds, options.bathPlan), options.probe,
                             options.bathNoiseCelsius);
        m_instrument.setReferenceThermometer(options.referenceIts90);
    }
}

void PtySimulator::setBathSetPoint(double celsius)
{
    withInstrument([celsius](SimInstrument& instrument) { instrument.setBathSetPoint(celsius); });
}

PtySimulator::~PtySimulator()
{
    stop();
}

bool PtySimulator::start()
{
    // Each part opens only when its thread is not running, so a repeated start() returns true
    // without reopening anything.
    if (!m_line.thread) {
        if (!openLine(m_line, B38400))
            return false;
        m_line.thread = QThread::create([this] { serve(); });
        m_line.thread->setObjectName(QStringLiteral("PtySimulator"));
        m_line.thread->start();
    }
    if (m_options.bathController && !m_controllerLine.thread) {
        // The instrument's line is stopped too, so a failed start leaves nothing open.
        if (!openLine(m_controllerLine, B9600)) {
            stop();
            return false;
        }
        m_controllerLine.thread = QThread::create([this] { serveController(); });
        m_controllerLine.thread->setObjectName(QStringLiteral("PtySimulator controller"));
        m_controllerLine.thread->start();
    }
    return true;
}

void PtySimulator::stop()
{
    // Each stopLine joins its thread before closing the descriptors, so no thread touches a closed
    // fd.
    stopLine(m_controllerLine);
    stopLine(m_line);
}

void PtySimulator::stopController()
{
    stopLine(m_controllerLine);
}

bool PtySimulator::openLine(Line& line, unsigned baud)
{
    // posix_openpt, grantpt, unlockpt and ptsname_r must all succeed, in this order, to yield a
    // usable slave path; any failure closes what was opened.
    line.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    char name[PATH_MAX] = {};
    if (line.master < 0 || !setFlags(line.master) || ::grantpt(line.master) != 0 ||
        ::unlockpt(line.master) != 0 || ::ptsname_r(line.master, name, sizeof name) != 0) {
        closeLine(line);
        return false;
    }
    // The slave stays open here for the whole run: the master would read EIO
    // whenever the last slave closes, that is each time the program closes
    // its port. Raw at once, so bytes never meet echo or line editing.
    line.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (line.slave < 0 || ::tcgetattr(line.slave, &raw) != 0) {
        closeLine(line);
        return false;
    }
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, speed_t(baud));
    ::cfsetospeed(&raw, speed_t(baud));
    // The wake pipe: stopLine writes to end [1], and every wait of the thread polls end [0].
    if (::tcsetattr(line.slave, TCSANOW, &raw) != 0 ||
        ::pipe2(line.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeLine(line);
        return false;
    }
    line.name = QString::fromLocal8Bit(name);
    return true;
}

void PtySimulator::stopLine(Line& line)
{
    if (line.thread) {
        const char wake = 'x';
        // Retried only on EINTR. No one reads the byte, so it stays in the pipe, and every later
        // wait of the thread ends at once until closeLine.
        while (::write(line.wake[1], &wake, 1) < 0 && errno == EINTR) {
        }
        line.thread->wait();
        delete line.thread;
        line.thread = nullptr;
    }
    closeLine(line);
}

void PtySimulator::closeLine(Line& line)
{
    closeFd(line.master);
    closeFd(line.slave);
    closeFd(line.wake[0]);
    closeFd(line.wake[1]);
}

void PtySimulator::setFault(Fault fault)
{
    QMutexLocker lock(&m_mutex);
    m_fault = fault;
}

PtySimulator::Fault PtySimulator::fault() const
{
    QMutexLocker lock(&m_mutex);
    return m_fault;
}

QList<QByteArray> PtySimulator::commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

QList<PtySimulator::Event> PtySimulator::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

void PtySimulator::clearEvents()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}

SimInstrument PtySimulator::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_instrument;
}

void PtySimulator::withInstrument(const std::function<void(SimInstrument&)>& action)
{
    QMutexLocker lock(&m_mutex);
    action(m_instrument);
}

void PtySimulator::record(Event::Kind kind, const QByteArray& text)
{
    const Event event{steadyNow(), kind, text};
    QMutexLocker lock(&m_mutex);
    appendCapped(m_events, event);
}

// A zero result ends the caller's loop; the caller also stops on any result of 0 or less.
qint64 PtySimulator::readSome(const Line& line, char* buffer, qint64 size)
{
    for (;;) {
        pollfd fds[2] = {{line.master, POLLIN, 0}, {line.wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            // A poll failure other than EINTR ends serving just as a stop does.
            return 0;
        }
        // The wake pipe is checked before data, so stop() wins even when bytes are waiting.
        if (fds[1].revents != 0)
            return 0;
        if ((fds[0].revents & POLLIN) == 0) {
            // Hang-up or error without data: do not spin on it.
            if (!pause(line, 50))
                return 0;
            continue;
        }
        const ssize_t n = ::read(line.master, buffer, size_t(size));
        if (n > 0)
            return n;
        // EAGAIN can follow POLLIN on the non-blocking master; poll again.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // End of data or another read error: wait 50 ms before polling again, unless stop()
        // interrupts.
        if (!pause(line, 50))
            return 0;
    }
}

void PtySimulator::serve()
{
    // Kept across reads, so a command split over several reads is joined before its CR.
    QByteArray line;
    // Makes CommandFirstByte fire once per command, at its first non-LF byte; a lone CR also
    // counts and yields an empty command line.
    bool lineStarted = false;
    char buffer[512];
    for (;;) {
        const qint64 n = readSome(m_line, buffer, sizeof buffer);
        if (n <= 0)
            return;
        // Commands end in CR; LFs are dropped wherever they stand.
        for (qint64 i = 0; i < n; ++i) {
            const char ch = buffer[i];
            if (ch == '\n')
                continue;
            if (!lineStarted) {
                lineStarted = true;
                record(Event::CommandFirstByte, QByteArray(1, ch));
            }
            if (ch != '\r') {
                line += ch;
                continue;
            }
            handleLine(line);
            line.clear();
            lineStarted = false;
        }
    }
}

void PtySimulator::handleLine(const QByteArray& line)
{
    // Recorded before the instrument runs, so the CommandLine time precedes the instrument's work.
    record(Event::CommandLine, line);
    QByteArray reply;
    Fault fault;
    {
        QMutexLocker lock(&m_mutex);
        appendCapped(m_commands, line);
        reply = m_instrument.respond(line);
        fault = m_fault;
    }
    // Emitted on the serving thread, outside the lock, before any reply byte is written.
    emit commandReceived(line);
    sendReply(reply, fault);
}

void PtySimulator::sendReply(QByteArray reply, Fault fault)
{
    switch (fault) {
    case Fault::NoReply:
        return;
    // The status field is what stands before the first comma, or before the CR when there is no
    // comma: "0,12.5\r" becomes "1,12.5\r".
    case Fault::BadStatus: {
        int end = reply.indexOf(',');
        if (end < 0)
            end = reply.indexOf('\r');
        reply = "1" + reply.mid(end);
        break;
    }
    case Fault::NoCR:
        if (reply.endsWith('\r'))
            reply.chop(1);
        break;
    case Fault::TwoReplies:
        reply += reply;
        break;
    // Skips to the first comma or space, past the status field, then swaps every '0' from there
    // on: "0,100.0\r" becomes "0,1OO.O\r".
    case Fault::Garbled: {
        qsizetype i = 0;
        while (i < reply.size() && reply[i] != ',' && reply[i] != ' ')
            ++i;
        for (; i < reply.size(); ++i)
            if (reply[i] == '0')
                reply[i] = 'O';
        break;
    }
    default:
        break;
    }

    // The switch leaves SplitReply and SlowBytes replies as they are; their timing is shaped here.
    // A one-byte reply under SplitReply goes out in a single write.
    if (fault == Fault::SplitReply && reply.size() > 1) {
        // A 13-byte reply goes out as 6 bytes, then 7 after the pause.
        const int half = reply.size() / 2;
        if (!writeAll(m_line, reply.left(half)) || !pause(m_line, m_options.splitPauseMs) ||
            !writeAll(m_line, reply.mid(half)))
            return;
    } else if (fault == Fault::SlowBytes) {
        for (int i = 0; i < reply.size(); ++i) {
            if (!writeAll(m_line, reply.mid(i, 1)))
                return;
            // There is no pause after the last byte, so the write of the last byte is what gets
            // recorded.
            if (i + 1 < reply.size() && !pause(m_line, m_options.byteDelayMs))
                return;
        }
    } else if (!writeAll(m_line, reply)) {
        return;
    }
    // Reached only when every byte went out; it records the reply as shaped by the fault.
    record(Event::ReplyLastByteWritten, reply);
}

void PtySimulator::setControllerFault(ControllerFault fault)
{
    QMutexLocker lock(&m_mutex);
    m_controllerFault = fault;
}

PtySimulator::ControllerFault PtySimulator::controllerFault() const
{
    QMutexLocker lock(&m_mutex);
    return m_controllerFault;
}

QList<QByteArray> PtySimulator::controllerCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_controllerCommands;
}

void PtySimulator::serveController()
{
    QByteArray line;
    char buffer[512];
    for (;;) {
        const qint64 n = readSome(m_controllerLine, buffer, sizeof buffer);
        if (n <= 0)
            return;
        // A line ends in CR, LF or CR LF: either ends it, empty lines are none.
        for (qint64 i = 0; i < n; ++i) {
            const char ch = buffer[i];
            if (ch != '\r' && ch != '\n') {
                line += ch;
            } else if (!line.isEmpty()) {
                handleControllerLine(line);
                line.clear();
            }
        }
    }
}

void PtySimulator::handleControllerLine(const QByteArray& line)
{
    QByteArray answer;
    ControllerFault fault;
    {
        QMutexLocker lock(&m_mutex);
        appendCapped(m_controllerCommands, line);
        answer = m_controller.respond(line, m_instrument);
        fault = m_controllerFault;
    }
    emit controllerCommandReceived(line);
    // The command was already carried out under the lock, so a silenced controller still acts on
    // SOUR:SPO.
    if (answer.isEmpty() || fault == ControllerFault::Silent)
        return;
    // Nothing is recorded for this line beyond the command list, and a failed write is dropped.
    writeAll(m_controllerLine,
             fault == ControllerFault::Garbled ? SimBathController::garbled(answer) : answer);
}

bool PtySimulator::writeAll(const Line& line, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(line.master, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN means the pty buffer is full; any other error ends the write.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The other side is not reading: wait for room, or for stop().
        pollfd fds[2] = {{line.master, POLLOUT, 0}, {line.wake[0], POLLIN, 0}};
        // Waits at most 100 ms and then retries the write, so a peer that never drains keeps this
        // loop going until stop() writes to the wake pipe.
        if (::poll(fds, 2, 100) > 0 && fds[1].revents != 0)
            return false;
    }
    return true;
}

bool PtySimulator::pause(const Line& line, int ms)
{
    // The deadline is fixed once, so restarts after EINTR do not lengthen the pause.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounded up, so a remainder under 1 ms still waits instead of spinning with a zero
        // timeout.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd wake{line.wake[0], POLLIN, 0};
        const int r = ::poll(&wake, 1, static_cast<int>(left.count()));
        if (r > 0)
            return false;
        // A poll error other than EINTR ends the pause early but reports it as completed.
        if (r < 0 && errno != EINTR)
            return true;
    }
}
