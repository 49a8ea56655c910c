// A pseudo-terminal for the serial tests: the port under test opens the slave
// by its path, the test plays the instrument on the master.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal: the port opens the slave by its path, the test plays the
// instrument on the master. The slave is held open and raw so the master never
// reads EIO while the port is closed and bytes meet no line editing.
class Pty {
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        termios tio;
        if (m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_slave, TCSANOW, &tio);
        }
    }
    ~Pty()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int masterFd() const { return m_master; }
    bool ok() const { return m_master >= 0 && m_slave >= 0; }
    QString path() const { return m_path; }
    termios slaveTermios() const
    {
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        return tio;
    }

    // Writes all of data as the instrument, handling events while the line is full.
    void send(const QByteArray& data)
    {
        qsizetype done = 0;
        QElapsedTimer t;
        t.start();
        while (done < data.size() && t.elapsed() < 5000) {
            const ssize_t n =
                ::write(m_master, data.constData() + done, size_t(data.size() - done));
            if (n > 0)
                done += n;
            else
                QTest::qWait(1);
        }
    }
    // What the port has sent so far.
    QByteArray take()
    {
        QByteArray all;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            all.append(buf, n);
        }
        return all;
    }
    // Reads until count bytes came or timeoutMs passed.
    QByteArray takeAtLeast(int count, int timeoutMs)
    {
        QByteArray all;
        QElapsedTimer t;
        t.start();
        while (all.size() < count && t.elapsed() < timeoutMs) {
            QTest::qWait(5);
            all += take();
        }
        return all;
    }
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
