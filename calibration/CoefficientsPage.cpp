/*
 * The constructor wires every button to its slot and has the page decode coefficient replies from
 * the host's reply hub. Read runs a CoefficientRead that puts each letter's text into its field as
 * it arrives. Send needs attachChannel first; after that the CoefficientUpload's signals drive the
 * wait cursor, the progress label and which controls are enabled. The override cursor pushed when
 * an upload starts is popped when it stops, or in the destructor if the page goes mid-upload.
 * Load, Save and Print each run their body inside guardedAction.
 */
#include "CoefficientsPage.h"

#include "CoefficientRead.h"
#include "Coefficients.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "PanelFiles.h"
#include "TextUtils.h"
#include "ui_CoefficientsPage.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

const QString kFileFilter = QStringLiteral("Text files (*.txt)|*.TXT");
constexpr int kReadPauseMs = 300;

} // namespace

CoefficientsPage::CoefficientsPage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::CoefficientsPage>())
{
    m_ui->setupUi(this);
    // A read another window asked for itself is left to it.
    m_host.replies().coefficient.subscribe(this, [this](QChar c1, QStringList& f, bool& taken) {
        if (!taken)
            decodeCoefficient(c1, f);
    });
    connect(m_ui->bCalibrate, &QPushButton::clicked, this, &CoefficientsPage::calibrateRequested);
    connect(m_ui->bCoeff_Read, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_ReadClick);
    connect(m_ui->bCoefficients_Send, &QPushButton::clicked, this,
            &CoefficientsPage::bCoefficients_SendClick);
    connect(m_ui->bCoeff_Load, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_LoadClick);
    connect(m_ui->bCoeff_Save, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_SaveClick);
    connect(m_ui->bCoeff_Print, &QPushButton::clicked, this, &CoefficientsPage::bCoeff_PrintClick);
    connect(m_ui->bCoeff_Cancel, &QPushButton::clicked, this,
            &CoefficientsPage::bCoeff_CancelClick);
}

void CoefficientsPage::attachChannel(CommandChannel& channel)
{
    // The lambda asks the host each time, so the upload sees the port as it is at that moment and
    // not as it was on attach. A second attachChannel replaces the earlier upload, and its
    // connections go with it.
    m_upload = std::make_unique<CoefficientUpload>(channel, [this] { return m_host.portActive(); });
    connect(m_upload.get(), &CoefficientUpload::runningChanged, this,
            &CoefficientsPage::uploadRunningChanged);
    connect(m_upload.get(), &CoefficientUpload::progress, m_ui->lUploadProgress, &QLabel::setText);
    // The End value is dropped: the page needs only the final text and whether the upload was
    // stopped.
    connect(m_upload.get(), &CoefficientUpload::finished, this,
            [this](const QString& text, CoefficientUpload::End, bool stopped) {
                uploadFinished(text, stopped);
            });
}

CoefficientsPage::~CoefficientsPage()
{
    // A window closed during an upload leaves no hourglass behind (the
    // upload lets go of the channel itself).
    if (uploadRunning())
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

void CoefficientsPage::putCoefficients(const QStringList& texts)
{
    // Letters go through fieldOf in the order A, B, C, Rt0. A list of two texts sets only A and B,
    // and entries past the fourth are ignored.
    const QString letters = QStringLiteral("XYZR"); // A, B, C, Rt0
    for (int i = 0; i < 4 && i < texts.size(); ++i)
        fieldOf(letters[i])->setText(texts[i]);
}

QLineEdit* CoefficientsPage::fieldOf(QChar letter) const
{
    // Read letters (X, Y, Z) and scaled letters (A, B, D) land in the same three fields, so D maps
    // to C. Any other letter gives null, and decodeCoefficient returns early on it.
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
    // run() returns only once the read has ended, so the cursor object lasts across the whole
    // read.
    const WaitCursor cursor;
    CoefficientRead read(m_host, ReplyNumbers::Shown, kReadPauseMs);
    connect(&read, &CoefficientRead::coefficientRead, this,
            [this](QChar letter, const QString& text) { fieldOf(letter)->setText(text); });
    // Done and NotSent return quietly; every other end is reported with the read's endText.
    switch (read.run()) {
    case CoefficientRead::End::Done:
    case CoefficientRead::End::NotSent: // the channel said why (a refusal, the closing)
        return;
    default:
        // Shown from the event loop, as the upload's stop.
        QTimer::singleShot(0, this, [text = read.endText()] { appDialogs().report(text); });
    }
}

void CoefficientsPage::decodeCoefficient(QChar c1, QStringList& fields)
{
    QLineEdit* field = fieldOf(c1);
    if (!field)
        return;
    // CoefficientText formats by letter, as the header describes. If field 1 is missing the throw
    // comes before setText, so the field keeps its old text.
    field->setText(CoefficientText(c1, fieldAt(fields, 1)));
}

// --- upload ----------------------------------------------------------------

void CoefficientsPage::bCoefficients_SendClick()
{
    // One upload at a time: Send is off while one runs.
    if (!m_upload || m_upload->running())
        return;
    // Declining leaves the fields, buttons and cursor as they were.
    if (!appDialogs().confirm(QStringLiteral("Send coefficients to the instrument?")))
        return;
    // The texts are taken now, and showUploadRunning makes the fields read-only once the upload
    // reports it is running.
    m_upload->start(coefficientTexts());
}

void CoefficientsPage::uploadRunningChanged(bool running)
{
    // The hourglass is shown before the first send, which may wait for the
    // instrument.
    if (running)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    showUploadRunning(running);
}

void CoefficientsPage::uploadFinished(const QString& text, bool stopped)
{
    // The label gets the final text whether the upload completed or was stopped.
    m_ui->lUploadProgress->setText(text);
    // Shown from the event loop: this may run inside the receive handler,
    // which a box must not hold up.
    if (stopped)
        QTimer::singleShot(0, this, [text] { appDialogs().report(text); });
}

void CoefficientsPage::endUpload()
{
    // m_upload is null until attachChannel, so these calls do nothing before it.
    if (m_upload)
        m_upload->end();
}

void CoefficientsPage::bCoeff_CancelClick()
{
    if (m_upload)
        m_upload->cancel();
}

void CoefficientsPage::portLost()
{
    // Only a running upload is stopped; a port lost while idle changes nothing.
    if (uploadRunning())
        m_upload->stop(QStringLiteral("the port closed"));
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
        // The file is opened before any field is touched, so a failed open leaves all four fields
        // as they were.
        OpenForReading(file);
        // A field keeps what it read even when a later line fails.
        for (QLineEdit* field : {m_ui->eCoeff_A, m_ui->eCoeff_B, m_ui->eCoeff_C, m_ui->eCoeff_R})
            field->setText(ReadLine(file));
    });
}

void CoefficientsPage::bCoeff_SaveClick()
{
    guardedAction([this] {
        // The name is built from the "Coef " prefix and a stamp, and shown before the write.
        const QString name = TimeStampName(QStringLiteral("Coef "));
        m_ui->lCoefFilename->setText(name);
        // Lines are written in the order A, B, C, Rt0, the same order Load reads them back.
        WriteTextLines(name, coefficientTexts());
        appDialogs().report(QStringLiteral("Saved to ") + name);
    });
}

void CoefficientsPage::bCoeff_PrintClick()
{
    guardedAction([this] { PrintLines(appPrinter(), coefficientTexts()); });
}
