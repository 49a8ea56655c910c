// The serial port's settings: properties, the list of ports present, and the
// 27 values of its registry section.

#include "Registry.h"
#include "SerialPortNG.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
// One stored value: its name, its text form, and how its text is taken back.
struct Field {
    const char* name;
    std::function<QString(const TSerialPortNG&)> text;
    std::function<void(TSerialPortNG&, const QString&)> load;
};

// The getter's value is written as a decimal number. Text that Registry::parseInteger rejects
// leaves the setting untouched. A number it accepts still goes through the setter's own range
// check, so "9999999" for BaudRate changes nothing.
Field intField(const char* name, int (TSerialPortNG::*get)() const, void (TSerialPortNG::*set)(int))
{
    return {name, [get](const TSerialPortNG& p) { return QString::number((p.*get)()); },
            [set](TSerialPortNG& p, const QString& t) {
                int v = 0;
                if (Registry::parseInteger(t, v))
                    (p.*set)(v);
            }};
}

// Written as "1" or "0" and read back as an integer, where any non-zero value ("2", "-1") means
// true.
Field boolField(const char* name, bool (TSerialPortNG::*get)() const,
                void (TSerialPortNG::*set)(bool))
{
    return {name,
            [get](const TSerialPortNG& p) { return QString::fromLatin1((p.*get)() ? "1" : "0"); },
            [set](TSerialPortNG& p, const QString& t) {
                int v = 0;
                if (Registry::parseInteger(t, v))
                    (p.*set)(v != 0);
            }};
}

// A char is stored as the single character with the same code, taken unsigned so that 0xFF becomes
// U+00FF and not a negative value. Loading accepts only a text of exactly one character with a
// code up to 0xFF; any other text leaves the setting as it is.
Field charField(const char* name, char (TSerialPortNG::*get)() const,
                void (TSerialPortNG::*set)(char))
{
    return {name,
            [get](const TSerialPortNG& p) {
                return QString(QChar(static_cast<unsigned char>((p.*get)())));
            },
            [set](TSerialPortNG& p, const QString& t) {
                if (t.size() == 1 && t.at(0).unicode() <= 0xFF)
                    (p.*set)(static_cast<char>(t.at(0).unicode()));
            }};
}

// In the order they are written; "Active" is last.
const std::vector<Field>& fields()
{
    using P = TSerialPortNG;
    // Built once, on the first call, and shared by LoadSettings and StoreSettings. CommPort comes
    // first, so the name is set before the line settings. Active has no loader, so LoadSettings
    // skips it in the loop and handles it on its own.
    static const std::vector<Field> list = {
        {"CommPort", [](const P& p) { return p.CommPort(); },
         [](P& p, const QString& t) { p.setCommPort(t); }},
        intField("BaudRate", &P::BaudRate, &P::setBaudRate),
        intField("ParityType", &P::ParityType, &P::setParityType),
        charField("ParityErrorChar", &P::ParityErrorChar, &P::setParityErrorChar),
        boolField("ParityErrorReplacement", &P::ParityErrorReplacement,
                  &P::setParityErrorReplacement),
        intField("StopBits", &P::StopBits, &P::setStopBits),
        intField("DataBits", &P::DataBits, &P::setDataBits),
        charField("XONChar", &P::XONChar, &P::setXONChar),
        charField("XOFFChar", &P::XOFFChar, &P::setXOFFChar),
        intField("XONLimDiv", &P::XONLimDiv, &P::setXONLimDiv),
        intField("XOFFLimDiv", &P::XOFFLimDiv, &P::setXOFFLimDiv),
        intField("FlowControl", &P::FlowControl, &P::setFlowControl),
        boolField("StripNullChars", &P::StripNullChars, &P::setStripNullChars),
        charField("EventChar", &P::EventChar, &P::setEventChar),
        intField("RTOCharDelayTime", &P::RTOCharDelayTime, &P::setRTOCharDelayTime),
        intField("RTOExtraDelayTime", &P::RTOExtraDelayTime, &P::setRTOExtraDelayTime),
        intField("ClusterSize", &P::ClusterSize, &P::setClusterSize),
        intField("RxQueueSize", &P::RxQueueSize, &P::setRxQueueSize),
        intField("TxQueueSize", &P::TxQueueSize, &P::setTxQueueSize),
        intField("WTOCharDelayTime", &P::WTOCharDelayTime, &P::setWTOCharDelayTime),
        intField("WTOExtraDelayTime", &P::WTOExtraDelayTime, &P::setWTOExtraDelayTime),
        boolField("XTOAuto", &P::XTOAuto, &P::setXTOAuto),
        boolField("RTSState", &P::RTSState, &P::setRTSState),
        boolField("DTRState", &P::DTRState, &P::setDTRState),
        boolField("BREAKState", &P::BREAKState, &P::setBREAKState),
        intField("ErrorNoise", &P::ErrorNoise, &P::setErrorNoise),
        {"Active", [](const P& p) { return QString::fromLatin1(p.Active() ? "1" : "0"); }, nullptr},
    };
    return list;
}

