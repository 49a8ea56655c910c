// The Probe page: the smart probe's correction table grid SGPTable, its serial
// number field ePSerial, the input channel label, and the
// Initialise/Send/Read/Clear/Load/Save/Print buttons with their file-name labels.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class PanelHost;
class QTableWidget;

namespace Ui {
class ProbePage;
}

class ProbePage : public QWidget {
    Q_OBJECT

public:
    explicit ProbePage(PanelHost& host, QWidget* parent = nullptr);
    ~ProbePage() override;

    // Decodes the replies to "LP" and "S@".
    void decodeProbeTable(QStringList& fields);
    void decodeProbeSerial(QStringList& fields);

    // Row 0 is the header row; rows 1 to 10 hold the table.
    QTableWidget* SGPTable() const;
    // Writes "Ohms" and "Deg.C" into row 0.
    void putHeaders();

private:
    PanelHost& m_host;
    std::unique_ptr<Ui::ProbePage> m_ui;
};
