#include "LogPage.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "LogLines.h"
#include "Registry.h"
#include "TextUtils.h"
#include "ui_LogPage.h"

#include <QFileInfo>
#include <QTimer>

namespace {

const QString kLog = QStringLiteral("Log");
const QString kSaveHeader = QStringLiteral("SaveHeader");
const QString kIsoTime = QStringLiteral("IsoTime");

// A path that word wrap may break after each folder separator: a long path
// goes on over more lines instead of being cut off.
QString breakablePath(QString path)
{
    path.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    return path;
}

QString elapsedText(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    const QString clock = time.toString(QStringLiteral("H:mm:ss"));
    return days > 0 ? QStringLiteral("%1 d %2").arg(days).arg(clock) : clock;
}

} // namespace

LogPage::LogPage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_tLog(new QTimer(this)), m_ui(std::make_unique<Ui::LogPage>())
{
    m_tLog->setInterval(3000);
    m_host.replies().measurement.subscribe(this, [this](QStringList& f) { decodeMeasurement(f); });
    m_ui->setupUi(this);
    connect(m_ui->bStart, &QPushButton::clicked, this, &LogPage::bStartClick);
    connect(m_ui->bStop, &QPushButton::clicked, this, &LogPage::bStopClick);
    connect(m_tLog, &QTimer::timeout, this, &LogPage::tLogTimer);
    connect(m_ui->bTrend, &QPushButton::clicked, this, &LogPage::trendRequested);
    readChoices();
    connect(m_ui->cbLogHeader, &QCheckBox::clicked, this, &LogPage::storeChoices);
    connect(m_ui->cbLogIsoTime, &QCheckBox::clicked, this, &LogPage::storeChoices);
    // The elapsed time goes on while logging runs, with or without readings.
    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setInterval(1000);
    connect(m_elapsedTimer, &QTimer::timeout, this, &LogPage::showLogFile);
}

void LogPage::readChoices()
{
    try {
        const Registry registry;
        m_ui->cbLogHeader->setChecked(registry.readInteger(kLog, kSaveHeader, 0) != 0);
        m_ui->cbLogIsoTime->setChecked(registry.readInteger(kLog, kIsoTime, 0) != 0);
    } catch (const RegistryError&) {
        // Unreadable settings: both choices stay off, the default log format.
    }
}

void LogPage::storeChoices()
{
    try {
        Registry registry;
        registry.writeInteger(kLog, kSaveHeader, m_ui->cbLogHeader->isChecked() ? 1 : 0);
        registry.writeInteger(kLog, kIsoTime, m_ui->cbLogIsoTime->isChecked() ? 1 : 0);
        registry.flush();
    } catch (const RegistryError& e) {
        appDialogs().message(e.text());
    }
}

LogPage::~LogPage()
{
    // The program ends while logging: the file keeps every line written.
    if (m_logFile.isOpen())
        m_logFile.close();
}

void LogPage::setSyncLabels(const QString& input, const QString& sensor, const QString& units)
{
    m_ui->lLogInput->setText(input);
    m_ui->lLogSensor->setText(sensor);
    m_ui->lLogUnits->setText(units);
}

QString LogPage::unitsText() const
{
    return m_ui->lLogUnits->text();
}

QString LogPage::logDateFormat(const QLocale& locale)
{
    return LogDateFormat(locale);
}

QString LogPage::logTimeFormat(const QLocale& locale)
{
    return LogTimeFormat(locale);
}

QString LogPage::logDateTimeText(const QDateTime& when, const QLocale& locale)
{
    return LogDateTimeText(when, locale);
}

QString LogPage::isoDateTimeText(const QDateTime& when)
{
    return IsoDateTimeText(when);
}

QString LogPage::headerText(const QString& instrument, const QString& input, const QString& sensor,
                            const QString& units)
{
    return LogHeaderText(instrument, input, sensor, units);
}

// ---- Measurement ---------------------------------------------------------

void LogPage::decodeMeasurement(QStringList& fields)
{
    // The value is shown and logged as received: no conversion, no units.
    const QString value = fieldAt(fields, 1);
    emit measuredValue(value);
    m_ui->lLog_MV->setText(value);
    if (m_loggingActive) {
        const QDateTime now = appClock().now();
        const QString when = m_isoTime
                                 ? isoDateTimeText(now)
                                 : logDateTimeText(now, m_locale ? *m_locale : QLocale::system());
        writeLine(when + QLatin1Char(',') + value);
    }
}

void LogPage::writeLine(const QString& text)
{
    // The default log is 8-bit text, one byte a character (Latin-1): the
    // value goes in as the bytes the instrument sent. The ISO 8601 log is
    // for other programs: UTF-8.
    const QString error = AppendWholeLine(
        m_logFile, LogFileLine(text, m_isoTime ? LogEncoding::Utf8 : LogEncoding::EightBit));
    if (!error.isEmpty()) {
        m_writeError = error;
        ++m_lostLines;
        showLogState();
        throw FileError(
            QStringLiteral("Cannot write to %1: %2").arg(m_logFile.fileName(), m_writeError));
    }
    ++m_linesWritten;
    showLogFile();
}

