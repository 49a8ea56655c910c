// The Coefficients page: the four coefficient fields eCoeff_A, eCoeff_B,
// eCoeff_C and eCoeff_R, the input channel label, and the
// Send/Read/Load/Save/Print buttons with their file-name labels.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class PanelHost;

namespace Ui {
class CoefficientsPage;
}

class CoefficientsPage : public QWidget {
    Q_OBJECT

public:
    explicit CoefficientsPage(PanelHost& host, QWidget* parent = nullptr);
    ~CoefficientsPage() override;

    // Decodes the reply to "X@", "Y@", "Z@", "R@", "A@", "B@" or "D@" (c1 is
    // the command's first character, upper-cased).
    void decodeCoefficient(QChar c1, QStringList& fields);
    // One step of the coefficient upload, run for every received block while
    // an upload runs.
    void AdvanceUpload();
    // Ends a running upload: marker blank, cursor restored.
    void endUpload();

    // Channel name shown in the box at the top left.
    void setInputLabel(const QString& input);

private:
    PanelHost& m_host;
    std::unique_ptr<Ui::CoefficientsPage> m_ui;
};
