// The Probe page: the smart probe's correction table grid SGPTable, its serial
// number field ePSerial, the input channel label, and the
// Initialise/Send/Read/Clear/Load/Save/Print buttons with their file-name labels.
#pragma once

#include <QList>

#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>

class InstrumentLink;
class QTableWidget;

namespace Ui {
class ProbePage;
}

class ProbePage : public QWidget {
    Q_OBJECT

public:
    // The controls that send to the instrument: off while a long exchange
    // holds the channel.
    QList<QWidget*> sendingControls() const;
    explicit ProbePage(InstrumentLink& host, QWidget* parent = nullptr);
    ~ProbePage() override;

    // Decodes the replies to "LP" and "S@".
    void decodeProbeTable(QStringList& fields);
    void decodeProbeSerial(QStringList& fields);
    // The page is shown (or the instrument's settings came in while it is
    // shown): asks for the table ("LP"), then the serial number ("S@").
    void pageEntered();

    // Row 0 is the header row; rows 1 to 10 hold the table.
    QTableWidget* SGPTable() const;
    // Writes "Ohms" and "Deg.C" into row 0.
    void putHeaders();
    // Puts Rows (column 0, column 1) into the grid's data rows, the others
    // emptied; nothing is sent.
    void putRows(const QVector<QPair<QString, QString>>& rows);

signals:
    // "Calibrate...": the user asked for the calibration window.
    void calibrateRequested();

public slots:
    // Initialise: after asking, sends "FP" and empties the serial number and the rows.
    void Button2Click();
    // Sends the table ("E2" lines), then the serial number ("S!" and the number).
    void bProbe_sendClick();
    // Sends "S@" and "LP"; the replies fill the page when they arrive.
    void bProbe_ReadClick();
    // Clear: empties the data rows after asking (the probe keeps its table).
    void Button1Click();
    void bProbeLoadClick();
    void lProbeSaveClick();
    void lProbePrintClick();

private:
    // False only when a table send stopped part way (then no serial follows).
    bool sendTable();
    void sendSerial();

    InstrumentLink& m_host;
    std::unique_ptr<Ui::ProbePage> m_ui;
};
