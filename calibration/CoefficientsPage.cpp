#include "CoefficientsPage.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "PanelFiles.h"
#include "PanelHost.h"
#include "TextUtils.h"
#include "ui_CoefficientsPage.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

const QString kFileFilter = QStringLiteral("Text files (*.txt)|*.TXT");
constexpr int kReadPauseMs = 300;

// The hourglass for the lifetime of a scope.
QString shown(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}

} // namespace

CoefficientsPage::CoefficientsPage(PanelHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::CoefficientsPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->bCoeff_Read, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_ReadClick);
    connect(m_ui->bCoefficients_Send, &QPushButton::clicked, this,
            &CoefficientsPage::bCoefficients_SendClick);
    connect(m_ui->bCoeff_Load, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_LoadClick);
    connect(m_ui->bCoeff_Save, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_SaveClick);
    connect(m_ui->bCoeff_Print, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_PrintClick);
}

CoefficientsPage::~CoefficientsPage()
{
    // A window closed during an upload leaves no hourglass behind.
    if (m_uploadRunning)
        QGuiApplication::restoreOverrideCursor();
}

void CoefficientsPage::setInputLabel(const QString& input)
{
    m_ui->lCoefficientsInput->setText(input);
}

QStringList CoefficientsPage::coefficientTexts() const
{
    return {m_ui->eCoeff_A->text(), m_ui->eCoeff_B->text(), m_ui->eCoeff_C->text(),
            m_ui->eCoeff_R->text()};
}

QLineEdit* CoefficientsPage::fieldOf(QChar letter) const
{
    switch (letter.unicode()) {
    case 'X':
    case 'A':
        return m_ui->eCoeff_A;
    case 'Y':
    case 'B':
        return m_ui->eCoeff_B;
    case 'Z':
    case 'D':
        return m_ui->eCoeff_C;
    case 'R':
        return m_ui->eCoeff_R;
    default:
        return nullptr;
    }
}

// --- reading ---------------------------------------------------------------

void CoefficientsPage::bCoeff_ReadClick()
{
    const WaitCursor cursor;
    for (const char* command : {"X@", "Y@", "Z@"}) {
        m_host.CommsRequest(QString::fromLatin1(command));
        appClock().sleep(kReadPauseMs);
        // The reply is usually decoded here.
        pumpEvents();
        appClock().sleep(kReadPauseMs);
    }
    // Its reply is decoded when it arrives.
    m_host.CommsRequest(QStringLiteral("R@"));
}

void CoefficientsPage::decodeCoefficient(QChar c1, QStringList& fields)
{
    QLineEdit* field = fieldOf(c1);
    if (!field)
        return;
    const QString text = fieldAt(fields, 1);
    switch (c1.unicode()) {
    case 'R':
        field->setText(FormatFixed(ParseReal(text), 6));
        break;
    case 'A':
    case 'B':
    case 'D':
        // The instrument gives these in millionths.
        field->setText(FormatFixed(ParseReal(text) / 1000000.0, 6));
        break;
    default:
        field->setText(text);
        break;
    }
}

// --- upload ----------------------------------------------------------------

void CoefficientsPage::bCoefficients_SendClick()
{
    if (!appDialogs().confirm(QStringLiteral("Send coefficients to the instrument?")))
        return;
    // Starting again while an upload runs keeps the one hourglass it shows.
    // It is shown before the first send, which may wait for the instrument.
    if (!m_uploadRunning)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_uploadRunning = true;
    const int run = ++m_uploadRun;
    m_linesSent = 0;
    sendUploadLine(1, QStringLiteral("X!"), QStringLiteral("X!"));
    // Unless it was ended or started again while the send waited.
    if (run == m_uploadRun)
        m_host.setUploadStep(QLatin1Char('X'));
}

void CoefficientsPage::sendUploadLine(int line, const QString& what, const QString& command)
{
    const int run = m_uploadRun;
    m_ui->lUploadProgress->setText(
        QStringLiteral("Sending line %1 of %2: %3").arg(line).arg(UploadLines).arg(what));
    m_host.CommsRequest(command);
    if (run != m_uploadRun)
        return; // ended or started again while the send waited
    m_linesSent = line;
    if (line < UploadLines)
        m_ui->lUploadProgress->setText(QStringLiteral("Line %1 of %2 sent (%3), waiting for the "
                                                      "instrument")
                                           .arg(line)
                                           .arg(UploadLines)
                                           .arg(what));
}

