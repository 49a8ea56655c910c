// Calibration run: the set-up the Calibration window keeps in the settings
// (section "Calibration"): the reference (by its Callendar-Van Dusen
// coefficients or its ITS-90 certificate), its channel, the serial numbers,
// the stability limits, the pairs a point and the planned set points. The
// window's fields and morvane-cli calibrate read it through this one reader.
#pragma once

#include "CvdCurve.h"
#include "Its90.h"

#include <QChar>
#include <QString>
#include <QVector>

class Registry;

struct CalibrationSettings {
    static const QString Section;

    QChar referenceChannel{'A'};
    // The reference's coefficients as stored (as the user typed them); the
    // nominal curve's when none are stored.
    QString referenceR0;
    QString referenceA = QStringLiteral("3.9083E-03");
    QString referenceB = QStringLiteral("-5.775E-07");
    QString referenceC = QStringLiteral("-4.183E-12");
    // How the reference is described: by the coefficients above
    // ("ReferenceKind" CVD) or by its ITS-90 certificate ("ReferenceKind"
    // ITS-90, "ReferenceIts90" holding "RTPW,SUB-RANGE,COEFFICIENTS" as
    // parseIts90Reference() reads it).
    enum class ReferenceKind { Cvd, Its90 };
    ReferenceKind referenceKind = ReferenceKind::Cvd;
    // As stored (as the user typed it); empty when none is.
    QString referenceIts90;
    QString referenceName;
    QString referenceSerial;
    QString probeSerial;
    int windowSeconds = 300;
    double sdLimitMk = 10;
    double driftLimitMk = 10;
    int pairs = 10;
    bool recordWhenStable = false;
    // The planned set points in order (those stored that are numbers).
    QVector<double> setPoints{0, 100, 200};

    CalibrationSettings();

    // Reads the stored set-up; a value missing keeps its default. Throws
    // RegistryError for a store that cannot be read.
    static CalibrationSettings load(const Registry& registry);

    // The stored reference's coefficients. False, with *Why in words, when
    // one is no number or R0 or A is not above 0.
    bool reference(Cvd::Coefficients* k, QString* why) const;

    // The stored certificate: false, with *Why in words, when none is stored
    // or it does not read or is not a standard thermometer's.
    bool its90Reference(Its90::Thermometer* thermometer, QString* why) const;

    // Writes the reference's kind and certificate (the window writes the
    // other keys itself). Throws RegistryError.
    void saveReferenceKind(Registry& registry) const;

    // A number as the set-up's fields take it: blanks around it allowed, a
    // full stop whatever the locale, finite.
    static bool parseNumber(const QString& text, double* value);
    // The set points of a list such as "0 100 200" (blanks between them, or
    // ";" or ","); words that are no number are left out.
    static QVector<double> parseSetPoints(const QString& text);
};
