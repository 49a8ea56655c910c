// Platform (inside the serial component): the reader that owns the
// QSerialPort on a thread of its own. It opens, configures and closes the
// port, forms received bytes into blocks by the block-closing rule in real
// time, and writes each send at once. What it produces (blocks, write
// completions, a lost link) goes to the component's owner thread as events.
#pragma once

#include "SerialPortNG.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

// One thing the reader tells the owner thread.
struct SerialEvent {
    enum Kind { Block, WriteDone, LinkLost } kind = Block;
    QByteArray data; // Block: the bytes; LinkLost: the driver's reason
    int flags = 0;   // Block: line-error flags
    int written = 0; // WriteDone: bytes that went out
    int length = 0;  // WriteDone: bytes the write was handed
};

struct TSerialPortNG::Reader : QObject {
    explicit Reader(std::function<void(SerialEvent)> post);
    ~Reader() override;

    // All of these run on the reader's thread.
    bool open(const Settings& settings);
    // Drain: the writes already handed over first go out, each within its
    // write time-out (a deliberate close); otherwise they are cut.
    void close(bool drain);
    void setSettings(const Settings& settings, Apply what);
    void send(const QByteArray& data);

    // Read from any thread.
    std::atomic<bool> isOpen{false};
    // Why the last open failed (reader's thread; read after a blocking call).
    OpenFailure openFailure;

private:
    void teardown();
    void linkLost(const QString& reason);
    void apply(Apply what);
    void applyTermios();
    void applyLines();

    void readNow();
    void formBlocks();
    void take(QByteArray in, int flags);
    void closeBlock();
    int lineErrors();
    qint64 charTimeUs(int configured) const;
    qint64 nowUs() const { return clock.nsecsElapsed() / 1000; }

    void startWrite(const QByteArray& data);
    void writeProgress();
    void finishWrite(qint64 written);
    void writeTimedOut();

    std::function<void(SerialEvent)> post;
    Settings s;
    QSerialPort* port;
    QTimer blockTimer;
    QTimer writeTimer;
    QElapsedTimer clock;
    bool lost = false;

    // Receiving.
    QByteArray pending;     // bytes taken from the driver, not yet a block
    int pendingFlags = 0;   // line errors seen since the last block
    qint64 firstByteUs = 0; // when the input was last seen empty
    int markState = 0;      // parity-mark decoder: 0 plain, 1 after 0xFF, 2 after 0xFF 0x00

    // Writing.
    bool writing = false;
    qint64 writeTotal = 0;
    std::deque<QByteArray> txQueue;

#ifdef Q_OS_LINUX
    bool countersWork = false;
    serial_icounter_struct counters{};
#endif
};
