// Platform: the serial-port component. One port on QSerialPort, watched by a
// reader thread of its own that forms received bytes into blocks in real time
// and writes at once; blocks and write completions are delivered on the
// owner's thread one at a time, in order and never re-entrantly; its settings
// stored in and loaded from the registry.
#pragma once

#include "SerialLink.h"

#include <QStringList>
#include <functional>
#include <memory>

class Registry;

class TSerialPortNG : public SerialLink {
    Q_OBJECT
public:
    explicit TSerialPortNG(QObject* parent = nullptr);
    ~TSerialPortNG() override;

    // --- sending -----------------------------------------------------------
    // Starts transmitting Data and returns at once; empty data sends nothing.
    // OnWriteDone follows when the write has ended (complete or cut by the
    // write time-out). A send while a write is in progress is queued. A write
    // that cannot start (port closed, refused) raises no OnWriteDone.
    void SendText(const QByteArray& data) override;
    // Bytes written by the last finished write, and the bytes that write was
    // handed (its own length, whatever was sent after it).
    int WrittenBytes() const override;
    int WriteLength() const override;

    // --- receiving ---------------------------------------------------------
    // Byte count of the oldest block not yet taken; -1 when there is none.
    int PendingClusterLength() const override;
    // Line-error flags of that block (0 = clean; 0 when there is none):
    //   0x01 input buffer overflow, 0x02 receive overrun, 0x04 parity error,
    //   0x08 framing error, 0x10 break. Known only where the driver counts
    //   line errors (a UART on Linux; not a pseudo-terminal) or where parity-
    //   error replacement marks the bad bytes (reported as 0x04).
    int PendingClusterHasError() const override;
    // Removes and returns the oldest block; empty when there is none.
    QByteArray TakeCluster() override;

    // --- open and close ----------------------------------------------------
    bool Active() const override;
    // true opens CommPort with the current settings (stays false, silently,
    // when it cannot); false closes. Setting the current state does nothing.
    void setActive(bool active);
    // Why the last setActive(true) failed (Kind None after one that worked):
    // NotFound when there is no such device; Refused for any other refusal
    // (no permission, in use), Text the system's reason.
    struct OpenFailure {
        enum Kind { None, NotFound, Refused } kind = None;
        QString text;
    };
    OpenFailure lastOpenFailure() const { return m_openFailure; }
    // The port was last closed by setActive(false), not lost by itself.
    bool closedOnPurpose() const { return m_closedOnPurpose; }
    // The message for Port that did not open: not found; permission denied
    // (with the dialout-group hint) when this user may not use the device
    // (Accessible false); otherwise busy, with the system's reason.
    static QString openFailureText(const QString& port, const OpenFailure& failure,
                                   bool accessible);
    // That message for the last failed open of this port.
    QString lastOpenFailureText() const;

    // --- port list and settings storage ------------------------------------
    // Adds every serial port present that is not yet in the list.
    static void FillPortList(QStringList& list);
    // Brings a port list of a selector up to date: the ports present are added
    // (by Lister, FillPortList when none), and with ListInUse the port in use,
    // open or not (the system does not list a pseudo-terminal or a port
    // unplugged); the list is sorted alphabetically, letter case ignored.
    // Returns the index of the port in use (a device path and its bare name,
    // /dev/ttyUSB0 and ttyUSB0, are one port), -1 when it is not listed.
    int updatePortList(QStringList& items, const std::function<void(QStringList&)>& lister = {},
                       bool listInUse = true) const;
    // The two names denote the same port.
    static bool samePort(const QString& a, const QString& b);
    // PortForRun, when given, replaces the stored port before the port opens.
    void LoadSettings(Registry& registry, const QString& section,
                      const QString& portForRun = QString());
    // PortToStore, when given, is stored in place of the port in use (a port
    // given for one run only).
    void StoreSettings(Registry& registry, const QString& section,
                       const QString& portToStore = QString());
    // The path a port is opened by: a bare name ("ttyUSB0") under /dev/, and
    // a link resolved to the device it names, so that one device under two
    // names meets one lock (Windows: the name as it is).
    static QString devicePath(const QString& name);

