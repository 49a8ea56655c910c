/*
 * Interprets the thermometer's text command set and keeps the state those commands read and
 * change. respond strips line ends and either consumes the value announced by an earlier "!"
 * command or upper-cases and splits the line, and execute dispatches it to one handler per
 * command. Every reply is one CR-terminated line whose first field is the status. Settings,
 * coefficients, tables and memory slots are plain members, so later replies such as "SU" and "ME"
 * reflect earlier commands. Readings come from temperature(), which follows held values, a
 * simulated bath or a clock-driven room drift; noise is added, then channelValue converts the
 * result to the selected units.
 */
#include "SimInstrument.h"

#include "Thermometry.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

// Callendar-Van Dusen coefficients of a standard Pt100 (IEC 60751).
constexpr double kStandardA = 3.9083E-03;
constexpr double kStandardB = -5.775E-07;
constexpr double kStandardC = -4.183E-12;
constexpr double kStandardR0 = 100.0;

constexpr double kPi = 3.14159265358979323846;
// Half-width of the even noise added to each room reading; bathNoise also divides by it to get
// back spreads of width one.
constexpr double kNoiseCelsius = 0.004;
// Largest n that "DU" accepts for one dump.
constexpr int kMaxDumpEntries = 64;

// Sensor codes in the order of the settings reply: Pt100 first, then the
// thermocouple types.
const char kThermocoupleTypes[] = "?RSBJTEKN";

QByteArray statusLine(int status)
{
    // A reply of the status alone, e.g. statusLine(2) gives "2\r".
    return QByteArray::number(status) + '\r';
}

// A reply of the status 0 and the given fields.
QByteArray okLine(const QList<QByteArray>& fields)
{
    // Example: okLine({"5", "A"}) gives "0,5,A\r"; an empty list gives "0\r".
    QByteArray line("0");
    for (const QByteArray& field : fields)
        line += ',' + field;
    return line + '\r';
}

// Decimal number with the full stop, optional sign and exponent; blanks around
// it are allowed.
bool parseReal(const QByteArray& text, double* value)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (char ch : trimmed) {
        const bool allowed = (ch >= '0' && ch <= '9') || ch == '.' || ch == '+' || ch == '-' ||
                             ch == 'e' || ch == 'E';
        if (!allowed)
            return false;
    }
    bool ok = false;
    const double parsed = trimmed.toDouble(&ok);
    // isfinite refuses text that overflows, such as "1e999"; on any failure *value is left
    // unchanged.
    if (!ok || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

bool parseInt(const QByteArray& text, int lo, int hi, int* value)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Digits only, so a sign of either kind is refused and negative values can never be entered.
    for (char ch : trimmed) {
        if (ch < '0' || ch > '9')
            return false;
    }
    bool ok = false;
    const int parsed = trimmed.toInt(&ok);
    // lo and hi are both inclusive; toInt reports failure on overflow, so huge digit strings are
    // refused too.
    if (!ok || parsed < lo || parsed > hi)
        return false;
    *value = parsed;
    return true;
}

QByteArray fixed(double value, int decimals)
{
    // Example: fixed(2.5, 3) gives "2.500".
    return QByteArray::number(value, 'f', decimals);
}

// Readings logged in slot s (from 1): a slow drift, 3 decimals.
QVector<double> slotReadings(int s, int count)
{
    QVector<double> readings;
    readings.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Example for s = 1: i = 0 gives 21.1; i = 1 gives 21.1 + 0.02 + 0.01 sin 1 = 21.1284...,
        // which is stored as 21.128.
        const double reading = 21.0 + 0.1 * s + 0.02 * i + 0.01 * std::sin(i);
        readings.append(std::round(reading * 1000.0) / 1000.0);
    }
    return readings;
}

// A few logged readings per slot, so that the memory page has something to show.
QVector<QVector<double>> sampleSlots()
{
    // One count per slot, in slot order. Slots with 0 start empty, and "DU" on them always answers
    // BadArgument.
    const int counts[SimInstrument::SlotCount] = {20, 8, 9, 0, 1, 0, 17, 0, 0, 0, 0, 64, 0, 0, 0};
    QVector<QVector<double>> memory(SimInstrument::SlotCount);
    for (int s = 0; s < SimInstrument::SlotCount; ++s)
        memory[s] = slotReadings(s + 1, counts[s]);
    return memory;
}

} // namespace

