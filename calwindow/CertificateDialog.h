// Calibration window: the dialog that issues a run's calibration
// certificate. Its fields hold what the run's results do not (the
// laboratory, the customer, the item, the reference's certificate, the method
// and conditions, who measured and who approves), filled from the settings;
// it shows the number the certificate takes and the PDF file it goes to. OK
// writes the file, takes the number and keeps the fields for the next
// certificate; an error is shown in one box and the dialog stays open.
#pragma once

#include "CertificateReport.h"

#include <QDialog>

#include <memory>

class Registry;

namespace Ui {
class CertificateDialog;
}

class CertificateDialog : public QDialog {
    Q_OBJECT
public:
    // Throws RegistryError when the settings cannot be read.
    CertificateDialog(Registry& registry, const RunResults& results, QWidget* parent = nullptr);
    ~CertificateDialog() override;

    // The details as the fields hold them. Throws ConversionError for a date
    // that does not read.
    CertificateDetails details() const;
    // The number the certificate takes and the file it goes to.
    QString number() const;
    QString fileName() const;
    // After OK: the file written and the number it took.
    QString writtenFile() const { return m_writtenFile; }
    QString writtenNumber() const { return m_writtenNumber; }

    void accept() override;

private:
    void issue();
    void prefixEdited();
    void browse();

    std::unique_ptr<Ui::CertificateDialog> m_ui;
    Registry& m_registry;
    RunResults m_results;
    int m_last = 0;        // the counter as read when the dialog opened
    QString m_shownNumber; // the number the file's name was made from
    QString m_writtenFile;
    QString m_writtenNumber;
};