// Both bounds are inclusive.
bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// Upper bounds of the header's ranges: 16777216 bytes for block and queue sizes, one second per
// character, one hour of extra delay.
constexpr int kMaxBytes = 16 * 1024 * 1024;
constexpr int kMaxCharUs = 1000000;
constexpr int kMaxExtraMs = 3600000;
} // namespace

// --- port list and storage ----------------------------------------------------

void TSerialPortNG::FillPortList(QStringList& list)
{
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        // Names are compared ignoring letter case, so "com3" is not added beside "COM3". Empty
        // names are skipped, and existing entries keep their places.
        const QString name = info.portName(); // "ttyUSB0" opens as /dev/ttyUSB0
        if (!name.isEmpty() && !list.contains(name, Qt::CaseInsensitive))
            list.append(name);
    }
}

namespace {
// A port's name as a path: port lists give bare names such as "ttyUSB0".
QString fullName(const QString& name)
{
#ifdef Q_OS_WIN
    return name;
#else
    // Outside Windows, a name containing a slash is taken as a path and any other name gets /dev/
    // in front: "ttyUSB0" gives "/dev/ttyUSB0".
    return name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
#endif
}
} // namespace

QString TSerialPortNG::devicePath(const QString& name)
{
#ifdef Q_OS_WIN
    return name;
#else
    // canonicalFilePath follows links and returns an empty string for a path that does not exist.
    // A missing device therefore keeps its plain path, and the open can report it as not found.
    const QString real = QFileInfo(fullName(name)).canonicalFilePath();
    return real.isEmpty() ? fullName(name) : real;
#endif
}

// "ttyUSB0" and "/dev/ttyUSB0" match here. A link under /dev/serial/by-id and the device it names
// do not match, even though devicePath opens both as one.
bool TSerialPortNG::samePort(const QString& a, const QString& b)
{
    // By name: a link keeps its own place in a port list (a stable name such
    // as one under /dev/serial/by-id stays the one chosen).
    return fullName(a).compare(fullName(b), Qt::CaseInsensitive) == 0;
}

int TSerialPortNG::updatePortList(QStringList& items,
                                  const std::function<void(QStringList&)>& lister,
                                  bool listInUse) const
{
    // A given lister takes the place of FillPortList entirely.
    if (lister)
        lister(items);
    else
        FillPortList(items);
    const QString inUse = CommPort();
    const auto listed = [&] {
        for (int i = 0; i < items.size(); ++i)
            if (samePort(items.at(i), inUse))
                return i;
        return -1;
    };
    // The port in use is appended only when no entry already names it, so a listed "ttyUSB0" is
    // not doubled by a CommPort of "/dev/ttyUSB0".
    if (listInUse && !inUse.isEmpty() && listed() < 0)
        items.append(inUse);
    // A stable sort keeps entries that differ only in letter case in their previous order.
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // The search runs again because the sort moves entries. With ttyS0 and ttyUSB0 listed and
    // /dev/ttyACM0 in use, the appended path sorts first ('/' comes before 't') and 0 is returned.
    return listed();
}

// "Active" is read first and acted on last; a value that is missing, not of
// its form or out of range leaves the setting as it is, except a missing
// "CommPort", which gives COM2. Nothing is reported.
void TSerialPortNG::LoadSettings(Registry& registry, const QString& section,
                                 const QString& portForRun)
{
    // Active is read before the loop and acted on after it, so the port opens only once every
    // value and portForRun are in place. A stored 0 leaves openAtEnd false, which does not close a
    // port that is already open.
    bool openAtEnd = false;
    try {
        int v = 0;
        if (Registry::parseInteger(
                registry.readString(section, QStringLiteral("Active"), QString()), v))
            openAtEnd = v != 0;
    } catch (const RegistryError&) {
    }
    // Each value is read in its own try, so a RegistryError on one value still lets the others
    // load.
    for (const Field& f : fields()) {
        if (!f.load)
            continue;
        const QString name = QString::fromLatin1(f.name);
        try {
            if (!registry.valueExists(section, name)) {
                // A missing name falls back to the same COM2 as the Settings default.
                if (name == QLatin1String("CommPort"))
                    setCommPort(QStringLiteral("COM2"));
                continue;
            }
            f.load(*this, registry.readString(section, name, QString()));
        } catch (const RegistryError&) {
        }
    }
    // Applied after the loop, so it overrides the stored name; an already open port is reopened on
    // it by setCommPort.
    if (!portForRun.isEmpty())
        setCommPort(portForRun);
    if (openAtEnd)
        setActive(true);
}

