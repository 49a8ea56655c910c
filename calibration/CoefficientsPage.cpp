#include "CoefficientsPage.h"

#include "Clock.h"
#include "Coefficients.h"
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
    connect(m_ui->bCalibrate, &QPushButton::clicked, this, &CoefficientsPage::calibrateRequested);
    connect(m_ui->bCoeff_Read, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_ReadClick);
    connect(m_ui->bCoefficients_Send, &QPushButton::clicked, this,
            &CoefficientsPage::bCoefficients_SendClick);
    connect(m_ui->bCoeff_Load, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_LoadClick);
    connect(m_ui->bCoeff_Save, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_SaveClick);
    connect(m_ui->bCoeff_Print, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_PrintClick);
    connect(m_ui->bCoeff_Cancel, &QPushButton::clicked, this,
            &CoefficientsPage::bCoeff_CancelClick);
    m_silence.setSingleShot(true);
    m_silence.setInterval(SilenceLimitMs);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        stopUpload(
            QStringLiteral("no answer from the instrument for %1 s").arg(SilenceLimitMs / 1000));
    });
}

CoefficientsPage::~CoefficientsPage()
{
    // A window closed during an upload leaves no hourglass behind.
    if (m_uploadRunning) {
        m_host.releaseSends(m_holdToken);
        QGuiApplication::restoreOverrideCursor();
    }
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

void CoefficientsPage::putCoefficients(const QStringList& texts)
{
    const QString letters = QStringLiteral("XYZR"); // A, B, C, Rt0
    for (int i = 0; i < 4 && i < texts.size(); ++i)
        fieldOf(letters[i])->setText(texts[i]);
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
        if (!m_host.CommsRequest(QString::fromLatin1(command)))
            return; // not sent: nothing to wait for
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
    field->setText(CoefficientText(c1, fieldAt(fields, 1)));
}

// --- upload ----------------------------------------------------------------

void CoefficientsPage::bCoefficients_SendClick()
{
    // One upload at a time: Send is off while one runs.
    if (m_uploadRunning)
        return;
    if (!appDialogs().confirm(QStringLiteral("Send coefficients to the instrument?")))
        return;
    // Nothing else goes out until the upload ends. The hourglass is shown
    // before the first send, which may wait for the instrument.
    m_holdToken = m_host.holdSends(QStringLiteral("the coefficient upload is running"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_uploadRunning = true;
    const int run = ++m_uploadRun;
    m_linesSent = 0;
    m_linesAcked = 0;
    m_lastSent.clear();
    m_lastAcked.clear();
    showUploadRunning(true);
    m_silence.start();
    if (!sendUploadLine(1, QStringLiteral("X!"), QStringLiteral("X!")))
        return;
    // Unless it was ended while the send waited.
    if (run == m_uploadRun)
        m_host.setUploadStep(QLatin1Char('X'));
}

bool CoefficientsPage::sendUploadLine(int line, const QString& what, const QString& command)
{
    const int run = m_uploadRun;
    m_ui->lUploadProgress->setText(
        QStringLiteral("Sending line %1 of %2: %3").arg(line).arg(UploadLines).arg(what));
    const bool sent = m_host.sendHeld(m_holdToken, command);
    if (run != m_uploadRun)
        return false; // ended while the send waited
    if (!sent) {
        stopUpload(m_host.portActive() ? QStringLiteral("line %1 could not be sent").arg(line)
                                       : QStringLiteral("the port closed"));
        return false;
    }
    m_linesSent = line;
    m_lastSent = what;
    if (line < UploadLines)
        m_ui->lUploadProgress->setText(QStringLiteral("Line %1 of %2 sent (%3), waiting for the "
                                                      "instrument")
                                           .arg(line)
                                           .arg(UploadLines)
                                           .arg(what));
    return true;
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
        if (!sendUploadLine(v.line, QLatin1String(v.name) + QStringLiteral(" = ") + shown(text),
                            text))
            return false;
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
    if (m_uploadRunning) {
        // A block from the instrument answers the line sent last.
        m_linesAcked = m_linesSent;
        m_lastAcked = m_lastSent;
        m_silence.start();
    }
    QChar next;
    switch (m_host.uploadStep().unicode()) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'R':
        if (!SendCoefficientValue(next))
            return; // the marker stays, or the upload has ended
        break;
    case 'y':
        if (!sendUploadLine(3, QStringLiteral("Y!"), QStringLiteral("Y!")))
            return;
        next = QLatin1Char('Y');
        break;
    case 'z':
        if (!sendUploadLine(5, QStringLiteral("Z!"), QStringLiteral("Z!")))
            return;
        next = QLatin1Char('Z');
        break;
    case 'r':
        if (!sendUploadLine(7, QStringLiteral("R!"), QStringLiteral("R!")))
            return;
        next = QLatin1Char('R');
        break;
    case '&':
        if (sendUploadLine(9, QStringLiteral("&R"), QStringLiteral("&R")) && run == m_uploadRun)
            finishUpload(QStringLiteral("Upload ended: %1 of %1 lines sent").arg(UploadLines));
        return;
    default:
        return;
    }
    // The send waits for the instrument while events are handled: an upload
    // ended meanwhile keeps the marker it was given.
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

void CoefficientsPage::bCoeff_CancelClick()
{
    if (!m_uploadRunning)
        return;
    const QString acked = m_linesAcked > 0 ? QStringLiteral("line %1 of %2 (%3)")
                                                 .arg(m_linesAcked)
                                                 .arg(UploadLines)
                                                 .arg(m_lastAcked)
                                           : QStringLiteral("no line");
    finishUpload(QStringLiteral("Upload cancelled after line %1 of %2; the instrument "
                                "acknowledged %3. Its coefficients may be partly written.")
                     .arg(m_linesSent)
                     .arg(UploadLines)
                     .arg(acked));
}

void CoefficientsPage::portLost()
{
    if (m_uploadRunning)
        stopUpload(QStringLiteral("the port closed"));
}

void CoefficientsPage::stopUpload(const QString& why)
{
    const QString acked =
        m_linesAcked > 0 ? QStringLiteral("The last line the instrument acknowledged was line "
                                          "%1 of %2 (%3); its coefficients may be partly written.")
                               .arg(m_linesAcked)
                               .arg(UploadLines)
                               .arg(m_lastAcked)
                         : QStringLiteral("The instrument acknowledged no line of it.");
    finishUpload(QStringLiteral("Upload stopped after line %1 of %2: %3. %4")
                     .arg(m_linesSent)
                     .arg(UploadLines)
                     .arg(why, acked),
                 true);
}

void CoefficientsPage::finishUpload(const QString& text, bool box)
{
    m_host.setUploadStep(QLatin1Char(' '));
    ++m_uploadRun;
    m_silence.stop();
    if (m_uploadRunning) {
        m_uploadRunning = false;
        m_host.releaseSends(m_holdToken);
        QGuiApplication::restoreOverrideCursor();
        showUploadRunning(false);
    }
    m_ui->lUploadProgress->setText(text);
    // Shown from the event loop: this may run inside the receive handler,
    // which a box must not hold up.
    if (box)
        QTimer::singleShot(0, this, [text] { appDialogs().report(text); });
}

void CoefficientsPage::showUploadRunning(bool running)
{
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->bCoefficients_Send), static_cast<QWidget*>(m_ui->bCoeff_Read),
          static_cast<QWidget*>(m_ui->bCoeff_Load)})
        control->setEnabled(!running);
    // What the fields hold is what goes out: no edit slips in meanwhile.
    for (QLineEdit* field : {m_ui->eCoeff_A, m_ui->eCoeff_B, m_ui->eCoeff_C, m_ui->eCoeff_R})
        field->setReadOnly(running);
    m_ui->bCoeff_Cancel->setEnabled(running);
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
