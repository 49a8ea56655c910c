/*
 * Turns the fields of the instrument's "ID" and "SU" replies into an InstrumentId and the shared
 * InstrumentState, and turns that state back into display names, units symbols and setting-command
 * text. Decoding writes the state, while the naming and command functions only read it, so they
 * show the settings as last decoded. Codes outside a known list are not rejected: names fall back
 * to the number or to a catch-all entry, and commands fall back to their last choice.
 */
#include "InstrumentSettings.h"

#include "Errors.h"
#include "TextUtils.h"

namespace {
// An index outside Items gives its number as text: code 5 on the four CJC names gives "5", and so
// does -1 give "-1".
QString listItem(const QStringList& items, int32_t code)
{
    return code >= 0 && code < items.size() ? items.at(code) : QString::number(code);
}
} // namespace

InstrumentId DecodeIdReply(const QStringList& fields)
{
    InstrumentId id;
    id.model = StrToInt(fieldAt(fields, 1));
    id.firmware = fieldAt(fields, 2);
    id.serial = fieldAt(fields, 3);
    return id;
}

QString ModelName(int32_t model)
{
    if (model == 0)
        return QStringLiteral("QZ7732");
    if (model == 1)
        return QStringLiteral("QZ7731");
    return QString();
}

QString DescribeInstrument(const InstrumentId& id)
{
    // An unknown model code still names itself: model 3, firmware "F" and serial "S" give "model 3
    // F/S".
    const QString name = ModelName(id.model);
    return QStringLiteral("%1 %2/%3")
        .arg(name.isEmpty() ? QStringLiteral("model %1").arg(id.model) : name, id.firmware,
             id.serial);
}

void DecodeSetupReply(const QStringList& fields, InstrumentState& state)
{
    auto field = [&fields](int index) { return StrToInt(fieldAt(fields, index)); };
    state.Units = field(2);
    state.Input = field(3);
    // Field 4 packs both channels: 515 gives SensorA 515 % 256 = 3 ("B") and SensorB 515 / 256 = 2
    // ("S"). Field 5 packs the two CJC codes the same way.
    const int32_t sensors = field(4);
    state.SensorA = sensors % 256;
    state.SensorB = sensors / 256;
    const int32_t cjc = field(5);
    state.CJCA = cjc % 256;
    state.CJCB = cjc / 256;
    state.Resolution = field(6);
    state.CoeffMode = field(7);
    // Fields 8 and 10 are converted and then dropped, so a value there that is not a number still
    // fails the decode.
    field(8);
    state.CorrMode = field(9);
    field(10);
}

int32_t UnitsSensor(const InstrumentState& state)
{
    // Input 2 (A-B) counts as channel A here, so a difference reading takes its units from sensor
    // A.
    return state.Input == 0 || state.Input == 2 ? state.SensorA : state.SensorB;
}

int32_t LabelSensor(const InstrumentState& state)
{
    return state.Input == 1 ? state.SensorB : state.SensorA;
}

QString InputName(int32_t code)
{
    switch (code) {
    case 0:
        return QStringLiteral("A");
    case 1:
        return QStringLiteral("B");
    default:
        return QStringLiteral("A-B");
    }
}

QString SensorName(int32_t code)
{
    static const char* const names[] = {"Pt100", "R", "S", "B", "J", "T", "E", "K"};
    if (code >= 0 && code < 8)
        return QString::fromLatin1(names[code]);
    return QStringLiteral("N");
}

QStringList UnitsNames(const InstrumentState& state)
{
    // Only the first entry depends on the state, so the list always has four items and a Units
    // code keeps its position when the sensor changes.
    const bool volts = UnitsInVolts(state.ModelIndex, UnitsSensor(state));
    return {volts ? QStringLiteral("uV") : QStringLiteral("Ohms"), QStringLiteral("\u00B0C"),
            QStringLiteral("Kelvin"), QStringLiteral("\u00B0F")};
}

QList<QPair<QString, QString>> SetupValues(const InstrumentState& state)
{
    const QStringList cjc = {QStringLiteral("Internal"), QStringLiteral("PT100A"),
                             QStringLiteral("PT100B"), QStringLiteral("Manual")};
    const QStringList modes = {QStringLiteral("OFF"), QStringLiteral("A"), QStringLiteral("B"),
                               QStringLiteral("AB")};
    return {
        {QStringLiteral("input"), InputName(state.Input)},
        {QStringLiteral("sensorA"), SensorName(state.SensorA)},
        {QStringLiteral("sensorB"), SensorName(state.SensorB)},
        {QStringLiteral("cjcA"), listItem(cjc, state.CJCA)},
        {QStringLiteral("cjcB"), listItem(cjc, state.CJCB)},
        {QStringLiteral("units"), listItem(UnitsNames(state), state.Units)},
        {QStringLiteral("resolution"),
         listItem({QStringLiteral("LO"), QStringLiteral("HI")}, state.Resolution)},
        {QStringLiteral("coefficients"), listItem(modes, state.CoeffMode)},
        {QStringLiteral("corrections"), listItem(modes, state.CorrMode)},
    };
}

QString UnitsSymbol(const InstrumentState& state)
{
    // value() gives an empty name for a Units code outside the list, and that empty name falls
    // through to the last return. "°C" and "°F" also pass through unchanged.
    const QString name = UnitsNames(state).value(state.Units);
    if (name == QLatin1String("Ohms"))
        return QStringLiteral("\u03A9");
    if (name == QLatin1String("uV"))
        return QStringLiteral("\u00B5V");
    if (name == QLatin1String("Kelvin"))
        return QStringLiteral("K");
    return name;
}

QString SensorCommand(int code)
{
    static const char* const commands[] = {"SE PRT", "SE R", "SE S", "SE B",
                                           "SE J",   "SE T", "SE E", "SE K"};
    // Sensor 0 is sent as "SE PRT", not as the displayed "Pt100"; the other indexes match
    // SensorName.
    return code >= 0 && code < 8 ? QString::fromLatin1(commands[code]) : QStringLiteral("SE N");
}

QString ModeCommand(const char* prefix, int index)
{
    static const char* const modes[] = {"OFF", "A", "B"};
    // Prefix is used as given, so it carries its own blank: "CM " with index 3 gives "CM AB".
    return QString::fromLatin1(prefix) +
           (index >= 0 && index < 3 ? QString::fromLatin1(modes[index]) : QStringLiteral("AB"));
}

QString InputCommand(int code)
{
    return QStringLiteral("IN ") + InputName(code);
}

QString UnitsCommand(int index, bool volts)
{
    switch (index) {
    case 0:
        // Index 0 is the only command that depends on the sensor kind: "UN mV" for a voltage, "UN
        // OH" for a resistance.
        return volts ? QStringLiteral("UN mV") : QStringLiteral("UN OH");
    case 1:
        return QStringLiteral("UN C");
    case 2:
        return QStringLiteral("UN K");
    default:
        return QStringLiteral("UN F");
    }
}

bool UnitsInVolts(int32_t model, int32_t unitsSensor)
{
    // Model 1 always gives false, whatever the sensor. On model 0, only sensor code 0 (Pt100)
    // gives a resistance.
    return model == 0 && unitsSensor != 0;
}
