#include "CliOutput.h"

#include "TextUtils.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t g_signal = 0;
// A progress line is on stderr, not yet ended.
bool g_progressShown = false;
std::atomic<const char*> g_notice{nullptr};

void onInterrupt(int signal)
{
    g_signal = signal;
#ifdef Q_OS_UNIX
    const int saved = errno;
    if (const char* notice = g_notice.load()) {
        const ssize_t written = ::write(STDERR_FILENO, notice, std::strlen(notice));
        (void)written;
    }
    errno = saved;
#endif
}

CliFailure outputFailure(const QString& reason)
{
    return CliFailure(CliUsage,
                      QStringLiteral("Cannot write to the standard output: %1.")
                          .arg(reason.isEmpty() ? QStringLiteral("the disk is full") : reason));
}

#ifdef Q_OS_UNIX
// Where the next write to stdout goes when it is the end of a regular file
// (also one open for appending); -1 otherwise (a pipe, a terminal, a place
// within a file).
off_t endOfStdout()
{
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    const off_t at =
        flags >= 0 && (flags & O_APPEND) ? info.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    return at >= info.st_size ? at : -1;
}

// Writes Bytes to stdout whole or not at all: what a failed write left of
// them at the end of a regular file is cut off again.
void writeWhole(const QByteArray& bytes)
{
    const off_t before = endOfStdout();
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const QString reason = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString();
        if (done > 0 && before >= 0 && ::ftruncate(STDOUT_FILENO, before) == 0)
            ::lseek(STDOUT_FILENO, before, SEEK_SET);
        throw outputFailure(reason);
    }
}
#else
void writeWhole(const QByteArray& bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0)
        throw outputFailure(QString::fromLocal8Bit(std::strerror(errno)));
}
#endif

} // namespace

void cliOut(const QString& text)
{
    writeWhole(text.toLocal8Bit() + '\n');
}

void cliOutBytes(const QByteArray& bytes)
{
    writeWhole(bytes);
}

void cliErr(const QString& text)
{
    if (g_progressShown) {
        std::fputc('\n', stderr);
        g_progressShown = false;
    }
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

bool cliErrIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#else
    return false;
#endif
}

bool cliOutIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDOUT_FILENO) == 1;
#else
    return false;
#endif
}

void cliProgress(const QString& text)
{
    // Back to the line's start, the text, the rest of the line cleared.
    std::fputs(("\r" + text.toLocal8Bit() + "\x1b[K").constData(), stderr);
    std::fflush(stderr);
    g_progressShown = true;
}

QJsonValue jsonNumber(const QString& text)
{
    const QString number = text.trimmed();
    if (IsNumber(number))
        return StrToFloat(number);
    return text;
}

void cliOutJson(const QJsonObject& object)
{
    cliOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

CliFailure cliUsage(const QString& text)
{
    return CliFailure(CliUsage, text + QStringLiteral("\nTry \"morvane-cli --help\"."));
}

void checkOutputFile(const QString& fileName, const QString& nothing)
{
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    QString why;
    if (info.isDir()) {
        why = QStringLiteral("it is a folder");
    } else if (info.exists() && !info.isFile()) {
        why = QStringLiteral("it is not a regular file (a device, a pipe or the like)");
    } else if (info.exists() && !info.isWritable()) {
        why = QStringLiteral("it is read-only");
    } else if (!QFileInfo(folder).isDir()) {
        why = QStringLiteral("its folder %1 does not exist").arg(folder);
    } else {
        // The new contents go to a new file beside the old one first.
        QTemporaryFile probe(folder + QStringLiteral("/.morvane-cli-XXXXXX"));
        if (!probe.open())
            why = QStringLiteral("its folder %1 takes no new file (%2), and the file is only "
                                 "replaced by a whole new one made there")
                      .arg(folder, probe.errorString());
    }
    if (!why.isEmpty())
        throw CliFailure(CliUsage, QStringLiteral("Cannot write file \"%1\": %2. %3")
                                       .arg(info.absoluteFilePath(), why, nothing));
}

bool cliInterrupted()
{
    return g_signal != 0;
}

QString cliInterruptName()
{
    if (g_signal == 0)
        return QString();
    return g_signal == SIGINT ? QStringLiteral("Ctrl+C") : QStringLiteral("SIGTERM");
}

CliFailure cliInterruptFailure(const QString& text)
{
    return CliFailure(g_signal == SIGTERM ? CliTerminated : CliInterrupted, text);
}

void installCliInterrupt()
{
#ifdef Q_OS_UNIX
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader that went away and a file-size limit end a write with an
    // error (EPIPE, EFBIG), which the writers report, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#else
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#endif
}

void setCliInterruptNotice(const char* text)
{
    g_notice.store(text);
}
