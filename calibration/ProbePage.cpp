/*
 * Edits a probe's correction table and serial number and moves both to and from the probe. Replies
 * to "LP" fill the grid through CorrectionGrid::decodeListing, and replies to "S@" fill the serial
 * field. Grid work (set-up, checks, sending rows, files, printing) is delegated to CorrectionGrid,
 * while the page handles confirmations and which commands go out. Send pushes the table first and
 * the serial only if the table send returns true.
 */
#include "ProbePage.h"

#include "CorrectionGrid.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "PanelFiles.h"
#include "TextUtils.h"
#include "ui_ProbePage.h"

ProbePage::ProbePage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::ProbePage>())
{
    m_ui->setupUi(this);
    // Each subscription routes one reply kind to its decoder for as long as this page exists.
    m_host.replies().probeTable.subscribe(this, [this](QStringList& f) { decodeProbeTable(f); });
    m_host.replies().probeSerial.subscribe(this, [this](QStringList& f) { decodeProbeSerial(f); });
    // The Calibrate button is re-emitted as a signal; the page does not open anything itself.
    connect(m_ui->bCalibrate, &QPushButton::clicked, this, &ProbePage::calibrateRequested);
    CorrectionGrid::setUp(m_ui->SGPTable);
    // The serial field uses the grid's pixel size, so both show text at the same size.
    QFont serialFont = m_ui->ePSerial->font();
    serialFont.setPixelSize(CorrectionGrid::FontPixels);
    m_ui->ePSerial->setFont(serialFont);

    connect(m_ui->Button2, &QPushButton::clicked, this, &ProbePage::Button2Click);
    connect(m_ui->bProbe_send, &QPushButton::clicked, this, &ProbePage::bProbe_sendClick);
    connect(m_ui->bProbe_Read, &QPushButton::clicked, this, &ProbePage::bProbe_ReadClick);
    connect(m_ui->Button1, &QPushButton::clicked, this, &ProbePage::Button1Click);
    connect(m_ui->bProbeLoad, &QPushButton::clicked, this, &ProbePage::bProbeLoadClick);
    connect(m_ui->lProbeSave, &QPushButton::clicked, this, &ProbePage::lProbeSaveClick);
    connect(m_ui->lProbePrint, &QPushButton::clicked, this, &ProbePage::lProbePrintClick);
}

ProbePage::~ProbePage() = default;

QTableWidget* ProbePage::SGPTable() const
{
    return m_ui->SGPTable;
}

void ProbePage::putRows(const QVector<QPair<QString, QString>>& rows)
{
    CorrectionGrid::putRows(m_ui->SGPTable, rows);
}

void ProbePage::putHeaders()
{
    CorrectionGrid::putHeaders(m_ui->SGPTable, QStringLiteral("Ohms"), QStringLiteral("Deg.C"));
}

void ProbePage::decodeProbeTable(QStringList& fields)
{
    CorrectionGrid::decodeListing(m_ui->SGPTable, fields);
}

void ProbePage::decodeProbeSerial(QStringList& fields)
{
    // The serial is taken from field 1, the field after the first one.
    m_ui->ePSerial->setText(fieldAt(fields, 1));
}

void ProbePage::pageEntered()
{
    // Entering the page asks for the table before the serial, while Read asks in the opposite
    // order.
    m_host.CommsRequest(QStringLiteral("LP"));
    m_host.CommsRequest(QStringLiteral("S@"));
}

void ProbePage::bProbe_ReadClick()
{
    m_host.CommsRequest(QStringLiteral("S@"));
    m_host.CommsRequest(QStringLiteral("LP"));
}

void ProbePage::bProbe_sendClick()
{
    // A table send that stopped part way (the port closed) sends no serial.
    if (sendTable())
        sendSerial();
}

bool ProbePage::sendTable()
{
    QTableWidget* grid = m_ui->SGPTable;
    const int n = CorrectionGrid::usedRows(grid);
    // Returning true here means the send was not cut short, so sendSerial still runs after this
    // message; the same holds after a format error or a declined confirmation.
    if (n == 0) {
        appDialogs().report(
            QStringLiteral("Correction table empty - to clear Probe table, use Initialise."));
        return true;
    }
    if (!CorrectionGrid::rowsAreNumbers(grid, n)) {
        appDialogs().report(QStringLiteral("Table format error - \"123.456\" format expected."));
        return true;
    }
    if (!appDialogs().confirm(QStringLiteral("Send table to the probe?")))
        return true;
    // sendRows receives the progress label and the buttons that would start another exchange; its
    // result becomes this method's result.
    return CorrectionGrid::sendRows(
        m_host, TableSend::Table::Probe, grid, n, m_ui->lProbeProgress,
        {m_ui->bProbe_send, m_ui->bProbe_Read, m_ui->Button1, m_ui->Button2, m_ui->bProbeLoad});
}

void ProbePage::sendSerial()
{
    // The text checked is the text sent, unchanged: the instrument takes the
    // line after "S!" as the serial number whatever it holds, so an edit made
    // while "S!" waits for the reply before it must not slip in unchecked.
    const QString serial = m_ui->ePSerial->text();
    // Only whole numbers from 0 to 9999 pass: "10000" or "12a" shows the range message.
    if (!IsIntInRange(serial, 0, 9999)) {
        appDialogs().report(QStringLiteral("Serial No. Range error - 0 to 9999 expected."));
        return;
    }
    if (!appDialogs().confirm(QStringLiteral("Send Serial No. to the probe?")))
        return;
    // "S!" and the number go out as two separate requests, in this order.
    m_host.CommsRequest(QStringLiteral("S!"));
    m_host.CommsRequest(serial);
}

void ProbePage::Button1Click()
{
    // Only the window's rows are emptied; nothing is sent.
    if (appDialogs().confirm(QStringLiteral("Clear table (window only, not the probe)?")))
        CorrectionGrid::clearRows(m_ui->SGPTable);
}

void ProbePage::Button2Click()
{
    if (!appDialogs().confirm(QStringLiteral("Clear Probe table and Serial No.?")))
        return;
    // "FP" is requested before the window is emptied, so the serial field and rows are cleared
    // even though the reply has not come yet.
    m_host.CommsRequest(QStringLiteral("FP"));
    m_ui->ePSerial->setText(QString());
    CorrectionGrid::clearRows(m_ui->SGPTable);
}

void ProbePage::bProbeLoadClick()
{
    CorrectionGrid::loadFile(m_ui->SGPTable, m_ui->lProbeFN, false);
}

void ProbePage::lProbeSaveClick()
{
    CorrectionGrid::saveFile(m_ui->SGPTable, m_ui->lProbeFilename);
}

void ProbePage::lProbePrintClick()
{
    // guardedAction wraps the printing so that a failure goes through its handling instead of
    // escaping the click.
    guardedAction([this] { PrintLines(appPrinter(), CorrectionGrid::tableLines(m_ui->SGPTable)); });
}

QList<QWidget*> ProbePage::sendingControls() const
{
    // Initialise is listed because it sends "FP"; Clear and Load only change the window.
    return {m_ui->bProbe_send, m_ui->bProbe_Read, m_ui->Button2};
}