    // --- settings (names as stored) ----------------------------------------
    // A setter given a value outside its range keeps the current value.
    // Settings made while the port is open apply to it at once.
    QString CommPort() const;
    // A different name reopens an open port on it (closed when that fails).
    // "COM2", "ttyUSB0" (taken as /dev/ttyUSB0) and full device paths work;
    // empty names and names over 255 characters are refused.
    void setCommPort(const QString& port);
    int BaudRate() const;
    void setBaudRate(int baud); // 1..4000000
    int ParityType() const;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    void setParityType(int v);
    char ParityErrorChar() const;
    void setParityErrorChar(char c);
    bool ParityErrorReplacement() const;
    void setParityErrorReplacement(bool v);
    int StopBits() const; // 0 one, 1 one and a half, 2 two
    void setStopBits(int v);
    int DataBits() const; // 5..8
    void setDataBits(int v);
    char XONChar() const;
    void setXONChar(char c);
    char XOFFChar() const;
    void setXOFFChar(char c);
    int XONLimDiv() const; // 0..100 (percent of the input queue)
    void setXONLimDiv(int v);
    int XOFFLimDiv() const; // 0..100
    void setXOFFLimDiv(int v);
    int FlowControl() const; // 0 none, 1 RTS/CTS, 2 XON/XOFF
    void setFlowControl(int v);
    bool StripNullChars() const;
    void setStripNullChars(bool v);
    char EventChar() const;
    void setEventChar(char c);
    int RTOCharDelayTime() const; // microseconds per received byte, 0..1000000
    void setRTOCharDelayTime(int v);
    int RTOExtraDelayTime() const; // milliseconds, 0..3600000
    void setRTOExtraDelayTime(int v);
    int ClusterSize() const; // bytes, 1..16777216
    void setClusterSize(int v);
    int RxQueueSize() const; // bytes read ahead, 0 (no limit)..16777216
    void setRxQueueSize(int v);
    int TxQueueSize() const; // 0..16777216
    void setTxQueueSize(int v);
    int WTOCharDelayTime() const; // microseconds per written byte, 0..1000000
    void setWTOCharDelayTime(int v);
    int WTOExtraDelayTime() const; // milliseconds, 0..3600000
    void setWTOExtraDelayTime(int v);
    // true: both time-outs use the time one character takes at the current
    // baud rate and frame in place of RTOCharDelayTime and WTOCharDelayTime.
    bool XTOAuto() const;
    void setXTOAuto(bool v);
    bool RTSState() const;
    void setRTSState(bool v);
    bool DTRState() const;
    void setDTRState(bool v);
    bool BREAKState() const;
    void setBREAKState(bool v);
    int ErrorNoise() const; // 0..255
    void setErrorNoise(int v);

    // Signals (from SerialLink): OnRxClusterEvent once per block appended to
    // the queue, in arrival order, never nested; OnWriteDone when a write has
    // ended, with WrittenBytes telling how much went out.

signals:
    // The open port closed by itself (device gone, line hung up); Reason says
    // what the driver reported. Delivered in order with the blocks.
    void portLost(const QString& reason);

private:
    struct Settings {
        QString commPort = QStringLiteral("COM2");
        int baudRate = 38400;
        int parityType = 0;
        char parityErrorChar = '?';
        bool parityErrorReplacement = false;
        int stopBits = 0;
        int dataBits = 8;
        char xonChar = 0x11;
        char xoffChar = 0x13;
        int xonLimDiv = 66;
        int xoffLimDiv = 10;
        int flowControl = 0;
        bool stripNullChars = false;
        char eventChar = 0;
        int rtoCharDelayTime = 43;
        int rtoExtraDelayTime = 250;
        int clusterSize = 3072;
        int rxQueueSize = 4096;
        int txQueueSize = 4096;
        int wtoCharDelayTime = 43;
        int wtoExtraDelayTime = 250;
        bool xtoAuto = false;
        bool rtsState = true;
        bool dtrState = true;
        bool breakState = false;
        int errorNoise = 255;
    };
    // What a changed setting needs done to an open port.
    // What a changed setting needs done to an open port (Values: nothing but
    // the new values for block forming and writing).
    enum class Apply { Values, Baud, DataBits, Parity, StopBits, Flow, Termios, Lines, ReadBuffer };
    void applyToPort(Apply what); // hands the settings to the reader; applies while open
    void reopen();                // closes and opens again when open

    Settings m_settings;
    bool m_closedOnPurpose = false;
    OpenFailure m_openFailure;
    struct Reader;
    struct Impl;
    std::unique_ptr<Impl> d;
};