// Writes the 27 values in order and saves them in one pass; a store that
// refuses them ends it silently.
void TSerialPortNG::StoreSettings(Registry& registry, const QString& section,
                                  const QString& portToStore)
{
    // One try covers every write and the flush, so a RegistryError on any value skips the values
    // after it and the flush.
    try {
        for (const Field& f : fields()) {
            const QString name = QString::fromLatin1(f.name);
            // The substitute is used only for CommPort and only when it is non-empty.
            const bool port = name == QLatin1String("CommPort") && !portToStore.isEmpty();
            registry.writeString(section, name, port ? portToStore : f.text(*this));
        }
        registry.flush();
    } catch (const RegistryError&) {
    }
}

// --- properties ---------------------------------------------------------------

QString TSerialPortNG::CommPort() const
{
    return m_settings.commPort;
}

void TSerialPortNG::setCommPort(const QString& port)
{
    // The equality check is exact, so a change of letter case alone counts as a new name and
    // reopens an open port.
    if (port == m_settings.commPort || port.isEmpty() || port.size() > 255)
        return;
    m_settings.commPort = port;
    reopen();
}

int TSerialPortNG::BaudRate() const
{
    return m_settings.baudRate;
}

void TSerialPortNG::setBaudRate(int baud)
{
    // A refused value returns before applyToPort, so an open port is not touched.
    if (!inRange(baud, 1, 4000000))
        return;
    m_settings.baudRate = baud;
    applyToPort(Apply::Baud);
}

int TSerialPortNG::ParityType() const
{
    return m_settings.parityType;
}

void TSerialPortNG::setParityType(int v)
{
    // The range also keeps the value a valid index into the reader's five-entry parity table.
    if (!inRange(v, 0, 4))
        return;
    m_settings.parityType = v;
    applyToPort(Apply::Parity);
}

char TSerialPortNG::ParityErrorChar() const
{
    return m_settings.parityErrorChar;
}

void TSerialPortNG::setParityErrorChar(char c)
{
    // Any char is accepted. Values is enough, because the character is used only when take()
    // decodes marked bytes.
    m_settings.parityErrorChar = c;
    applyToPort(Apply::Values);
}

bool TSerialPortNG::ParityErrorReplacement() const
{
    return m_settings.parityErrorReplacement;
}

void TSerialPortNG::setParityErrorReplacement(bool v)
{
    // Termios makes the reader set or clear INPCK and PARMRK on Linux and reset its mark-decoding
    // state.
    m_settings.parityErrorReplacement = v;
    applyToPort(Apply::Termios);
}

int TSerialPortNG::StopBits() const
{
    return m_settings.stopBits;
}

void TSerialPortNG::setStopBits(int v)
{
    // The range keeps the value an index into the reader's three-entry stop-bit table.
    if (!inRange(v, 0, 2))
        return;
    m_settings.stopBits = v;
    applyToPort(Apply::StopBits);
}

int TSerialPortNG::DataBits() const
{
    return m_settings.dataBits;
}

void TSerialPortNG::setDataBits(int v)
{
    // The value is cast straight to QSerialPort::DataBits, whose enumerators are 5 to 8, and it
    // also counts in the XTOAuto character time.
    if (!inRange(v, 5, 8))
        return;
    m_settings.dataBits = v;
    applyToPort(Apply::DataBits);
}

char TSerialPortNG::XONChar() const
{
    return m_settings.xonChar;
}

void TSerialPortNG::setXONChar(char c)
{
    m_settings.xonChar = c;
    applyToPort(Apply::Termios);
}

char TSerialPortNG::XOFFChar() const
{
    return m_settings.xoffChar;
}

void TSerialPortNG::setXOFFChar(char c)
{
    m_settings.xoffChar = c;
    applyToPort(Apply::Termios);
}

int TSerialPortNG::XONLimDiv() const
{
    return m_settings.xonLimDiv;
}

