// Link: the instrument's settings as last reported ("ID" and "SU").
#pragma once

#include <QStringList>

#include <cstdint>

struct InstrumentState {
    int32_t ModelIndex = 0; // 0 QZ7732, 1 QZ7731
    int32_t Units = 0;
    int32_t Input = 0;
    int32_t SensorA = 0;
    int32_t SensorB = 0;
    int32_t CJCA = 0;
    int32_t CJCB = 0;
    int32_t Resolution = 0;
    int32_t CoeffMode = 0;
    int32_t CorrMode = 0;
};

// The instrument an "ID" reply names: "QZ7732 V2.07/04711" (model, firmware
// and serial number; fields 1 to 3 of the reply).
inline QString DescribeInstrument(const QStringList& idFields)
{
    const QString model = idFields.value(1);
    const QString name = model == QLatin1String("0")   ? QStringLiteral("QZ7732")
                         : model == QLatin1String("1") ? QStringLiteral("QZ7731")
                                                       : QStringLiteral("model %1").arg(model);
    return QStringLiteral("%1 %2/%3").arg(name, idFields.value(2), idFields.value(3));
}