SimInstrument::SimInstrument(Model model)
    : m_model(model), m_coeffA(kStandardA), m_coeffB(kStandardB), m_coeffC(kStandardC),
      m_coeffR(kStandardR0), m_correction{{0.0, 0.012}, {50.0, -0.008}, {100.0, 0.021}},
      m_probe{{100.012, 0.0}, {119.410, 50.0}, {138.520, 100.0}},
      m_probeSerial(model == Model::QZ7732 ? 1234 : 871), m_slots(sampleSlots())
{
    QElapsedTimer started;
    started.start();
    // The lambda holds its own copy of the started timer, so the clock keeps counting from
    // construction for as long as the object lives.
    m_clock = [started] { return started.nsecsElapsed() / 1e9; };
}

void SimInstrument::setTimeSource(std::function<double()> secondsSinceStart)
{
    // An empty function makes now() and the drift use time 0.
    m_clock = std::move(secondsSinceStart);
}

void SimInstrument::holdTemperatures(double channelA, double channelB)
{
    // Held values override both the bath and the room, and noise() returns 0 while they are held.
    m_held = true;
    m_heldTemperature[0] = channelA;
    m_heldTemperature[1] = channelB;
}

void SimInstrument::releaseTemperatures()
{
    m_held = false;
}

double SimInstrument::coefficient(char which) const
{
    switch (which) {
    case 'A':
        return m_coeffA;
    case 'B':
        return m_coeffB;
    case 'C':
        return m_coeffC;
    case 'R':
        return m_coeffR;
    default:
        return 0.0;
    }
}

double SimInstrument::temperature(int channel) const
{
    // Any channel other than 1 reads channel A's held value.
    if (m_held)
        return m_heldTemperature[channel == 1 ? 1 : 0];
    // A room drifting between about 21.4 and 23.8 C over an hour, with a small
    // ripple of five minutes; channel B sits a quarter of a degree colder.
    const double t = m_clock ? m_clock() : 0.0;
    // In the bath both channels take the bath's own temperature; they differ only later, through
    // their probe curves and noise.
    if (m_hasBath)
        return m_bath.temperature(t);
    const double room =
        22.6 + 1.1 * std::sin(2 * kPi * t / 3600.0) + 0.1 * std::sin(2 * kPi * t / 300.0);
    if (channel != 1)
        return room;
    return room - 0.25 + 0.05 * std::sin(2 * kPi * t / 700.0);
}

void SimInstrument::setBath(const SimBath& bath, const Cvd::Coefficients& probe,
                            double noiseCelsius)
{
    m_hasBath = true;
    // The bath is used from now on with the instrument's clock, so its plan is read at now() from
    // then on.
    m_bath = bath;
    m_probeCurve = probe;
    m_bathNoise = noiseCelsius;
}

void SimInstrument::setBathSetPoint(double celsius, SimBath::LaterSteps later)
{
    // The change takes effect at the clock's current time, so steps planned for earlier times are
    // not replayed.
    m_bath.setSetPoint(now(), celsius, later);
}

void SimInstrument::setBathRamp(double celsiusPerMinute)
{
    m_bath.setRamp(now(), celsiusPerMinute);
}

double SimInstrument::bathSetPoint() const
{
    return m_bath.setPoint(now());
}

QByteArray SimInstrument::respond(const QByteArray& commandLine)
{
    QByteArray line = commandLine;
    // Removes every CR and LF, not just the trailing ones, before the pending check, so value
    // lines arrive clean as well.
    line.replace('\n', QByteArray());
    line.replace('\r', QByteArray());
    // A value line is taken raw: it is not upper-cased or split, and it does not set the remote
    // flag.
    if (m_pending != Pending::None)
        return acceptPendingValue(line);

    const QByteArray words = line.simplified().toUpper();
    // A line that is empty or holds only blanks answers UnknownCommand and leaves the remote flag
    // unchanged.
    if (words.isEmpty())
        return statusLine(UnknownCommand);
    m_remote = true; // any traffic takes the instrument out of local control
    // simplified() collapses runs of blanks, so splitting on one space gives no empty words.
    return execute(words.split(' '));
}

