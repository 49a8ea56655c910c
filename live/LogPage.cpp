#include "LogPage.h"

#include <algorithm>

#include "Clock.h"
#include "Errors.h"
#include "PanelFiles.h"
#include "PanelHost.h"
#include "TextUtils.h"
#include "ui_LogPage.h"

#include <QDateTime>
#include <QTimer>

namespace {

// The time format without its time-zone part (unquoted runs of "t" and the
// blanks before them): the log shows local wall-clock time only.
QString withoutTimeZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t'))
                ++i;
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

} // namespace

LogPage::LogPage(PanelHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::LogPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->bStart, &QPushButton::clicked, this, &LogPage::bStartClick);
    connect(m_ui->bStop, &QPushButton::clicked, this, &LogPage::bStopClick);
    connect(&m_host.tLog(), &QTimer::timeout, this, &LogPage::tLogTimer);
    connect(m_ui->bTrend, &QPushButton::clicked, this, &LogPage::trendRequested);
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
    return locale.language() == QLocale::C ? QStringLiteral("dd/MM/yyyy")
                                           : locale.dateFormat(QLocale::ShortFormat);
}

QString LogPage::logTimeFormat(const QLocale& locale)
{
    return locale.language() == QLocale::C
               ? QStringLiteral("HH:mm:ss")
               : withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QString LogPage::logDateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QTime time = when.time();
    QString text = locale.toString(when.date(), logDateFormat(locale));
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + locale.toString(time, logTimeFormat(locale));
    const bool oneByteEach =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!oneByteEach && locale != QLocale::c())
        return logDateTimeText(when, QLocale::c());
    return text;
}

// ---- Measurement ---------------------------------------------------------

void LogPage::decodeMeasurement(QStringList& fields)
{
    // The value is shown and logged as received: no conversion, no units.
    const QString value = fieldAt(fields, 1);
    emit measuredValue(value);
    m_ui->lLog_MV->setText(value);
    if (m_loggingActive)
        appendLine(value);
}

void LogPage::appendLine(const QString& value)
{
    const QLocale locale = m_locale ? *m_locale : QLocale::system();
    // The file is 8-bit text, one byte a character (Latin-1): the value goes
    // in as the bytes the instrument sent.
    const QByteArray line =
        (logDateTimeText(appClock().now(), locale) + QLatin1Char(',') + value).toLatin1() + "\r\n";
    // The file is unbuffered: the line goes to the operating system in one
    // write, whole or not at all.
    const QString failure = AppendWholeLine(m_logFile, line);
    if (!failure.isEmpty()) {
        m_writeError = failure;
        ++m_lostLines;
        showLogState();
        throw FileError(
            QStringLiteral("Cannot write to %1: %2").arg(m_logFile.fileName(), m_writeError));
    }
}

void LogPage::showLogState()
{
    QString text;
    QString hint;
    if (m_loggingActive) {
        text = QStringLiteral("Log to: ") + m_logName;
        hint = QStringLiteral("Logging to %1.txt").arg(m_logName);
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
    m_logFile.setFileName(m_logName + QStringLiteral(".txt"));
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot create %1: %2")
                            .arg(m_logFile.fileName(), m_logFile.errorString()));
    m_loggingActive = true;
    m_lostLines = 0;
    m_writeError.clear();
    showLogState();
    m_skippedReadings = 0;
    // The first line comes from the reply to this request.
    requestReading();
    // A value still being typed counts as if the box had been left.
    m_ui->seInterval->interpretText();
    m_host.tLog().setInterval(m_ui->seInterval->value() * 1000);
    m_host.tLog().start();
}

// " saved." only for a log that was created and kept every line.
void LogPage::bStopClick()
{
    if (m_loggingActive) {
        m_host.tLog().stop();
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
