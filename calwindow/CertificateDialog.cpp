/*
 * Builds the dialog that collects a run's certificate details, shows the number the certificate
 * would take, and writes the certificate to a PDF file. The constructor fills the fields from the
 * Registry and from the run. It keeps the counter it read in m_last and the number shown in
 * m_shownNumber, so that prefixEdited can work out a new number without reading the settings
 * again. OK sends control through accept to issue. issue checks the run and the fields, saves the
 * details, reads the counter again, writes the file, then records the number and folder as used.
 * The dialog closes only when guardedAction reports that issue succeeded.
 */
#include "CertificateDialog.h"

#include "ui_CertificateDialog.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Registry.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Key under CertificateDetails::Section that holds the folder of the last certificate written; the
// constructor reads it to build the default file path, and issue rewrites it.
const QString kFolderKey = QStringLiteral("Folder");

// A blank field, after trimming, gives an invalid QDate, meaning the date was not given. Any other
// text must parse as yyyy-MM-dd, or a ConversionError is thrown whose message names the field
// through what.
QDate dateField(const QString& text, const char* what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw ConversionError(QStringLiteral("The %1 \"%2\" is not a date as yyyy-mm-dd.")
                                  .arg(QString::fromLatin1(what), t));
    return date;
}

} // namespace

CertificateDialog::CertificateDialog(Registry& registry, const RunResults& results, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CertificateDialog>()), m_registry(registry),
      m_results(results)
{
    m_ui->setupUi(this);
    // Widens the dialog to at least 960 pixels and keeps the height from the form.
    resize(std::max(width(), 960), height());
    const CertificateDetails d = CertificateDetails::load(registry);
    const CertificateNumbering numbering =
        CertificateNumbering::load(registry, appClock().now().date());
    // Kept so that prefix edits can compute a new number from the counter as it was read when the
    // dialog opened.
    m_last = numbering.last;

    m_ui->eLaboratory->setText(d.laboratoryName);
    m_ui->eLaboratoryAddress->setPlainText(d.laboratoryAddress);
    m_ui->eCustomer->setPlainText(d.customer);
    m_ui->eItem->setText(d.itemDescription);
    m_ui->eSerial->setText(results.setup.probeSerial);
    const RunSetup& s = results.setup;
    // For a reference named X with serial 7 under ITS-90, the label reads "X, serial 7 (ITS-90
    // certificate)".
    QString reference = s.referenceName.isEmpty() ? QStringLiteral("(no name)") : s.referenceName;
    if (!s.referenceSerial.isEmpty())
        reference += QStringLiteral(", serial ") + s.referenceSerial;
    reference += s.its90 ? QStringLiteral(" (ITS-90 certificate)")
                         : QStringLiteral(" (Callendar-Van Dusen coefficients)");
    m_ui->lReference->setText(reference);
    m_ui->eReferenceCertificate->setText(d.referenceCertificate);
    auto date = [](const QDate& day) {
        // A date that was not given shows as an empty field, which dateField reads back as not
        // given.
        return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    };
    m_ui->eReferenceCalibrated->setText(date(d.referenceCalibrated));
    m_ui->eReferenceDue->setText(date(d.referenceDue));
    m_ui->eMethod->setText(d.method);
    m_ui->eImmersion->setText(d.immersionMm);
    m_ui->eCurrent->setText(d.sensingCurrentMa);
    m_ui->eAmbientTemperature->setText(d.ambientTemperature);
    m_ui->eAmbientHumidity->setText(d.ambientHumidity);
    m_ui->eOperator->setText(d.operatorName);
    m_ui->eApprover->setText(d.approverName);
    m_ui->eTraceability->setPlainText(d.traceabilityText());
    m_ui->ePrefix->setText(numbering.prefix);

    QString folder = registry.readString(CertificateDetails::Section, kFolderKey, QString());
    // When no folder is stored yet, the user's Documents folder is used.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The file name is built from this number; prefixEdited compares against it to tell whether
    // the user renamed the file.
    m_shownNumber = numbering.next();
    m_ui->lNumber->setText(m_shownNumber);
    m_ui->eFile->setText(QDir(folder).filePath(m_shownNumber + QStringLiteral(".pdf")));

    // Long texts show from their start.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setCursorPosition(0);

    // The default statement names the reference's certificate: it follows
    // that number while it has not been edited.
    connect(m_ui->eReferenceCertificate, &QLineEdit::textEdited, this, [this] {
        const QString now = m_ui->eTraceability->toPlainText();
        // The property holds the certificate number the statement was last built from. The
        // statement is replaced only while it still equals the default text for that number, so a
        // statement the user wrote by hand is kept.
        const QString was = property("shownCertificate").toString();
        if (now == CertificateDetails::defaultTraceability(was))
            m_ui->eTraceability->setPlainText(
                CertificateDetails::defaultTraceability(m_ui->eReferenceCertificate->text()));
        setProperty("shownCertificate", m_ui->eReferenceCertificate->text());
    });
    // Set before any edit signal can fire, so the first edit compares against the stored
    // certificate number.
    setProperty("shownCertificate", d.referenceCertificate);
    connect(m_ui->ePrefix, &QLineEdit::textEdited, this, &CertificateDialog::prefixEdited);
    connect(m_ui->bBrowse, &QPushButton::clicked, this, &CertificateDialog::browse);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &CertificateDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &CertificateDialog::reject);
}

CertificateDialog::~CertificateDialog() = default;