QByteArray SimInstrument::execute(const QList<QByteArray>& words)
{
    // Commands that take no arguments refuse any.
    static const QList<QByteArray> bareCommands{
        "ID", "SU", "ME", "LR", "HR", "LO", "X@", "Y@", "Z@", "R@", "A@", "B@", "D@",
        "X!", "Y!", "Z!", "R!", "S!", "&R", "LI", "LP", "S@", "FP", "SP", "LM"};
    // Commands of one argument.
    static const QList<QByteArray> settingCommands{"IN", "SE", "UN", "CM", "CO"};

    const QByteArray& keyword = words.first();
    // words includes the keyword, so bare commands need exactly one word and setting commands
    // exactly two.
    if (bareCommands.contains(keyword) && words.size() != 1)
        return statusLine(BadArgument);
    if (settingCommands.contains(keyword) && words.size() != 2)
        return statusLine(BadArgument);
    // value(1) is empty when there is no second word; the setting commands have already been
    // checked for exactly two words.
    const QByteArray arg = words.value(1);

    if (keyword == "ID")
        return identify();
    if (keyword == "SU")
        return settingsReply();
    if (keyword == "ME")
        return measure();
    if (keyword == "IN")
        return setInput(arg);
    if (keyword == "SE")
        return setSensor(arg);
    if (keyword == "UN")
        return setUnits(arg);
    if (keyword == "CM")
        return setMode(m_coeffMode, arg);
    if (keyword == "CO")
        return setMode(m_corrMode, arg);
    if (keyword == "LR" || keyword == "HR") {
        // decimals() adds this 0 or 1 to the base number of decimals.
        m_resolution = keyword == "HR" ? 1 : 0;
        return statusLine(Ok);
    }
    if (keyword == "LO") {
        m_remote = false;
        return statusLine(Ok);
    }
    // "S@" is excluded because it reports the probe serial. The list check sends unknown keywords
    // such as "Q@" to UnknownCommand. "D@" reaches the default case, which is C in millionths.
    if (keyword.endsWith('@') && keyword != "S@" && bareCommands.contains(keyword))
        return coefficientRead(keyword[0]);
    // The command itself answers Ok at once; the next line is then taken as its value. "S!" falls
    // to the default, the probe serial.
    if (keyword.endsWith('!') && bareCommands.contains(keyword)) {
        switch (keyword[0]) {
        case 'X':
            m_pending = Pending::CoeffA;
            break;
        case 'Y':
            m_pending = Pending::CoeffB;
            break;
        case 'Z':
            m_pending = Pending::CoeffC;
            break;
        case 'R':
            m_pending = Pending::CoeffR;
            break;
        default:
            m_pending = Pending::ProbeSerial;
            break;
        }
        return statusLine(Ok);
    }
    // Acknowledged with no change of state.
    if (keyword == "&R" || keyword == "SP")
        return statusLine(Ok);
    if (keyword == "LI")
        return listTable(m_correction);
    // "E1", "E2" and "DU" are in neither list; their handlers check the word count themselves.
    if (keyword == "E1")
        return setTableRow(m_correction, words);
    if (keyword == "LP")
        return listTable(m_probe);
    if (keyword == "E2")
        return setTableRow(m_probe, words);
    if (keyword == "S@")
        return okLine({QByteArray::number(m_probeSerial)});
    if (keyword == "FP") {
        // After this "SU" reports 0 probe rows and "S@" reports serial 0.
        m_probe.clear();
        m_probeSerial = 0;
        return statusLine(Ok);
    }
    if (keyword == "LM") {
        QList<QByteArray> counts;
        // Right after construction this gives "0,20,8,9,0,1,0,17,0,0,0,0,64,0,0,0\r".
        for (const QVector<double>& slot : m_slots)
            counts.append(QByteArray::number(slot.size()));
        return okLine(counts);
    }
    if (keyword == "DU")
        return dump(words);
    return statusLine(UnknownCommand);
}

