/*
 * Keeps the details a certificate needs beyond the run's results, and the counter that numbers
 * certificates, in the settings section "Certificate", checks the details before a certificate is
 * issued, and renders it as PDF. load and save round-trip the details as strings; problem checks
 * them against the span of measurement that measuredBetween finds. CertificateNumbering is read
 * with load, gives the next number with next and records an issued one with used. certificatePdf
 * draws into a QPdfWriter over a memory buffer, and writeCertificate passes the finished bytes to
 * WriteFileBytes.
 */
#include "CertificateReport.h"

#include "CalibrationSettings.h"
#include "PanelFiles.h"
#include "Registry.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <climits>

const QString CertificateDetails::Section = QStringLiteral("Certificate");

namespace {

// Dates are stored and shown in this form; an invalid date is written as an empty string and an
// empty or malformed stored text reads back as an invalid QDate.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(kDateFormat) : QString();
}

// A number entered for the certificate: empty, or above 0.
bool positiveOrEmpty(const QString& text)
{
    double value = 0.0;
    // Text of spaces alone counts as empty; otherwise it must read as a number above zero, so "0"
    // and "-5" fail.
    return text.trimmed().isEmpty() ||
           (CalibrationSettings::parseNumber(text, &value) && value > 0.0);
}

} // namespace

QString CertificateDetails::defaultMethod()
{
    return QStringLiteral("Comparison with a reference thermometer in a stirred bath");
}

QString CertificateDetails::defaultTraceability(const QString& referenceCertificate)
{
    // The reference's certificate number is inserted trimmed, or "(not entered)" when it is blank.
    return QStringLiteral(
               "The measurements are traceable to the International Temperature Scale of 1990 "
               "(ITS-90) through the reference thermometer, calibrated under certificate %1, "
               "which links it through an unbroken chain of calibrations to national standards "
               "of temperature.")
        .arg(referenceCertificate.trimmed().isEmpty() ? QStringLiteral("(not entered)")
                                                      : referenceCertificate.trimmed());
}

QString CertificateDetails::traceabilityText() const
{
    // A statement of spaces alone also falls back to the default.
    return traceability.trimmed().isEmpty() ? defaultTraceability(referenceCertificate)
                                            : traceability;
}

QString CertificateDetails::problem(const QDateTime& firstMeasured,
                                    const QDateTime& lastMeasured) const
{
    // Checked in this order; the first blank field is the one reported.
    const std::pair<const QString*, const char*> needed[] = {
        {&laboratoryName, "the laboratory's name"},
        {&customer, "the customer"},
        {&itemDescription, "the description of the item calibrated"},
        {&itemSerial, "the item's serial number"},
        {&referenceCertificate, "the number of the reference's certificate"},
        {&method, "the method"},
        {&immersionMm, "the immersion depth"},
        {&operatorName, "the operator's name"},
        {&approverName, "the approver's name"},
    };
    for (const auto& n : needed) {
        if (n.first->trimmed().isEmpty())
            return QStringLiteral("Enter %1: a certificate states it.")
                .arg(QString::fromLatin1(n.second));
    }
    // The immersion depth cannot be blank here, so only its number is checked; a blank sensing
    // current passes.
    if (!positiveOrEmpty(immersionMm))
        return QStringLiteral("The immersion depth \"%1\" is not a number of millimetres above 0.")
            .arg(immersionMm);
    if (!positiveOrEmpty(sensingCurrentMa))
        return QStringLiteral("The sensing current \"%1\" is not a number of milliamperes above 0 "
                              "(leave it empty when it is not stated).")
            .arg(sensingCurrentMa);
    // Both of the reference's dates are required.
    if (!referenceCalibrated.isValid() || !referenceDue.isValid())
        return QStringLiteral("Enter the dates of the reference's calibration and of its next "
                              "one (yyyy-mm-dd).");
    if (referenceDue < referenceCalibrated)
        return QStringLiteral("The reference's next calibration (%1) is due before its "
                              "calibration (%2).")
            .arg(dateText(referenceDue), dateText(referenceCalibrated));
    // Only dates are compared, so a first measurement on the day of the reference's calibration
    // passes; a run with no valid first time skips this check.
    if (firstMeasured.isValid() && firstMeasured.date() < referenceCalibrated)
        return QStringLiteral("The reference was calibrated on %1, after the first measurement "
                              "(%2): its certificate did not yet cover the run.")
            .arg(dateText(referenceCalibrated), dateText(firstMeasured.date()));
    // A last measurement on the due day itself still passes.
    if (lastMeasured.isValid() && lastMeasured.date() > referenceDue)
        return QStringLiteral("The reference's calibration was due on %1, before the last "
                              "measurement (%2): the run is not traceable through it.")
            .arg(dateText(referenceDue), dateText(lastMeasured.date()));
    // An empty result means the details allow a certificate.
    return QString();
}

