// The Coefficients page: the four coefficient fields eCoeff_A, eCoeff_B,
// eCoeff_C and eCoeff_R, the input channel label, and the
// Send/Read/Load/Save/Print buttons with their file-name labels.
//
// The fields hold text: what they hold is sent, saved and printed as it
// stands. Read runs the coefficient read (CoefficientRead); one that stops
// short says why in a box. Send starts the coefficient upload (CoefficientUpload: nine lines,
// each after the first once a block from the instrument answered the one
// before, holding the channel so nothing breaks in); the page shows its
// progress, and its sending buttons and fields are off while it runs. An
// upload that ends early says which line the instrument acknowledged last, in
// the page and in a box.
#pragma once

#include "CoefficientUpload.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class CommandChannel;
class InstrumentLink;
class QLineEdit;

namespace Ui {
class CoefficientsPage;
}

class CoefficientsPage : public QWidget {
    Q_OBJECT

public:
    // Lines of a complete upload.
    static constexpr int UploadLines = CoefficientUpload::Lines;

    explicit CoefficientsPage(InstrumentLink& host, QWidget* parent = nullptr);
    ~CoefficientsPage() override;

    // Decodes the reply to "X@", "Y@", "Z@", "R@", "A@", "B@" or "D@" (c1 is
    // the command's first character, upper-cased): X, Y, Z put field 1 as it
    // stands into A, B, C; R puts it with 6 decimals into Rt0; A, B, D put it
    // divided by 1000000 with 6 decimals into A, B, C. Throws ConversionError
    // when field 1 is missing.
    void decodeCoefficient(QChar c1, QStringList& fields);
    // The command channel the upload goes through (the host's); Send does
    // nothing before it is set.
    void attachChannel(CommandChannel& channel);
    // Ends a running upload at once: the cursor of before the upload shown
    // again, the page says the upload has ended.
    void endUpload();
    // The port went away: a running upload ends and says which line the
    // instrument acknowledged last.
    void portLost();
    // An upload that receives no block for this long ends.
    static constexpr int SilenceLimitMs = CoefficientUpload::SilenceLimitMs;
    // An upload runs (started and not yet ended).
    bool uploadRunning() const { return m_upload && m_upload->running(); }

    // Puts the texts of A, B, C and Rt0 into the four fields (nothing is sent).
    void putCoefficients(const QStringList& texts);

    // Channel name shown in the box at the top left.
    void setInputLabel(const QString& input);

signals:
    // "Calibrate...": the user asked for the calibration window.
    void calibrateRequested();

public slots:
    void bCoeff_ReadClick();
    void bCoefficients_SendClick();
    void bCoeff_LoadClick();
    void bCoeff_SaveClick();
    void bCoeff_PrintClick();
    void bCoeff_CancelClick();

private:
    QStringList coefficientTexts() const;
    QLineEdit* fieldOf(QChar letter) const;
    // The hourglass and the page's controls as the upload starts or ends.
    void uploadRunningChanged(bool running);
    // The upload's last word on the page; Stopped also shows it in a box.
    void uploadFinished(const QString& text, bool stopped);
    // Send, Read, Load and the fields while an upload runs; Cancel otherwise.
    void showUploadRunning(bool running);

    InstrumentLink& m_host;
    std::unique_ptr<Ui::CoefficientsPage> m_ui;
    std::unique_ptr<CoefficientUpload> m_upload;
};