QByteArray SimInstrument::acceptPendingValue(const QByteArray& line)
{
    const Pending pending = m_pending;
    // Cleared before parsing, so a bad value answers BadArgument and the next line is read as a
    // command again.
    m_pending = Pending::None;
    if (pending == Pending::ProbeSerial) {
        int serial = 0;
        // Serials must be 0 to 9999, digits only.
        if (!parseInt(line, 0, 9999, &serial))
            return statusLine(BadArgument);
        m_probeSerial = serial;
        return statusLine(Ok);
    }
    double value = 0.0;
    if (!parseReal(line, &value))
        return statusLine(BadArgument);
    switch (pending) {
    case Pending::CoeffA:
        m_coeffA = value;
        break;
    case Pending::CoeffB:
        m_coeffB = value;
        break;
    case Pending::CoeffC:
        m_coeffC = value;
        break;
    case Pending::CoeffR:
        m_coeffR = value;
        break;
    default:
        break;
    }
    return statusLine(Ok);
}

QByteArray SimInstrument::identify() const
{
    // An empty m_serial falls back to the model's own serial; the first two fields differ by
    // model.
    if (m_model == Model::QZ7731)
        return okLine({"1", "V1.12", m_serial.isEmpty() ? QByteArray("03125") : m_serial});
    return okLine({"0", "V2.07", m_serial.isEmpty() ? QByteArray("04711") : m_serial});
}

// Status, the remote flag, units, input, sensors, CJC modes, resolution,
// coefficient mode, correction-table rows, correction mode, probe-table rows.
QByteArray SimInstrument::settingsReply() const
{
    // Example of the packed sensor field: A Pt100 (0) and B type K (7) give 7 * 256 + 0 = 1792.
    return okLine({QByteArray::number(m_remote ? 1 : 0), QByteArray::number(m_units),
                   QByteArray::number(m_input), QByteArray::number(m_sensor[1] * 256 + m_sensor[0]),
                   QByteArray::number(m_cjc[1] * 256 + m_cjc[0]), QByteArray::number(m_resolution),
                   QByteArray::number(m_coeffMode), QByteArray::number(m_correction.size()),
                   QByteArray::number(m_corrMode), QByteArray::number(m_probe.size())});
}

double SimInstrument::channelValue(int channel, double celsius) const
{
    // Units 0 means ohms for a platinum sensor and EMF for a thermocouple, so the sensor decides
    // which is returned.
    switch (m_units) {
    case 0:
        if (isThermocouple(channel))
            return 1000.0 * Thermometry::thermocoupleMillivolts(
                                kThermocoupleTypes[m_sensor[channel]], celsius);
        // Uses the stored coefficients, so values written with "X!" and the like change the
        // reported ohms. With the standard values, 100 C gives 138.5055 ohms.
        return Thermometry::platinumResistance(celsius, m_coeffA, m_coeffB, m_coeffC, m_coeffR);
    case 2:
        // Example: 22.6 C reads 295.75 K, or 72.68 F below.
        return celsius + 273.15;
    case 3:
        return celsius * 1.8 + 32.0;
    default:
        return celsius;
    }
}

// Ohms to 0.001 or 0.0001, EMF in microvolts to 0.1 or 0.01, temperatures to
// 0.01 or 0.001.
int SimInstrument::decimals() const
{
    if (m_units == 0)
        return (isThermocouple(activeChannel()) ? 1 : 3) + m_resolution;
    return 2 + m_resolution;
}

double SimInstrument::noise()
{
    if (m_held)
        return 0.0;
    // xorshift32: cheap and reproducible from one state word.
    m_noiseState ^= m_noiseState << 13;
    m_noiseState ^= m_noiseState >> 17;
    m_noiseState ^= m_noiseState << 5;
    // Dividing by 2^31 maps the state to [0, 2), so the noise lies in [-0.004, 0.004) C.
    return kNoiseCelsius * (m_noiseState / 2147483648.0 - 1.0);
}

// About normal: the sum of three even spreads has their variance added.
double SimInstrument::bathNoise()
{
    double sum = 0.0;
    // Each unit spread has variance 1/3, so the sum has variance 1 and m_bathNoise becomes its
    // standard deviation. With held temperatures every term is 0.
    for (int i = 0; i < 3; ++i)
        sum += noise() / kNoiseCelsius;
    return m_bathNoise * sum;
}

