// Calibration window: the calibration certificate a laboratory signs. What
// the run's results do not hold (the laboratory, the customer, the item, the
// reference's certificate, the method and conditions, who measured and who
// approves) is entered and kept in the settings section "Certificate", with
// the counter that numbers certificates; the certificate is drawn as text and
// lines on A4 pages and written as a PDF file whole or not at all.
#pragma once

#include "CalibrationBudget.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

class QPagedPaintDevice;
class Registry;

struct CertificateDetails {
    static const QString Section; // "Certificate"

    QString laboratoryName;
    QString laboratoryAddress; // lines
    QString customer;          // name and address, lines
    // The unit under test; its serial number is the run's probe serial
    // unless entered otherwise, and is not kept in the settings.
    QString itemDescription;
    QString itemSerial;
    // The reference thermometer's own certificate (its name and serial
    // number come from the run's set-up).
    QString referenceCertificate;
    QDate referenceCalibrated;
    QDate referenceDue;
    QString method = defaultMethod();
    // Numbers as entered (full stop): the immersion depth in mm and the
    // sensing current in mA; an empty sensing current is not stated.
    QString immersionMm;
    QString sensingCurrentMa;
    // The ambient conditions as entered ("23 ± 2 °C", "45 ± 10 %rh").
    QString ambientTemperature;
    QString ambientHumidity;
    QString operatorName;
    QString approverName;
    // Empty: defaultTraceability(referenceCertificate).
    QString traceability;

    static QString defaultMethod();
    static QString defaultTraceability(const QString& referenceCertificate);
    // The statement the certificate prints.
    QString traceabilityText() const;

    // Empty when a certificate can be issued with these details for
    // measurements made from FirstMeasured to LastMeasured; else what is
    // missing or wrong, in words (a field left empty that a certificate
    // needs, a number that does not read, a reference whose calibration was
    // due before the last measurement).
    QString problem(const QDateTime& firstMeasured, const QDateTime& lastMeasured) const;

    // Throws RegistryError for a store that cannot be read or written.
    static CertificateDetails load(const Registry& registry);
    void save(Registry& registry) const;
};

// The certificates' numbers: a prefix and the counter of the last number
// issued ("Certificate" / "NumberPrefix" and "LastNumber"). A number is the
// prefix followed by the counter's next value in four or more digits
// ("MCP-2026-0007"); the counter only goes up when a certificate was
// written whole.
struct CertificateNumbering {
    QString prefix;
    int last = 0;

    // The stored prefix (by default "MCP-<year of Today>-") and counter.
    // Throws RegistryError for a store that cannot be read, or a counter
    // that is no whole number from 0 up (numbers would repeat otherwise).
    static CertificateNumbering load(const Registry& registry, const QDate& today);
    QString next() const;
    // Keeps Prefix and Number as the last issued (flushes). Throws
    // RegistryError.
    static void used(Registry& registry, const QString& prefix, int number);
};

// What a certificate is drawn from besides the run's results.
struct CertificateIssue {
    QString number;
    QDateTime issued;
    CertificateDetails details;
};

// Draws the certificate on Device (its page layout, paper and margins, as
// set) and returns the number of pages. Throws FileError when the device
// cannot be painted on.
int drawCertificate(QPagedPaintDevice& device, const RunResults& results,
                    const CertificateIssue& issue);
// The certificate as a PDF (A4, 20 mm margins).
QByteArray certificatePdf(const RunResults& results, const CertificateIssue& issue);
// Writes it to FileName, replacing a file of that name: the whole file or,
// on a failure, none (the file as it was stays); FileError names the file
// and the reason.
void writeCertificate(const QString& fileName, const RunResults& results,
                      const CertificateIssue& issue);

// The first and last times at which the run's recorded points were measured
// (invalid when none was recorded).
QPair<QDateTime, QDateTime> measuredBetween(const QVector<CalPoint>& points);
