// The Tables page: the instrument's correction table grid SGTable, the input
// channel and sensor labels, and the Send/Read/Clear/Load/Save/Print buttons
// with their file-name labels.
#pragma once

#include <QList>

#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>

class InstrumentLink;
class QTableWidget;

namespace Ui {
class TablesPage;
}

class TablesPage : public QWidget {
    Q_OBJECT

public:
    // The controls that send to the instrument: off while a long exchange
    // holds the channel.
    QList<QWidget*> sendingControls() const;
    explicit TablesPage(InstrumentLink& host, QWidget* parent = nullptr);
    ~TablesPage() override;

    // Decodes the reply to "LI" into the grid.
    void decodeCorrectionTable(QStringList& fields);

    // Channel and sensor names shown in the two boxes at the top left.
    void setInputLabels(const QString& input, const QString& sensor);
    // Row 0 is the header row; rows 1 to 10 hold the table.
    QTableWidget* SGTable() const;
    // Writes "Values" and "Deg.C" into row 0.
    void putHeaders();
    // Puts Rows (column 0, column 1) into the grid's data rows, the others
    // emptied; nothing is sent.
    void putRows(const QVector<QPair<QString, QString>>& rows);

public slots:
    // Sends "LI"; the reply fills the grid when it arrives.
    void bTables_ReadClick();
    // Sends the used rows, one "E1" line each, after checking and asking.
    void bTables_SendClick();
    // Empties the data rows after asking (the instrument keeps its table).
    void bTables_ClearClick();
    void bTables_LoadClick();
    void bTables_SaveClick();
    void bTables_PrintClick();

private:
    InstrumentLink& m_host;
    std::unique_ptr<Ui::TablesPage> m_ui;
};