CertificateDetails CertificateDialog::details() const
{
    // Every text is trimmed. A date that does not parse throws from dateField before anything is
    // returned, so issue stops before it saves anything.
    CertificateDetails d;
    d.laboratoryName = m_ui->eLaboratory->text().trimmed();
    d.laboratoryAddress = m_ui->eLaboratoryAddress->toPlainText().trimmed();
    d.customer = m_ui->eCustomer->toPlainText().trimmed();
    d.itemDescription = m_ui->eItem->text().trimmed();
    d.itemSerial = m_ui->eSerial->text().trimmed();
    d.referenceCertificate = m_ui->eReferenceCertificate->text().trimmed();
    d.referenceCalibrated =
        dateField(m_ui->eReferenceCalibrated->text(), "date of the reference's calibration");
    d.referenceDue = dateField(m_ui->eReferenceDue->text(), "date its next calibration is due");
    d.method = m_ui->eMethod->text().trimmed();
    d.immersionMm = m_ui->eImmersion->text().trimmed();
    d.sensingCurrentMa = m_ui->eCurrent->text().trimmed();
    d.ambientTemperature = m_ui->eAmbientTemperature->text().trimmed();
    d.ambientHumidity = m_ui->eAmbientHumidity->text().trimmed();
    d.operatorName = m_ui->eOperator->text().trimmed();
    d.approverName = m_ui->eApprover->text().trimmed();
    d.traceability = m_ui->eTraceability->toPlainText().trimmed();
    return d;
}

QString CertificateDialog::number() const
{
    // issue updates this label to the number actually taken, so after OK this may differ from the
    // number first shown.
    return m_ui->lNumber->text();
}

QString CertificateDialog::fileName() const
{
    return m_ui->eFile->text().trimmed();
}

void CertificateDialog::prefixEdited()
{
    // Only the prefix changes here; the counter stays at m_last.
    CertificateNumbering n;
    n.prefix = m_ui->ePrefix->text().trimmed();
    n.last = m_last;
    const QString next = n.next();
    // A file named after the number follows it; one the user named stays.
    const QFileInfo file(fileName());
    // If the shown number is A-12 and the file is A-12.pdf, the file is renamed in the same folder
    // to the new number. A file with any other base name is left as it is.
    if (file.completeBaseName() == m_shownNumber)
        m_ui->eFile->setText(file.dir().filePath(next + QStringLiteral(".pdf")));
    m_shownNumber = next;
    m_ui->lNumber->setText(next);
}

void CertificateDialog::browse()
{
    // The save dialog opens at the current file name. Cancelling returns an empty string and
    // leaves the field unchanged.
    QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Certificate file"),
                                                  fileName(), QStringLiteral("PDF files (*.pdf)"));
    if (chosen.isEmpty())
        return;
    // .pdf is added only when the chosen name has no suffix; a name such as cert.txt keeps its own
    // suffix.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".pdf");
    m_ui->eFile->setText(chosen);
}

void CertificateDialog::accept()
{
    // issue reports every failure by throwing, so a failed issue leaves the dialog open with its
    // fields intact.
    if (guardedAction([this] { issue(); }))
        QDialog::accept();
}

void CertificateDialog::issue()
{
    const CertificateDetails d = details();
    const auto measured = measuredBetween(m_results.points);
    // When neither bound from measuredBetween is valid, the run is refused unless at least one
    // point is recorded. The bounds are then passed to problem.
    if (!measured.first.isValid() && !measured.second.isValid()) {
        bool any = false;
        for (const CalPoint& p : m_results.points)
            any = any || p.recorded;
        if (!any)
            throw PanelError(QStringLiteral("The run has no recorded point: there is nothing to "
                                            "certify."));
    }
    // problem returns an empty string when the details are acceptable for the measured span.
    const QString why = d.problem(measured.first, measured.second);
    if (!why.isEmpty())
        throw ConversionError(why);
    const QString file = fileName();
    if (file.isEmpty())
        throw FileError(QStringLiteral("Choose the file the certificate is written to."));
    const QString prefix = m_ui->ePrefix->text().trimmed();

    // The details are kept first: a store that takes nothing stops here,
    // before a number is used.
    d.save(m_registry);
    m_registry.flush();
    // The counter as it is now (another certificate may have been issued
    // since the dialog opened).
    CertificateNumbering numbering = CertificateNumbering::load(m_registry, QDate());
    numbering.prefix = prefix;
    const QString number = numbering.next();
    // Updated so that number() reports the number this certificate actually took.
    m_ui->lNumber->setText(number);

    CertificateIssue issue;
    issue.number = number;
    issue.issued = appClock().now();
    issue.details = d;
    // The file is written before its number is recorded. If writing throws, the number stays free,
    // although the details are already saved.
    writeCertificate(file, m_results, issue);
    try {
        // Records numbering.last + 1 as used for this prefix, and stores the file's folder as the
        // next default.
        CertificateNumbering::used(m_registry, prefix, numbering.last + 1);
        m_registry.writeString(CertificateDetails::Section, kFolderKey,
                               QFileInfo(file).absolutePath());
        m_registry.flush();
    } catch (const RegistryError& e) {
        // At this point the PDF already exists, so the message names the file and the number that
        // may be given out again.
        throw PanelError(QStringLiteral("Certificate %1 was written to \"%2\", but the settings "
                                        "did not keep that its number is used: %3 Correct the "
                                        "settings before the next certificate, or it takes the "
                                        "same number.")
                             .arg(number, QFileInfo(file).absoluteFilePath(), e.text()));
    }
    // Set only after every step has succeeded, so writtenFile and writtenNumber stay empty after a
    // failed issue.
    m_writtenFile = file;
    m_writtenNumber = number;
}
