// The test's end of a simulator's pty: the slave opened with plain POSIX
// calls, raw, as a program opens its serial port.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class PtyClient {
public:
    struct Chunk {
        qint64 ms;
        QByteArray bytes;
    };

    explicit PtyClient(const QString& path)
        : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios raw{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(m_fd, TCSANOW, &raw);
        }
        m_clock.start();
    }
    ~PtyClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    int fd() const { return m_fd; }
    bool send(const QByteArray& bytes)
    {
        return ::write(m_fd, bytes.constData(), bytes.size()) == bytes.size();
    }

    // Everything that arrives until the line has been quiet for quietMs.
    QList<Chunk> readUntilQuiet(int quietMs, int maxMs = 3000)
    {
        QList<Chunk> chunks;
        const qint64 end = m_clock.elapsed() + maxMs;
        while (m_clock.elapsed() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || (p.revents & POLLIN) == 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            chunks.append({m_clock.elapsed(), QByteArray(buffer, int(n))});
        }
        return chunks;
    }

    // Bytes up to and including the next End; empty after timeoutMs.
    QByteArray readLine(int timeoutMs = 2000, char endByte = '\r')
    {
        QByteArray line;
        const qint64 end = m_clock.elapsed() + timeoutMs;
        while (!line.endsWith(endByte) && m_clock.elapsed() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char ch = 0;
            if (::read(m_fd, &ch, 1) == 1)
                line += ch;
        }
        return line.endsWith(endByte) ? line : QByteArray();
    }

    // The bytes of all chunks, in order.
    static QByteArray joined(const QList<Chunk>& chunks)
    {
        QByteArray all;
        for (const Chunk& chunk : chunks)
            all += chunk.bytes;
        return all;
    }

private:
    int m_fd;
    QElapsedTimer m_clock;
};
