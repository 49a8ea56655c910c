// Calibration window: reads the two channels in ohms, one after the other,
// through the window's command channel ("UN OH", then "IN A", "ME", "IN B",
// "ME" over and over) and hands on each pair. A closed port pauses it until
// the port is back; at the end it puts the instrument's units and input back
// as they were.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

class PanelHost;

class CalibrationReader : public QObject {
    Q_OBJECT
public:
    explicit CalibrationReader(PanelHost& host, QObject* parent = nullptr);

    // Starts reading (remembering the units and input to put back).
    void start();
    // Stops; sends the units and input of before the start (and "SU") when the
    // port is open. False when they could not be put back.
    bool stop();
    bool running() const { return m_running; }
    bool paused() const { return m_paused; }

    // The fields of a reply to "ME" (the window passes every one on). Taken
    // when this reader waits for a reading; a value that is no number is
    // dropped and the channel read again.
    void takeMeasurement(const QStringList& fields);

    // A reading that does not come within this long is asked for again.
    static constexpr int ReplyLimitMs = 5000;
    // Between pairs, and between tries while the port is closed.
    int pairPauseMs = 0;
    static constexpr int RetryMs = 1000;

signals:
    // Ohms of channel A and of channel B, and when each was read.
    void pairRead(double ohmsA, const QDateTime& timeA, double ohmsB, const QDateTime& timeB);
    // A single reading (channel 'A' or 'B'), as it comes.
    void reading(QChar channel, double ohms, const QDateTime& time);
    // The run stopped reading (Why) or goes on again (empty Why).
    void pausedChanged(const QString& why);

private:
    void step();
    void schedule(int ms);
    void setPaused(const QString& why);
    QStringList restoreCommands() const;

    PanelHost& m_host;
    QTimer m_timer;
    QTimer m_replyTimer;
    bool m_running = false;
    bool m_paused = false;
    bool m_inStep = false;
    bool m_needUnits = true;
    int m_phase = 0; // 0 "IN A", 1 "ME", 2 "IN B", 3 "ME"
    QChar m_expect;  // channel of the reading awaited, or null
    double m_ohmsA = 0.0;
    QDateTime m_timeA;
    int m_savedUnits = 0;
    int m_savedInput = 0;
    int m_savedSensor = 0;
    int m_savedModel = 0;
};
