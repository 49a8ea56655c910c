// The Coefficients page: the four coefficient fields eCoeff_A, eCoeff_B,
// eCoeff_C and eCoeff_R, the input channel label, and the
// Send/Read/Load/Save/Print buttons with their file-name labels.
//
// The fields hold text: what they hold is sent, saved and printed as it
// stands. Send starts the upload, a chain of nine command lines ("X!", the
// text of A, "Y!", B, "Z!", C, "R!", Rt0, "&R") in which each line after the
// first goes out when a block has been received from the instrument. The
// window's marker UploadStep says what the next block triggers; while it is
// not blank every received block comes to AdvanceUpload instead of the reply
// dispatcher.
//
// Nothing breaks into an upload: it holds the command channel, so every other
// send is refused while it runs, and the page's own sending buttons are off.
// It ends after the ninth line, on Cancel, when the port goes away, or when
// no block comes for 10 s; an upload that ends early says which line the
// instrument acknowledged last.
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

class PanelHost;
class QLineEdit;

namespace Ui {
class CoefficientsPage;
}

class CoefficientsPage : public QWidget {
    Q_OBJECT

public:
    // Lines of a complete upload.
    static constexpr int UploadLines = 9;

    explicit CoefficientsPage(PanelHost& host, QWidget* parent = nullptr);
    ~CoefficientsPage() override;

    // Decodes the reply to "X@", "Y@", "Z@", "R@", "A@", "B@" or "D@" (c1 is
    // the command's first character, upper-cased): X, Y, Z put field 1 as it
    // stands into A, B, C; R puts it with 6 decimals into Rt0; A, B, D put it
    // divided by 1000000 with 6 decimals into A, B, C. Throws ConversionError
    // when field 1 is missing.
    void decodeCoefficient(QChar c1, QStringList& fields);
    // One step of the coefficient upload, run for every received block while
    // an upload runs.
    void AdvanceUpload();
    // The value step: sends the field chosen by the first character of the
    // last command sent ("X" A, "Y" B, "Z" C, "R" Rt0) and gives the marker
    // that follows; false (nothing sent) for any other character.
    bool SendCoefficientValue(QChar& next);
    // Ends a running upload at once: marker blank, the cursor of before the
    // upload shown again, the page says the upload has ended.
    void endUpload();
    // The port went away: a running upload ends and says which line the
    // instrument acknowledged last.
    void portLost();
    // An upload that receives no block for this long ends.
    static constexpr int SilenceLimitMs = 10000;
    // An upload runs (started and not yet ended).
    bool uploadRunning() const { return m_uploadRunning; }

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
    // Shows "Sending line n of 9: what" and sends the line; false when it
    // did not go out (the upload then has ended).
    bool sendUploadLine(int line, const QString& what, const QString& command);
    // Ends the upload with Text on the page; Box also shows it in a box.
    void finishUpload(const QString& text, bool box = false);
    // Ends the upload early for Why, naming the last acknowledged line.
    void stopUpload(const QString& why);
    // Send, Read, Load and the fields while an upload runs; Cancel otherwise.
    void showUploadRunning(bool running);

    PanelHost& m_host;
    std::unique_ptr<Ui::CoefficientsPage> m_ui;
    bool m_uploadRunning = false;
    // Lines of the running upload sent so far, and what the last one was.
    int m_linesSent = 0;
    QString m_lastSent;
    // The last line a block from the instrument answered, and what it was.
    int m_linesAcked = 0;
    QString m_lastAcked;
    // Token of the upload's hold on the channel.
    int m_holdToken = 0;
    QTimer m_silence;
    // Counts starts and ends: a step whose send waited while the upload was
    // ended or started again leaves the marker alone.
    int m_uploadRun = 0;
};
