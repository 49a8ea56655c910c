// A disk that fills up, in-process and without mount rights: while a
// FileSizeLimit lives, no file of this process grows past the given size. A
// write that crosses the limit is cut short and the next one fails ("File too
// large"), as writes to a full disk are cut and then fail ("No space left on
// device").
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

class FileSizeLimit {
public:
    // Whether the limit can be set here (not on Windows).
    static constexpr bool available()
    {
#ifdef Q_OS_UNIX
        return true;
#else
        return false;
#endif
    }

    // Test output written while the limit holds may itself be cut (when it
    // goes to a file): check the results after the limit has ended.
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_UNIX
        // Past the limit the kernel would end the process with SIGXFSZ.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
#else
        Q_UNUSED(bytes);
#endif
    }
    ~FileSizeLimit()
    {
        end();
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const
    {
        return m_set;
    }
    // Lifts the limit before the end of the scope.
    void end()
    {
#ifdef Q_OS_UNIX
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_oldHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_oldHandler);
        m_oldHandler = SIG_ERR;
#endif
        m_set = false;
    }

private:
    bool m_set = false;
#ifdef Q_OS_UNIX
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_ERR;
#endif
};
