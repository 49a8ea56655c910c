// Calibration window: the curve the instrument converts a channel's ohms
// with now. Its stored coefficients ("X@", "Y@", "Z@", "R@") when its
// coefficient mode (from "SU") covers the channel, else the nominal curve.
// Asked through the window's command channel; the replies to the coefficient
// reads it sends are its own and reach no page.
#pragma once

#include "CvdCurve.h"

#include <QChar>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class InstrumentLink;

class InstrumentCurve {
public:
    explicit InstrumentCurve(InstrumentLink& host) : m_host(host) {}

    struct Result {
        bool ok = false;
        bool stored = false; // the instrument's coefficients, not the nominal curve
        Cvd::Coefficients curve;
        QStringList texts; // A, B, C and Rt0 as the instrument gave them
        QString error;
    };
    // Asks the instrument for its settings and, when its coefficient mode
    // covers Channel ('A' or 'B'), for its coefficients. Waits for the
    // replies as every send does.
    Result read(QChar channel);

    // A reply to a coefficient read, C1 the letter of the command answered:
    // true when it answers one this reader sent (and is taken here).
    bool takeCoefficient(QChar c1, const QStringList& fields);

    // Coefficient mode 0 "OFF", 1 "A", 2 "B", 3 "AB".
    static bool modeCovers(int coeffMode, QChar channel);

private:
    bool ask(const QString& command);

    InstrumentLink& m_host;
    QSet<qint64> m_asked;          // serial numbers of the reads sent
    QMap<QChar, QString> m_fields; // field 1 of each reply, by letter
};
