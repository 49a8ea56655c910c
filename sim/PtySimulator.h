// Simulated instrument on a pseudo-terminal: owns the pty pair, the thread
// that serves it, the SimInstrument behind it, the injected line faults and
// the record of what went over the line. With a bath controller, a second pty
// and thread serve the controller of the same bath.
#pragma once

#include "SimBathController.h"
#include "SimInstrument.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QThread;

class PtySimulator : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        NoReply,    // the command is carried out, its reply never sent
        SplitReply, // each reply in two bursts, splitPauseMs apart
        TwoReplies, // each reply twice in one write
        BadStatus,  // the status field reads "1"
        SlowBytes,  // one byte every byteDelayMs
        NoCR,       // the reply without its final CR
        Garbled,    // every digit 0 after the status field reads as the letter O
    };
    // Faults of the bath controller's line. Either way the controller still
    // carries out what it hears.
    enum class ControllerFault {
        None,
        Silent,  // no answer at all
        Garbled, // every second digit of the answer reads as a letter (1O0.O0E)
    };

    struct Options {
        SimInstrument::Model model = SimInstrument::Model::QZ7732;
        Fault fault = Fault::None;
        int splitPauseMs = 400;
        int byteDelayMs = 2;
        // A bath both probes sit in (SimInstrument::setBath), when set.
        bool bath = false;
        double bathTauSeconds = 60.0;
        SimBath::Plan bathPlan; // none: the bath stays at 20 C until told
        Cvd::Coefficients probe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};
        // Channel A's reference: a standard thermometer of this ITS-90
        // certificate (with a bath); none: the nominal Pt100.
        std::optional<Its90::Thermometer> referenceIts90;
        double bathNoiseCelsius = 0.001;
        // The instrument's clock runs this many times as fast as the wall's.
        double clockRate = 1.0;
        // The bath's controller on a pty of its own (implies a bath).
        bool bathController = false;
        ControllerFault controllerFault = ControllerFault::None;
        double controllerNoiseCelsius = 0.002;
    };

    struct Event {
        enum Kind { CommandFirstByte, CommandLine, ReplyLastByteWritten };
        qint64 steadyNs; // std::chrono::steady_clock, nanoseconds since its epoch
        Kind kind;
        QByteArray text; // the first byte, the command line, or the bytes written
    };

    explicit PtySimulator(QObject* parent = nullptr);
    explicit PtySimulator(const Options& options, QObject* parent = nullptr);
    ~PtySimulator() override;

    // Opens the pty (slave side raw, 38400 baud) and starts serving it on a
    // thread of its own; with a bath controller, the controller's pty too
    // (raw, 9600 baud) on another thread. True when all run (also when they
    // already did); nothing is left open when it fails.
    bool start();
    // Ends the threads and closes the ptys: the ports disappear for their users.
    void stop();
    // Ends the controller's thread and closes its pty only: the controller's
    // port disappears while the instrument's stays.
    void stopController();
    bool isRunning() const { return m_line.thread != nullptr; }
    bool isControllerRunning() const { return m_controllerLine.thread != nullptr; }
    // Paths of the slave sides, such as /dev/pts/5; they stay after stop().
    // The controller's is empty without a bath controller.
    QString portName() const { return m_line.name; }
    QString controllerPortName() const { return m_controllerLine.name; }

    // The thread-safe accessors below may be called while the thread serves.
    void setFault(Fault fault); // from the next reply on
    Fault fault() const;
    QList<QByteArray> commands() const; // command lines received, without CR
    QList<Event> events() const;
    void clearEvents();
    SimInstrument snapshot() const;
    // Runs Action on the live instrument while the line waits.
    void withInstrument(const std::function<void(SimInstrument&)>& action);
    // The bath's set point becomes Celsius now (with a bath).
    void setBathSetPoint(double celsius);
    // The controller's side: its fault from the next answer on, and the
    // command lines it received, without their line ends.
    void setControllerFault(ControllerFault fault);
    ControllerFault controllerFault() const;
    QList<QByteArray> controllerCommands() const;

signals:
    // Emitted from the serving thread once a command line has been carried out.
    void commandReceived(const QByteArray& line);
    // The same for the controller, from the controller's thread.
    void controllerCommandReceived(const QByteArray& line);

private:
    // One pty pair and the thread serving its master side.
    struct Line {
        QString name;
        QThread* thread = nullptr;
        int master = -1;
        int slave = -1;
        int wake[2] = {-1, -1}; // written by stop() to end the thread's waits
    };
    static bool openLine(Line& line, unsigned baud);
    static void stopLine(Line& line);
    static void closeLine(Line& line);
    // Waits for bytes on Line's master; 0 when stop() ended the wait.
    static qint64 readSome(const Line& line, char* buffer, qint64 size);
    static bool writeAll(const Line& line, const QByteArray& bytes);
    static bool pause(const Line& line, int ms); // false when stop() interrupted it

    void serve();
    void handleLine(const QByteArray& line);
    void sendReply(QByteArray reply, Fault fault);
    void serveController();
    void handleControllerLine(const QByteArray& line);
    void record(Event::Kind kind, const QByteArray& text);

    const Options m_options;
    mutable QMutex m_mutex; // guards the members down to m_controllerCommands
    SimInstrument m_instrument;
    Fault m_fault;
    QList<QByteArray> m_commands;
    QList<Event> m_events;
    SimBathController m_controller;
    ControllerFault m_controllerFault;
    QList<QByteArray> m_controllerCommands;

    Line m_line;
    Line m_controllerLine;
};