void TSerialPortNG::setXONLimDiv(int v)
{
    // A refused value is not stored, but applyToPort still runs; with Values it only re-forms
    // waiting bytes under the current rule.
    if (inRange(v, 0, 100))
        m_settings.xonLimDiv = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::XOFFLimDiv() const
{
    return m_settings.xoffLimDiv;
}

void TSerialPortNG::setXOFFLimDiv(int v)
{
    if (inRange(v, 0, 100))
        m_settings.xoffLimDiv = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::FlowControl() const
{
    return m_settings.flowControl;
}

void TSerialPortNG::setFlowControl(int v)
{
    // Flow makes the reader reapply the termios characters and the lines, since RTS is left to the
    // handshake while this is 1.
    if (!inRange(v, 0, 2))
        return;
    m_settings.flowControl = v;
    applyToPort(Apply::Flow);
}

bool TSerialPortNG::StripNullChars() const
{
    return m_settings.stripNullChars;
}

void TSerialPortNG::setStripNullChars(bool v)
{
    // Only bytes read after the change are stripped; bytes already waiting are only re-formed into
    // blocks.
    m_settings.stripNullChars = v;
    applyToPort(Apply::Values);
}

char TSerialPortNG::EventChar() const
{
    return m_settings.eventChar;
}

void TSerialPortNG::setEventChar(char c)
{
    m_settings.eventChar = c;
    applyToPort(Apply::Values);
}

int TSerialPortNG::RTOCharDelayTime() const
{
    return m_settings.rtoCharDelayTime;
}

void TSerialPortNG::setRTOCharDelayTime(int v)
{
    // With 43 µs per byte and 250 ms extra, 100 waiting bytes close into a block 100 × 43 µs + 250
    // ms = 254.3 ms after the input was last seen empty.
    if (inRange(v, 0, kMaxCharUs))
        m_settings.rtoCharDelayTime = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::RTOExtraDelayTime() const
{
    return m_settings.rtoExtraDelayTime;
}

void TSerialPortNG::setRTOExtraDelayTime(int v)
{
    if (inRange(v, 0, kMaxExtraMs))
        m_settings.rtoExtraDelayTime = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::ClusterSize() const
{
    return m_settings.clusterSize;
}

void TSerialPortNG::setClusterSize(int v)
{
    // The minimum of 1 means every read that leaves bytes waiting closes them into a block at
    // once.
    if (inRange(v, 1, kMaxBytes))
        m_settings.clusterSize = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::RxQueueSize() const
{
    return m_settings.rxQueueSize;
}

void TSerialPortNG::setRxQueueSize(int v)
{
    if (!inRange(v, 0, kMaxBytes))
        return;
    // ReadBuffer hands the value to QSerialPort::setReadBufferSize, where 0 means the read buffer
    // has no limit.
    m_settings.rxQueueSize = v;
    applyToPort(Apply::ReadBuffer);
}

int TSerialPortNG::TxQueueSize() const
{
    return m_settings.txQueueSize;
}

void TSerialPortNG::setTxQueueSize(int v)
{
    if (inRange(v, 0, kMaxBytes))
        m_settings.txQueueSize = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::WTOCharDelayTime() const
{
    return m_settings.wtoCharDelayTime;
}

void TSerialPortNG::setWTOCharDelayTime(int v)
{
    // The write timer is rounded up to whole milliseconds: 10 bytes at 43 µs plus 250 ms is 250430
    // µs, so the timer is set to 251 ms.
    if (inRange(v, 0, kMaxCharUs))
        m_settings.wtoCharDelayTime = v;
    applyToPort(Apply::Values);
}

int TSerialPortNG::WTOExtraDelayTime() const
{
    return m_settings.wtoExtraDelayTime;
}

void TSerialPortNG::setWTOExtraDelayTime(int v)
{
    if (inRange(v, 0, kMaxExtraMs))
        m_settings.wtoExtraDelayTime = v;
    applyToPort(Apply::Values);
}

bool TSerialPortNG::XTOAuto() const
{
    return m_settings.xtoAuto;
}

void TSerialPortNG::setXTOAuto(bool v)
{
    // In 8N1 at 38400 baud, one character counts 20 half-bits, and (20 × 500000 + 38399) / 38400
    // gives 261 µs in place of both configured char times.
    m_settings.xtoAuto = v;
    applyToPort(Apply::Values);
}

bool TSerialPortNG::RTSState() const
{
    return m_settings.rtsState;
}

void TSerialPortNG::setRTSState(bool v)
{
    m_settings.rtsState = v;
    // The reader does not set RTS while FlowControl is 1; the value is kept for when the handshake
    // is off.
    applyToPort(Apply::Lines);
}

bool TSerialPortNG::DTRState() const
{
    return m_settings.dtrState;
}

void TSerialPortNG::setDTRState(bool v)
{
    m_settings.dtrState = v;
    applyToPort(Apply::Lines);
}

bool TSerialPortNG::BREAKState() const
{
    return m_settings.breakState;
}

void TSerialPortNG::setBREAKState(bool v)
{
    m_settings.breakState = v;
    // Lines also sets the break state, together with DTR and RTS.
    applyToPort(Apply::Lines);
}

int TSerialPortNG::ErrorNoise() const
{
    return m_settings.errorNoise;
}

void TSerialPortNG::setErrorNoise(int v)
{
    // A value outside 0..255 is not stored, but applyToPort with Values still runs.
    if (inRange(v, 0, 255))
        m_settings.errorNoise = v;
    applyToPort(Apply::Values);
}