void LogPage::showLogFile()
{
    if (m_logPath.isEmpty())
        return;
    if (m_loggingActive)
        m_elapsed = std::max<qint64>(0, m_startedAt.secsTo(appClock().now()));
    m_ui->lLogPath->setText(QStringLiteral("File: ") + breakablePath(m_logPath));
    m_ui->lLogPath->setToolTip(m_logPath);
    m_ui->lLogCount->setText(
        QStringLiteral("Lines: %1    Elapsed: %2").arg(m_linesWritten).arg(elapsedText(m_elapsed)));
}

void LogPage::showLogState()
{
    QString text;
    QString hint;
    if (m_loggingActive) {
        text = QStringLiteral("Log to: ") + m_logName;
        hint = QStringLiteral("Logging to %1").arg(m_logPath);
        if (m_lostLines > 0) {
            text += QStringLiteral(" - %1 lost").arg(m_lostLines);
            hint += QStringLiteral("\n%1 line(s) could not be written: %2")
                        .arg(m_lostLines)
                        .arg(m_writeError);
        }
        if (m_skippedReadings > 0) {
            text += QStringLiteral(" - %1 skipped").arg(m_skippedReadings);
            hint += QStringLiteral("\n%1 reading(s) skipped while the coefficient upload ran; "
                                   "no line stands for them.")
                        .arg(m_skippedReadings);
        }
        if (!m_linkLostText.isEmpty()) {
            text += QStringLiteral(" - ") + m_linkLostText;
            hint += QLatin1Char('\n') + m_linkLostText;
        }
    } else {
        text = m_stopText;
    }
    m_ui->lLogName->setText(text);
    m_ui->lLogName->setToolTip(hint);
}

void LogPage::setLinkLost(const QDateTime& since, const QString& why)
{
    m_linkLostText = QStringLiteral("no readings since %1 (port closed%2)")
                         .arg(since.toString(QStringLiteral("dd.MM.yy HH:mm:ss")),
                              why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    showLogState();
}

void LogPage::setLinkBack()
{
    m_linkLostText.clear();
    showLogState();
}

void LogPage::stopForAnotherInstrument(const QString& text)
{
    m_linkLostText.clear();
    if (!m_loggingActive)
        return;
    bStopClick();
    m_stopText = text + QStringLiteral(". ") + m_stopText;
    showLogState();
}

// ---- Logging -------------------------------------------------------------

void LogPage::bStartClick()
{
    if (m_loggingActive)
        return;
    guardedAction([this] { startLogging(); });
}

void LogPage::startLogging()
{
    QString name = TimeStampName(QStringLiteral("Log "));
    name.chop(4); // ".txt"
    m_logName = name;
    // The choices hold for the whole of this log.
    const bool iso = m_ui->cbLogIsoTime->isChecked();
    m_logFile.setFileName(m_logName + (iso ? QStringLiteral(".csv") : QStringLiteral(".txt")));
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot create %1: %2")
                            .arg(m_logFile.fileName(), m_logFile.errorString()));
    m_isoTime = iso;
    m_logPath = QFileInfo(m_logFile).absoluteFilePath();
    m_linesWritten = 0;
    m_startedAt = appClock().now();
    m_elapsed = 0;
    m_loggingActive = true;
    m_lostLines = 0;
    m_writeError.clear();
    showLogState();
    showLogFile();
    m_elapsedTimer->start();
    m_skippedReadings = 0;
    // A header that cannot be written is reported once logging runs.
    std::optional<FileError> headerError;
    if (m_ui->cbLogHeader->isChecked()) {
        try {
            writeLine(headerText(m_host.instrumentText(), m_ui->lLogInput->text(),
                                 m_ui->lLogSensor->text(), m_ui->lLogUnits->text()));
        } catch (const FileError& e) {
            headerError = e;
        }
    }
    // The first line comes from the reply to this request.
    requestReading();
    // A value still being typed counts as if the box had been left.
    m_ui->seInterval->interpretText();
    m_tLog->setInterval(m_ui->seInterval->value() * 1000);
    m_tLog->start();
    emit loggingIntervalChanged(m_tLog->interval());
    if (headerError)
        throw *headerError;
}

// " saved." only for a log that was created and kept every line.
void LogPage::bStopClick()
{
    if (m_loggingActive) {
        m_tLog->stop();
        emit loggingIntervalChanged(0);
        m_elapsedTimer->stop();
        showLogFile();
        m_logFile.close();
        m_loggingActive = false;
        if (m_lostLines > 0)
            m_stopText =
                QStringLiteral("%1: %2 line(s) not written (%3); the others are in the file.")
                    .arg(m_logName)
                    .arg(m_lostLines)
                    .arg(m_writeError);
        else if (m_logFile.error() != QFileDevice::NoError)
            m_stopText =
                QStringLiteral("%1: closing failed (%2).").arg(m_logName, m_logFile.errorString());
        else
            m_stopText = m_logName + QStringLiteral(" saved.");
    } else if (m_logName.isEmpty()) {
        m_stopText = QStringLiteral("No log was started.");
    }
    showLogState();
}

void LogPage::tLogTimer()
{
    requestReading();
}

void LogPage::requestReading()
{
    // With the port closed the ticks send nothing; the file stays open.
    if (!m_host.portActive())
        return;
    // A long exchange (the coefficient upload) must not be broken into: the
    // reading is skipped, counted, and no line stands for it in the log.
    if (m_host.sendsHeld()) {
        ++m_skippedReadings;
        showLogState();
        return;
    }
    m_host.CommsRequest(QStringLiteral("ME"));
}