double SimInstrument::bathChannelValue(int channel)
{
    // Each call draws fresh noise, so in A-B the two channels vary independently.
    const double celsius = temperature(channel) + bathNoise();
    if (isThermocouple(channel))
        return channelValue(channel, celsius);
    double ohms = 0.0;
    // Only channel A uses the reference thermometer; channel B always follows the probe curve, and
    // A otherwise uses the nominal curve.
    if (channel == 0 && m_referenceThermometer)
        ohms = Its90::resistanceAt(*m_referenceThermometer, celsius);
    else
        ohms = Cvd::resistance(channel == 1 ? m_probeCurve : Cvd::nominal(), celsius);
    if (m_units == 0)
        return ohms;
    // Mode 1 covers channel 0 and mode 2 covers channel 1; for example, channel B under mode 1 is
    // converted with the nominal curve.
    const bool covered = m_coeffMode == 3 || m_coeffMode == channel + 1;
    const Cvd::Coefficients stored{m_coeffR, m_coeffA, m_coeffB, m_coeffC};
    // The true ohms are converted back through the chosen curve, so stored coefficients that do
    // not match the probe show up as a temperature error.
    const double measured = Cvd::temperature(covered ? stored : Cvd::nominal(), ohms);
    return channelValue(channel, measured);
}

QByteArray SimInstrument::measure()
{
    if (m_hasBath) {
        // In A-B each channel is converted to the current units first; the reply is their
        // difference.
        const double value = m_input == 2 ? bathChannelValue(0) - bathChannelValue(1)
                                          : bathChannelValue(activeChannel());
        return okLine({fixed(value, decimals())});
    }
    double value = 0.0;
    if (m_input == 2) {
        // A is drawn before B, and each draw advances the shared noise state.
        const double a = temperature(0) + noise();
        const double b = temperature(1) + noise();
        value = channelValue(0, a) - channelValue(1, b);
    } else {
        const int channel = activeChannel();
        value = channelValue(channel, temperature(channel) + noise());
    }
    return okLine({fixed(value, decimals())});
}

QByteArray SimInstrument::coefficientRead(char command) const
{
    switch (command) {
    case 'X':
        // Example: the standard A gives "3.9083E-03".
        return okLine({QByteArray::number(m_coeffA, 'E', 4)});
    case 'Y':
        return okLine({QByteArray::number(m_coeffB, 'E', 4)});
    case 'Z':
        return okLine({QByteArray::number(m_coeffC, 'E', 4)});
    case 'R':
        return okLine({fixed(m_coeffR, 4)});
    // The same coefficients in millionths.
    case 'A':
        // Example: the standard A gives 3908.3.
        return okLine({QByteArray::number(m_coeffA * 1e6, 'G', 6)});
    case 'B':
        return okLine({QByteArray::number(m_coeffB * 1e6, 'G', 6)});
    default:
        return okLine({QByteArray::number(m_coeffC * 1e6, 'G', 6)});
    }
}

QByteArray SimInstrument::setInput(const QByteArray& arg)
{
    static const QList<QByteArray> inputs{"A", "B", "A-B"};
    // The match is exact on the upper-cased argument; the list index is the input code: 0 A, 1 B,
    // 2 A-B.
    const int input = inputs.indexOf(arg);
    if (input < 0)
        return statusLine(BadArgument);
    m_input = input;
    return statusLine(Ok);
}

QByteArray SimInstrument::setSensor(const QByteArray& arg)
{
    static const QList<QByteArray> sensors{"PRT", "R", "S", "B", "J", "T", "E", "K", "N"};
    // "PT100" is another name for "PRT". The index is the sensor code, in the same order as
    // kThermocoupleTypes.
    const int sensor = arg == "PT100" ? 0 : sensors.indexOf(arg);
    if (sensor < 0)
        return statusLine(BadArgument);
    // The QZ7731 has platinum resistance inputs only.
    if (m_model == Model::QZ7731 && sensor != 0)
        return statusLine(NotAvailable);
    // Applies to the active channel, which is A when the input is A-B.
    m_sensor[activeChannel()] = sensor;
    return statusLine(Ok);
}