CertificateDetails CertificateDetails::load(const Registry& r)
{
    CertificateDetails d;
    auto text = [&r](const char* name, const QString& def = QString()) {
        return r.readString(Section, QString::fromLatin1(name), def);
    };
    d.laboratoryName = text("LaboratoryName");
    d.laboratoryAddress = text("LaboratoryAddress");
    d.customer = text("Customer");
    d.itemDescription = text("ItemDescription");
    d.referenceCertificate = text("ReferenceCertificate");
    // An invalid stored date stays invalid, so problem asks for it again.
    d.referenceCalibrated = QDate::fromString(text("ReferenceCalibrated"), kDateFormat);
    d.referenceDue = QDate::fromString(text("ReferenceDue"), kDateFormat);
    d.method = text("Method");
    // A blank stored method comes back as the default text; itemSerial is not read and stays
    // empty.
    if (d.method.trimmed().isEmpty())
        d.method = defaultMethod();
    d.immersionMm = text("ImmersionMm");
    d.sensingCurrentMa = text("SensingCurrentMa");
    d.ambientTemperature = text("AmbientTemperature");
    d.ambientHumidity = text("AmbientHumidity");
    d.operatorName = text("Operator");
    d.approverName = text("Approver");
    d.traceability = text("Traceability");
    return d;
}

void CertificateDetails::save(Registry& r) const
{
    auto put = [&r](const char* name, const QString& value) {
        r.writeString(Section, QString::fromLatin1(name), value);
    };
    put("LaboratoryName", laboratoryName);
    put("LaboratoryAddress", laboratoryAddress);
    put("Customer", customer);
    put("ItemDescription", itemDescription);
    put("ReferenceCertificate", referenceCertificate);
    put("ReferenceCalibrated", dateText(referenceCalibrated));
    put("ReferenceDue", dateText(referenceDue));
    put("Method", method);
    put("ImmersionMm", immersionMm);
    put("SensingCurrentMa", sensingCurrentMa);
    put("AmbientTemperature", ambientTemperature);
    put("AmbientHumidity", ambientHumidity);
    put("Operator", operatorName);
    put("Approver", approverName);
    // The default statement follows the reference's certificate: kept as
    // none, so that the next certificate names its own reference's.
    put("Traceability",
        traceability == defaultTraceability(referenceCertificate) ? QString() : traceability);
}

CertificateNumbering CertificateNumbering::load(const Registry& r, const QDate& today)
{
    const QString section = CertificateDetails::Section;
    CertificateNumbering n;
    // The year-based default is used only when no prefix is stored.
    n.prefix = r.readString(section, QStringLiteral("NumberPrefix"),
                            QStringLiteral("MCP-%1-").arg(today.year()));
    const QString last = r.readString(section, QStringLiteral("LastNumber"), QString()).trimmed();
    // An empty counter leaves last at 0, so the first number ends in 0001. INT_MAX is refused
    // because next adds 1 to it.
    if (!last.isEmpty() &&
        (!Registry::parseInteger(last, n.last) || n.last < 0 || n.last == INT_MAX))
        throw RegistryError(QStringLiteral("The number of the last certificate issued (\"%1\" in "
                                           "the settings' section \"%2\", LastNumber) is no whole "
                                           "number from 0 up: certificates would not be numbered "
                                           "uniquely. Correct it in the settings.")
                                .arg(last, section));
    return n;
}

QString CertificateNumbering::next() const
{
    // At least four digits, wider past 9999: last 6 gives the prefix followed by 0007.
    return prefix + QStringLiteral("%1").arg(last + 1, 4, 10, QLatin1Char('0'));
}

void CertificateNumbering::used(Registry& r, const QString& prefix, int number)
{
    // Writes both values and flushes; called with the number just issued, once a certificate was
    // written whole.
    r.writeString(CertificateDetails::Section, QStringLiteral("NumberPrefix"), prefix);
    r.writeInteger(CertificateDetails::Section, QStringLiteral("LastNumber"), number);
    r.flush();
}

QByteArray certificatePdf(const RunResults& results, const CertificateIssue& issue)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // A4 portrait with 20 mm margins on every side; drawCertificate lays out inside them.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Calibration certificate %1").arg(issue.number));
        writer.setCreator(QStringLiteral("Morvane Control Panel"));
        // A FileError thrown here leaves the function before any bytes are returned.
        drawCertificate(writer, results, issue);
    }
    return buffer.data();
}

void writeCertificate(const QString& fileName, const RunResults& results,
                      const CertificateIssue& issue)
{
    // The whole PDF is built in memory before the file is touched, so a drawing failure leaves the
    // file as it was.
    WriteFileBytes(fileName, certificatePdf(results, issue));
}

QPair<QDateTime, QDateTime> measuredBetween(const QVector<CalPoint>& points)
{
    QDateTime first;
    QDateTime last;
    for (const CalPoint& p : points) {
        if (!p.recorded)
            continue;
        // A point with one valid time uses it as both its start and end; a point with neither is
        // ignored.
        const QDateTime start = p.started.isValid() ? p.started : p.ended;
        const QDateTime end = p.ended.isValid() ? p.ended : p.started;
        if (start.isValid() && (!first.isValid() || start < first))
            first = start;
        if (end.isValid() && (!last.isValid() || end > last))
            last = end;
    }
    return {first, last};
}
