// Calibration run: the set-up the Calibration window keeps in the settings
// (section "Calibration"): the reference, its channel, the serial numbers,
// the stability limits, the pairs a point and the planned set points. The
// window's fields and morvane-cli calibrate read it through this one reader.
#pragma once

#include "CvdCurve.h"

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

    // A number as the set-up's fields take it: blanks around it allowed, a
    // full stop whatever the locale, finite.
    static bool parseNumber(const QString& text, double* value);
    // The set points of a list such as "0 100 200" (blanks between them, or
    // ";" or ","); words that are no number are left out.
    static QVector<double> parseSetPoints(const QString& text);
};