QByteArray SimInstrument::setUnits(const QByteArray& arg)
{
    // "OH" needs a platinum active channel and "MV" a thermocouple; both store units 0.
    const bool thermocouple = isThermocouple(activeChannel());
    int units = -1;
    if (arg == "OH") {
        if (thermocouple)
            return statusLine(NotAvailable);
        units = 0;
    } else if (arg == "MV") {
        if (!thermocouple)
            return statusLine(NotAvailable);
        units = 0;
    } else if (arg == "C") {
        units = 1;
    } else if (arg == "K") {
        units = 2;
    } else if (arg == "F") {
        units = 3;
    } else {
        return statusLine(BadArgument);
    }
    // Units are not checked again when the sensor changes later.
    m_units = units;
    return statusLine(Ok);
}

QByteArray SimInstrument::setMode(int& mode, const QByteArray& arg)
{
    static const QList<QByteArray> modes{"OFF", "A", "B", "AB"};
    const int index = modes.indexOf(arg);
    if (index < 0)
        return statusLine(BadArgument);
    // Writes through the reference into m_coeffMode or m_corrMode: 0 OFF, 1 A, 2 B, 3 AB.
    mode = index;
    return statusLine(Ok);
}

// "E1 N i value degC": row i (from 0) of a table that now has N rows.
QByteArray SimInstrument::setTableRow(Table& table, const QList<QByteArray>& words)
{
    int rows = 0;
    int row = 0;
    double value = 0.0;
    double celsius = 0.0;
    // Example: "E1 3 1 119.4 50" gives rows 3 and row 1 (of 0 to 2), then stores the pair (119.4,
    // 50).
    if (words.size() != 5 || !parseInt(words[1], 1, MaxTableRows, &rows) ||
        !parseInt(words[2], 0, rows - 1, &row) || !parseReal(words[3], &value) ||
        !parseReal(words[4], &celsius))
        return statusLine(BadArgument);
    // Resizing drops rows beyond the new count or pads new rows with (0, 0).
    table.resize(rows);
    table[row] = qMakePair(value, celsius);
    return statusLine(Ok);
}

// Status, the row count and four unused fields, then per row: value, row
// number, degrees Celsius, "C"; "Done" at the end.
QByteArray SimInstrument::listTable(const Table& table) const
{
    QList<QByteArray> fields{QByteArray::number(table.size()), "0", "0", "0", "0"};
    for (int i = 0; i < table.size(); ++i) {
        // Rows are listed from 1 although "E1" numbers them from 0. Example with one row (100.012,
        // 0): "0,1,0,0,0,0,100.012,1,0.000,C,Done\r".
        fields << fixed(table[i].first, 3) << QByteArray::number(i + 1) << fixed(table[i].second, 3)
               << "C";
    }
    fields << "Done";
    return okLine(fields);
}

void SimInstrument::setMemorySlot(int s, const QVector<double>& readings)
{
    if (s >= 1 && s <= SlotCount)
        m_slots[s - 1] = readings.mid(0, MaxSlotEntries);
}

void SimInstrument::fillMemorySlot(int s, int count)
{
    // The count is clamped to 0 to MaxSlotEntries; the slot number also offsets the drift values.
    setMemorySlot(s, slotReadings(s, qBound(0, count, int(MaxSlotEntries))));
}

// "DU s a n": status, slot, first entry, up to n readings from entry a (from 1),
// then "END".
QByteArray SimInstrument::dump(const QList<QByteArray>& words) const
{
    int slot = 0;
    int first = 0;
    int count = 0;
    // Each field is digits only. The first entry may be as large as 2^20 and the count 1 to
    // kMaxDumpEntries.
    if (words.size() != 4 || !parseInt(words[1], 1, SlotCount, &slot) ||
        !parseInt(words[2], 1, 1 << 20, &first) || !parseInt(words[3], 1, kMaxDumpEntries, &count))
        return statusLine(BadArgument);
    const QVector<double>& readings = m_slots[slot - 1];
    // first may equal the slot's size, which returns only the last reading.
    if (first > readings.size())
        return statusLine(BadArgument);
    QList<QByteArray> fields{QByteArray::number(slot), QByteArray::number(first)};
    // Example: 20 readings and "DU 1 18 5" give last = min(20, 22) = 20, so entries 18 to 20 are
    // returned.
    const int last = qMin(readings.size(), first - 1 + count);
    for (int i = first - 1; i < last; ++i)
        fields << fixed(readings[i], 3);
    fields << "END";
    return okLine(fields);
}
