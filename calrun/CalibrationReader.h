// Calibration run: reads the reference and the probe in ohms through the
// instrument's command channel, in the order reference, probe, probe, reference
// ("UN OH" and "SU" first, then "IN R", "ME", "IN P", "ME", "ME", "IN R", "ME"
// over and over), so that a steady drift of the bath falls on both means at
// the same moment, and hands on each pair of means. A reading is used only
// once the instrument accepted the units and the input it was taken under
// and its settings say ohms; a refused set-up command ends the run. A closed
// port pauses it until the port is back; at the end it puts the
// instrument's units and input back as they were.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

class InstrumentLink;
struct InstrumentState;

class CalibrationReader : public QObject {
    Q_OBJECT
public:
    explicit CalibrationReader(InstrumentLink& host, QObject* parent = nullptr);

    // Why the instrument's sensors (as last reported) cannot be read in ohms
    // on both channels, the reference on ReferenceChannel; empty when they can.
    static QString ohmsRefusal(const InstrumentState& state, QChar referenceChannel);

    // Starts reading with the reference on channel ReferenceChannel ('A' or
    // 'B'; the probe is on the other), remembering the units and input to
    // put back.
    void start(QChar referenceChannel = QLatin1Char('A'));
    // Stops; sends the units and input of before the start (and "SU") when the
    // port is open. False when they could not be put back.
    bool stop();
    bool running() const { return m_running; }
    bool paused() const { return m_paused; }
    QChar referenceChannel() const { return m_reference; }
    // The input this run set last ('A' or 'B'): the channel the instrument
    // reads now; null when not running.
    QChar inputInForce() const { return m_running ? m_input : QChar(); }

    // The fields of a reply to "ME" (the window passes every one on). Taken
    // when this reader waits for a reading; a value that is no number, or a
    // reading whose units or input were not confirmed, starts the pair again.
    void takeMeasurement(const QStringList& fields);
    // The status of a reply to Command (the window passes every one on):
    // a refused "UN OH", "IN A", "IN B" or "SU" ends the run (failed); units,
    // an input or a sensor another page set meanwhile are not trusted until
    // the run has set the units again.
    void takeReply(const QString& command, const QString& status, bool accepted);

    // Takes every reply to "ME" and every reply's status from the
    // instrument's replies from now on (the front ends call it once; a test
    // may pass them on by hand instead).
    void takeReplies();

    // A reading that does not come within this long is asked for again.
    static constexpr int ReplyLimitMs = 5000;
    // Between pairs, and between tries while the port is closed.
    int pairPauseMs = 0;
    static constexpr int RetryMs = 1000;

signals:
    // Ohms of channel A and of channel B, each the mean of that channel's two
    // readings of the pair, and the mean time of those readings.
    void pairRead(double ohmsA, const QDateTime& timeA, double ohmsB, const QDateTime& timeB);
    // A single reading (channel 'A' or 'B'), as it comes.
    void reading(QChar channel, double ohms, const QDateTime& time);
    // The run stopped reading (Why) or goes on again (empty Why).
    void pausedChanged(const QString& why);
    // The instrument cannot be read as the run needs: the owner stops the run.
    // No reading after the fault was used.
    void failed(const QString& why);

private:
    void step();
    void schedule(int ms);
    void setPaused(const QString& why);
    void restartPair(int ms);
    void fail(const QString& why);
    void reportFailure();
    QChar stepChannel() const;
    QString setupFault() const;
    QStringList restoreCommands() const;

    InstrumentLink& m_host;
    QTimer m_timer;
    QTimer m_replyTimer;
    bool m_running = false;
    bool m_paused = false;
    bool m_inStep = false;
    bool m_needUnits = true;
    QChar m_reference = QLatin1Char('A');
    int m_step = 0;  // in the cycle: 0 "IN R", 1 "ME", 2 "IN P", 3 "ME", 4 "ME", 5 "IN R", 6 "ME"
    int m_taken = 0; // readings of this pair so far
    QChar m_expect;  // channel of the reading awaited, or null
    QChar m_input;   // the input this run set last
    // What the instrument confirmed since the units were set: "UN OH" and
    // "SU" accepted, and the input of the last "IN" sent.
    bool m_unitsAccepted = false;
    bool m_setupAnswered = false;
    QChar m_inputAccepted;
    QString m_failure;
    double m_ohms[4] = {0, 0, 0, 0};
    QDateTime m_times[4];
    int m_savedUnits = 0;
    int m_savedInput = 0;
    int m_savedSensor = 0;
    int m_savedModel = 0;
};