bool CoefficientsPage::SendCoefficientValue(QChar& next)
{
    const QString last = m_host.lastCommand();
    const QChar letter = last.isEmpty() ? QChar() : last.at(0);
    struct Value {
        char letter;
        int line;
        const char* name;
        char next;
    };
    static const Value values[] = {
        {'X', 2, "A", 'y'}, {'Y', 4, "B", 'z'}, {'Z', 6, "C", 'r'}, {'R', 8, "Rt0", '&'}};
    for (const Value& v : values) {
        if (letter != QLatin1Char(v.letter))
            continue;
        const QString text = fieldOf(letter)->text();
        sendUploadLine(v.line, QLatin1String(v.name) + QStringLiteral(" = ") + shown(text), text);
        next = QLatin1Char(v.next);
        return true;
    }
    m_ui->lUploadProgress->setText(
        QStringLiteral("Upload waits after line %1 of %2: the last command sent was not one "
                       "of the upload")
            .arg(m_linesSent)
            .arg(UploadLines));
    return false;
}

void CoefficientsPage::AdvanceUpload()
{
    const int run = m_uploadRun;
    QChar next;
    switch (m_host.uploadStep().unicode()) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'R':
        if (!SendCoefficientValue(next))
            return; // the marker stays
        break;
    case 'y':
        sendUploadLine(3, QStringLiteral("Y!"), QStringLiteral("Y!"));
        next = QLatin1Char('Y');
        break;
    case 'z':
        sendUploadLine(5, QStringLiteral("Z!"), QStringLiteral("Z!"));
        next = QLatin1Char('Z');
        break;
    case 'r':
        sendUploadLine(7, QStringLiteral("R!"), QStringLiteral("R!"));
        next = QLatin1Char('R');
        break;
    case '&':
        sendUploadLine(9, QStringLiteral("&R"), QStringLiteral("&R"));
        if (run == m_uploadRun)
            finishUpload(QStringLiteral("Upload ended: %1 of %1 lines sent").arg(UploadLines));
        return;
    default:
        return;
    }
    // The send waits for the instrument while events are handled: an upload
    // ended or started again meanwhile keeps the marker it was given.
    if (run == m_uploadRun)
        m_host.setUploadStep(next);
}

void CoefficientsPage::endUpload()
{
    if (m_uploadRunning) {
        finishUpload(
            QStringLiteral("Upload ended after %1 of %2 lines").arg(m_linesSent).arg(UploadLines));
        return;
    }
    m_host.setUploadStep(QLatin1Char(' '));
}

void CoefficientsPage::finishUpload(const QString& text)
{
    m_host.setUploadStep(QLatin1Char(' '));
    ++m_uploadRun;
    if (m_uploadRunning) {
        m_uploadRunning = false;
        QGuiApplication::restoreOverrideCursor();
    }
    m_ui->lUploadProgress->setText(text);
}

// --- files and printing ----------------------------------------------------

void CoefficientsPage::bCoeff_LoadClick()
{
    guardedAction([this] {
        const QString name = appDialogs().openFileName(kFileFilter);
        if (name.isEmpty())
            return;
        m_ui->lCoefFN->setText(QFileInfo(name).fileName());
        QFile file(name);
        OpenForReading(file);
        // A field keeps what it read even when a later line fails.
        for (QLineEdit* field : {m_ui->eCoeff_A, m_ui->eCoeff_B, m_ui->eCoeff_C, m_ui->eCoeff_R})
            field->setText(ReadLine(file));
    });
}

void CoefficientsPage::bCoeff_SaveClick()
{
    guardedAction([this] {
        const QString name = TimeStampName(QStringLiteral("Coef "));
        m_ui->lCoefFilename->setText(name);
        WriteTextLines(name, coefficientTexts());
        appDialogs().report(QStringLiteral("Saved to ") + name);
    });
}

void CoefficientsPage::bCoeff_PrintClick()
{
    guardedAction([this] { PrintLines(m_host.printer(), coefficientTexts()); });
}
