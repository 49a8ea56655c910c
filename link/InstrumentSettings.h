// Link: what the "ID" and "SU" replies say, decoded one way for every front
// end, and the names of the instrument's setting codes.
#pragma once

#include "InstrumentState.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The "ID" reply: the model code (0 QZ7732, 1 QZ7731), firmware and serial
// number as received.
struct InstrumentId {
    int32_t model = -1; // -1: not known
    QString firmware;
    QString serial;
    // The same instrument: same model and serial number.
    bool sameInstrument(const InstrumentId& other) const
    {
        return model == other.model && serial == other.serial;
    }
};
// Fields 1 to 3 of an "ID" reply; throws ConversionError for a missing field
// or a model that is no whole number.
InstrumentId DecodeIdReply(const QStringList& fields);
// "QZ7732", "QZ7731", or empty for another code.
QString ModelName(int32_t model);
// The instrument an "ID" reply names: "QZ7732 V2.07/04711" (model, firmware
// and serial number; "model N ..." for another code).
QString DescribeInstrument(const InstrumentId& id);

// Fields 2 to 10 of an "SU" reply into State (ModelIndex stays): each a whole
// number (ConversionError otherwise); fields 4 and 5 hold channel B's code
// times 256 plus channel A's.
void DecodeSetupReply(const QStringList& fields, InstrumentState& state);

// The sensor that governs the units (A for input A and A-B, else B), and the
// one the labels name (B for input B, else A).
int32_t UnitsSensor(const InstrumentState& state);
int32_t LabelSensor(const InstrumentState& state);

// Code to text: input 0 "A", 1 "B", other "A-B"; sensor 0 "Pt100", 1 "R" ...
// 7 "K", other "N".
QString InputName(int32_t code);
QString SensorName(int32_t code);
// The four units of the units list: "Ohms" (or "uV" on a QZ7732 whose units
// sensor is a thermocouple), "°C", "Kelvin", "°F".
QStringList UnitsNames(const InstrumentState& state);
// The symbol of the units in force: "Ω", "µV", "°C", "K" or "°F"; empty for a
// code outside the list.
QString UnitsSymbol(const InstrumentState& state);

// The settings as named values, in the order of the Main page: input, sensor
// and CJC of each channel, units, resolution, coefficients, corrections. A
// code outside its list gives its number.
QList<QPair<QString, QString>> SetupValues(const InstrumentState& state);

// The setting commands of the Main page. A sensor by its code (0 Pt100 to 7 K,
// as SensorName; any other "SE N"). A coefficient ("CM ") or correction
// ("CO ") mode by its index: 0 OFF, 1 A, 2 B, any other AB.
QString SensorCommand(int code);
QString ModeCommand(const char* prefix, int index);
// The input command by its code, as InputName: 0 "IN A", 1 "IN B", any other
// "IN A-B".
QString InputCommand(int code);
// The units command of the units list's item Index: 0 "UN OH", or "UN mV"
// when Volts (see UnitsInVolts), 1 "UN C", 2 "UN K", any other "UN F".
QString UnitsCommand(int index, bool volts);
// The first units are a voltage on a QZ7732 (model 0) whose units sensor is a
// thermocouple (any code but 0), else a resistance.
bool UnitsInVolts(int32_t model, int32_t unitsSensor);
