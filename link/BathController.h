// Link: the calibration bath's controller on a serial port of its own (never
// the instrument's): its port and command profile, the set point sent, the
// bath's temperature and set point asked one at a time, each answered or
// given up at the profile's reply limit on the program's clock; and a one-shot
// test that opens the port, asks both, says what came back and closes it.
#pragma once

#include "Clock.h"
#include "SerialPortNG.h"

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QVector>

#include <cmath>

class Registry;

// The bath controller's port and command profile.
struct BathProfile {
    QString port; // e.g. /dev/ttyUSB1; empty: none set up
    int baud = 9600;
    QString dataFormat = QStringLiteral("8N1"); // data bits 5..8, parity N/E/O, stop bits 1/2
    QByteArray lineEnd = "\r\n";                // also "\r" or "\n"; stored as "CR LF", "CR", "LF"
    QString setCommand = QStringLiteral("SOUR:SPO {t}"); // no answer expected
    QString readSetPointCommand = QStringLiteral("SOUR:SPO?");
    QString readTemperatureCommand = QStringLiteral("MEAS:TEMP?");
    double lowest = -80.0, highest = 300.0; // allowed set points, Celsius
    int replyLimitMs = 2000;                // an answer not there by then: no answer

    // The settings' section.
    static const QString Section;

    // Reads the profile from the registry; a value missing or not of its form
    // keeps the default. Throws RegistryError for a store that cannot be read.
    static BathProfile load(Registry& registry);
    // Writes it (flush() of the registry saves it). Throws RegistryError.
    void save(Registry& registry) const;
    // Empty when the profile reads (data format, line end, templates with "{t}"
    // in the set command, lowest < highest); else why, in words.
    QString problem() const;
    // Empty when every set point (and the end set point if given, NaN: none)
    // lies within lowest..highest; else which one and the limits, in words.
    QString planProblem(const QVector<double>& setPoints, double endSetPoint = NAN) const;
    // The set command for Celsius: "{t}" replaced by the number with a full
    // stop, 3 decimals ("SOUR:SPO 100.000", "SOUR:SPO -5.500").
    QByteArray setPointCommand(double celsius) const;

    // The line end's stored name ("CR LF", "CR", "LF"; empty for another) and
    // back (empty for an unknown name).
    static QString lineEndName(const QByteArray& lineEnd);
    static QByteArray lineEndFromName(const QString& name);
    // Data bits, parity (0 none, 1 odd, 2 even) and stop bits (1, 2) of a data
    // format such as "8N1" (letter case ignored); false when it is none.
    static bool parseDataFormat(const QString& format, int& dataBits, int& parity, int& stopBits);
    // The Celsius an answer line gives: one number with blanks around it, a
    // "+" sign and an exponent allowed, and a unit suffix "C" or "°C"
    // (blanks before it allowed). False when the line is no such number.
    static bool parseAnswer(const QByteArray& line, double& celsius);
};

class BathController : public QObject {
    Q_OBJECT
public:
    explicit BathController(QObject* parent = nullptr);
    ~BathController() override; // closes the port

    // Opens Profile's port on the program's serial component (its own
    // instance). False with *Why in words when the profile has a problem, no
    // port is set up or the port does not open.
    bool open(const BathProfile& profile, QString* why);
    // Closes the port (a set command already handed over still goes out);
    // asks outstanding are dropped, and nothing more is said.
    void close();
    bool isOpen() const;
    const BathProfile& profile() const;
    // Sends the set command (no answer awaited). False, sending nothing, when
    // the port is not open or Celsius is not a finite number within the
    // profile's lowest..highest.
    bool setSetPoint(double celsius);
    // Ask; one answer (or noAnswer) comes per ask, in order; an ask while one
    // is outstanding is queued. Nothing happens when the port is not open.
    void askTemperature();
    void askSetPoint();
    bool waiting() const; // an ask outstanding

    // The serial component (tests look at its settings).
    const TSerialPortNG& port() const { return m_port; }

signals:
    void temperatureRead(double celsius);
    void setPointRead(double celsius);
    // An ask got no answer within replyLimitMs, or an answer that is no
    // number: Why in words naming the command and what came.
    void noAnswer(const QString& why);
    // The port failed or went away: Why in words. The port is closed then.
    void lost(const QString& why);

private:
    enum class Ask { Temperature, SetPoint };

    void ask(Ask what);
    void sendNextAsk();
    void takeBlocks();
    void takeLine(const QByteArray& line);
    void replyLimitReached();
    void portLost(const QString& reason);
    void resetExchange();
    QString commandOf(Ask what) const;
    void send(const QString& command);

    TSerialPortNG m_port;
    ClockTimer m_replyLimit;
    BathProfile m_profile;
    QQueue<Ask> m_asks;    // the head is on the wire when m_asked
    bool m_asked = false;  // the head's command went out, its answer awaited
    QByteArray m_received; // bytes of a line not yet ended
};

// One look at the controller for the Test button: opens the port, asks the
// temperature and then the set point, says what came back and closes the
// port. Asynchronous: finished follows from the event loop (or at once from
// start when the port does not open).
class BathTest : public QObject {
    Q_OBJECT
public:
    explicit BathTest(QObject* parent = nullptr);
    ~BathTest() override;
    // Starts a test on Profile; one already going is ended first (it says
    // nothing more).
    void start(const BathProfile& profile);
    // Ends the test where it stands: the port closes, nothing more is said.
    void cancel();
    bool running() const { return m_controller.isOpen(); }

signals:
    // Ok when both answers came; Words what to show ("The bath controller on
    // /dev/pts/7 reads 20.003 °C (set point 20.000 °C).", or the failure's).
    void finished(bool ok, const QString& words);

private:
    void end(bool ok, const QString& words);

    BathController m_controller;
    double m_temperature = NAN;
};
