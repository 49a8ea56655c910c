// The send path in real time: a command handed to the port leaves while the
// window thread sleeps or blocks, blocks form while it sleeps, and the window's
// shutdown gets "LO" out even when storing the settings is slow.

#include "Form1.h"
#include "Registry.h"
#include "SerialPortNG.h"
#include "SimSession.h"
#include "TestPty.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <poll.h>
#include <thread>

namespace {

// Reads the master side on a thread of its own and notes when the first byte
// came, so that the window thread may sleep meanwhile.
class LineWatcher {
public:
    explicit LineWatcher(int fd) : m_fd(fd)
    {
        m_clock.start();
        m_thread = std::thread([this] { run(); });
    }
    ~LineWatcher() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // Milliseconds from the start until the first byte; -1 when none came.
    qint64 firstByteMs() const { return m_firstMs; }
    QByteArray bytes() const { return m_bytes; } // after stop()

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) {
                if (m_firstMs < 0)
                    m_firstMs = m_clock.elapsed();
                m_bytes.append(buf, n);
            }
        }
    }
    int m_fd;
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_firstMs{-1};
    QByteArray m_bytes;
    std::thread m_thread;
};

} // namespace

class TestSendPath : public QObject {
    Q_OBJECT

private slots:
    void sendLeavesWhileTheWindowThreadSleeps();
    void slowReplyDuringAPlainPauseIsOneBlock_data();
    void slowReplyDuringAPlainPauseIsOneBlock();
    void shutdownSendsLoWhenStoringIsSlow();
};

void TestSendPath::sendLeavesWhileTheWindowThreadSleeps()
{
    Pty pty;
    QVERIFY(pty.ok());
    TSerialPortNG port;
    port.setCommPort(pty.path());
    port.setActive(true);
    QVERIFY(port.Active());
    QList<QPair<int, int>> done;
    connect(&port, &SerialLink::OnWriteDone, this, [&] {
        done.append({port.WrittenBytes(), port.WriteLength()});
    });

    LineWatcher watcher(pty.masterFd());
    const qint64 sentAt = watcher.elapsedMs();
    port.SendText("LO\r");
    QThread::msleep(1000); // a plain pause: no events are handled
    watcher.stop();

    QCOMPARE(watcher.bytes(), QByteArray("LO\r"));
    QVERIFY2(watcher.firstByteMs() - sentAt <= 50,
             qPrintable(QStringLiteral("left after %1 ms").arg(watcher.firstByteMs() - sentAt)));
    // The completion waits for the window thread, whole.
    QVERIFY(done.isEmpty());
    QTRY_COMPARE(done, (QList<QPair<int, int>>{{3, 3}}));
}

void TestSendPath::slowReplyDuringAPlainPauseIsOneBlock_data()
{
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("byteGapMs");
    // A reply sent byte by byte over about 200 ms, starting inside the pause,
    // or sent at once right after the port opened.
    QTest::newRow("byte by byte in a pause") << 100 << 20;
    QTest::newRow("burst in a pause") << 300 << 0;
}

void TestSendPath::slowReplyDuringAPlainPauseIsOneBlock()
{
    QFETCH(int, startMs);
    QFETCH(int, byteGapMs);
    Pty pty;
    QVERIFY(pty.ok());
    TSerialPortNG port;
    port.setCommPort(pty.path());
    port.setActive(true);
    QList<QByteArray> blocks;
    connect(&port, &SerialLink::OnRxClusterEvent, this, [&] { blocks.append(port.TakeCluster()); });

    const QByteArray reply = "0 22.6470\r";
    const int fd = pty.masterFd();
    std::thread instrument([=] {
        QThread::msleep(startMs);
        if (byteGapMs == 0) {
            (void)!::write(fd, reply.constData(), size_t(reply.size()));
            return;
        }
        for (char c : reply) {
            (void)!::write(fd, &c, 1);
            QThread::msleep(byteGapMs);
        }
    });
    QThread::msleep(1000); // the reply comes and closes while nothing runs here
    instrument.join();
    QTest::qWait(50);
    QCOMPARE(blocks, QList<QByteArray>{reply});
    QTest::qWait(400);
    QCOMPARE(blocks.size(), 1);
}

// The settings are stored after "LO" was handed over; a store that takes a
// second (a slow disk, a busy machine) must not cost the command.
void TestSendPath::shutdownSendsLoWhenStoringIsSlow()
{
    SimSession s;
    PtySimulator& sim = s.sim;
    PanelFixture& fixture = s.fx;
    QVERIFY(s.startSimulator());
    TForm1& form = s.openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!form.channel().awaitingReply, 5000);
    // Every save of the settings takes a second.
    Registry::setFlushHook([] { QThread::msleep(1000); });
    fixture.closeWindow();
    Registry::setFlushHook(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!sim.commands().isEmpty() && sim.commands().last() == "LO", 2000);
    QCOMPARE(fixture.stored(QStringLiteral("Comms"), QStringLiteral("CommPort")), sim.portName());
}

QTEST_MAIN(TestSendPath)
#include "tst_sendpath.moc"
