/*
 * Edits the instrument's correction table and moves it to and from the instrument. It follows the
 * same pattern as the probe page: the "LI" reply fills the grid through CorrectionGrid, and Send
 * checks the rows, asks, then sends them through CorrectionGrid::sendRows as the Correction table.
 * There is no serial number. Both Read and Send hold a wait cursor while they work.
 */
#include "TablesPage.h"

#include "Clock.h"
#include "CorrectionGrid.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "PanelFiles.h"
#include "TextUtils.h"
#include "ui_TablesPage.h"

TablesPage::TablesPage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::TablesPage>())
{
    m_ui->setupUi(this);
    m_host.replies().correctionTable.subscribe(
        this, [this](QStringList& f) { decodeCorrectionTable(f); });
    CorrectionGrid::setUp(m_ui->SGTable);

    connect(m_ui->bTables_Read, &QPushButton::clicked, this, &TablesPage::bTables_ReadClick);
    connect(m_ui->bTables_Send, &QPushButton::clicked, this, &TablesPage::bTables_SendClick);
    connect(m_ui->bTables_Clear, &QPushButton::clicked, this, &TablesPage::bTables_ClearClick);
    connect(m_ui->bTables_Load, &QPushButton::clicked, this, &TablesPage::bTables_LoadClick);
    connect(m_ui->bTables_Save, &QPushButton::clicked, this, &TablesPage::bTables_SaveClick);
    connect(m_ui->bTables_Print, &QPushButton::clicked, this, &TablesPage::bTables_PrintClick);
}

TablesPage::~TablesPage() = default;

void TablesPage::setInputLabels(const QString& input, const QString& sensor)
{
    m_ui->lTablesInput->setText(input);
    m_ui->lTablesSensor->setText(sensor);
}

QTableWidget* TablesPage::SGTable() const
{
    return m_ui->SGTable;
}

void TablesPage::putRows(const QVector<QPair<QString, QString>>& rows)
{
    CorrectionGrid::putRows(m_ui->SGTable, rows);
}

void TablesPage::putHeaders()
{
    CorrectionGrid::putHeaders(m_ui->SGTable, QStringLiteral("Values"), QStringLiteral("Deg.C"));
}

void TablesPage::decodeCorrectionTable(QStringList& fields)
{
    CorrectionGrid::decodeListing(m_ui->SGTable, fields);
}

void TablesPage::bTables_ReadClick()
{
    // The wait cursor lasts until the method returns, so it covers both the request and the
    // clock's sleep after it.
    const WaitCursor busy;
    m_host.CommsRequest(QStringLiteral("LI"));
    appClock().sleep(300);
}

void TablesPage::bTables_SendClick()
{
    QTableWidget* grid = m_ui->SGTable;
    const int n = CorrectionGrid::usedRows(grid);
    // An empty table returns without a message or a send.
    if (n == 0)
        return;
    // The same number check as the probe page, but with its own wording.
    if (!CorrectionGrid::rowsAreNumbers(grid, n)) {
        appDialogs().report(QStringLiteral("Format error - example \"123.456\" format expected."));
        return;
    }
    if (!appDialogs().confirm(QStringLiteral("Send table to the instrument?")))
        return;

    // The busy cursor stays up for the whole row-by-row send.
    const WaitCursor busy;
    CorrectionGrid::sendRows(
        m_host, TableSend::Table::Correction, grid, n, m_ui->lTablesProgress,
        {m_ui->bTables_Send, m_ui->bTables_Read, m_ui->bTables_Clear, m_ui->bTables_Load});
}

void TablesPage::bTables_ClearClick()
{
    if (appDialogs().confirm(QStringLiteral("Clear table (window only, not the instrument)?")))
        CorrectionGrid::clearRows(m_ui->SGTable);
}

void TablesPage::bTables_LoadClick()
{
    CorrectionGrid::loadFile(m_ui->SGTable, m_ui->lCorFN, true);
}

void TablesPage::bTables_SaveClick()
{
    CorrectionGrid::saveFile(m_ui->SGTable, m_ui->lCorFilename);
}

void TablesPage::bTables_PrintClick()
{
    guardedAction([this] { PrintLines(appPrinter(), CorrectionGrid::tableLines(m_ui->SGTable)); });
}

QList<QWidget*> TablesPage::sendingControls() const
{
    // Clear and Load are left out because they only change the window.
    return {m_ui->bTables_Send, m_ui->bTables_Read};
}
