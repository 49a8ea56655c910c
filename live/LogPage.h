// Live: the Log page and the "ME" decoding. Shows the measured value on this
// page (and hands it on for the Main page), and logs to the PC: while logging runs, the logging
// timer asks for a measurement every 1 to 3600 seconds and every measured
// value that arrives is appended, with the local date and time, to the file
// "Log <stamp>.txt". Each line reaches the operating system as it is written,
// so a crash of the program loses no decoded line. Two choices for new logs,
// both off by default and kept in the settings (section "Log"): "Save log
// header" (a first line naming instrument, input, sensor and units) and "CSV
// with ISO 8601 time" ("Log <stamp>.csv", lines "2013-11-06T14:23:05+01:00,
// <value>"). The page shows the whole path of the log, its line count and the
// time elapsed since Start.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class LogPage;
}
class InstrumentLink;
class QLabel;
class QTimer;

class LogPage : public QWidget {
    Q_OBJECT
public:
    // Takes the instrument's readings ("ME" replies) itself.
    explicit LogPage(InstrumentLink& host, QWidget* parent = nullptr);
    // Closes an open log file with every line in it.
    ~LogPage() override;

    // "ME" reply: field 1 into the measured-value label (and measuredValue) and, while logging,
    // one line into the log file. Throws ConversionError when field 1 is
    // missing (nothing changes) and FileError when the line cannot be written
    // (the labels are set, logging goes on).
    void decodeMeasurement(QStringList& fields);
    // Channel, sensor and units labels, written by the page synchronisation.
    void setSyncLabels(const QString& input, const QString& sensor, const QString& units);
    // The units label as the page synchronisation last wrote it.
    QString unitsText() const;

    bool loggingActive() const { return m_loggingActive; }
    // Lines that could not be written to the current log (each left out whole).
    int lostLines() const { return m_lostLines; }
    // Readings of this log skipped because a long exchange held the channel.
    int skippedReadings() const { return m_skippedReadings; }
    // The link to the instrument was lost at Since (Why: the driver's
    // reason) or is back: the page says that readings stopped, and since when.
    void setLinkLost(const QDateTime& since, const QString& why);
    void setLinkBack();
    // Another instrument answers on the port that came back: a running log
    // stops (its file holds one instrument's readings), and the page says
    // Text.
    void stopForAnotherInstrument(const QString& text);
    // The logging timer.
    QTimer& tLog() { return *m_tLog; }
    // Name of the log last started, without ".txt" (kept after Stop).
    QString logName() const { return m_logName; }

    // The date and time of a log line: the locale's short date, a blank and
    // its long time (without time zone); the time is left out at exactly
    // midnight. A locale without regional settings (the "C" locale) gives
    // dd/MM/yyyy HH:mm:ss. The log is 8-bit text: a locale whose text holds a
    // character beyond one byte (digits, names or marks of other scripts)
    // gives that numeric form too, which readers of the file also take.
    static QString logDateTimeText(const QDateTime& when, const QLocale& locale);
    // The date and the time formats of those lines, for readers of the file.
    static QString logDateFormat(const QLocale& locale);
    static QString logTimeFormat(const QLocale& locale);
    // The ISO 8601 form of a log line's date and time: local time with its
    // offset from UTC, "2013-11-06T14:23:05+01:00".
    static QString isoDateTimeText(const QDateTime& when);
    // The header line (without CR LF): "Time,Value in <units> (<instrument>;
    // input <input>; sensor <sensor>)"; a part not known reads "unknown".
    static QString headerText(const QString& instrument, const QString& input,
                              const QString& sensor, const QString& units);
    // The file of the log last started, with its folder (kept after Stop).
    QString logPath() const { return m_logPath; }
    // Lines in the log last started (header included).
    int linesWritten() const { return m_linesWritten; }
    // Pins the locale of the log lines; by default the system's is read at each line.
    void setDateTimeLocale(const QLocale& locale) { m_locale = locale; }

signals:
    // A measured value was decoded (before it is logged).
    void measuredValue(const QString& value);
    // The user asked for the trend of measured values.
    void trendRequested();
    // Readings are now asked for every Ms (0: logging stopped).
    void loggingIntervalChanged(int ms);

public slots:
    void bStartClick();
    void bStopClick();
    void tLogTimer();

private:
    void startLogging();
    // Writes one line, whole or not at all (a failure counts as a lost line
    // and throws FileError).
    void writeLine(const QString& text);
    // The path and count labels.
    void showLogFile();
    void readChoices();
    void storeChoices();
    // Asks for one reading ("ME"), unless the port is closed or a long
    // exchange holds the channel (then the reading is counted as skipped).
    void requestReading();
    // The file-name label: where the log goes and what went wrong.
    void showLogState();

    InstrumentLink& m_host;
    QTimer* m_tLog;
    std::unique_ptr<Ui::LogPage> m_ui;
    bool m_loggingActive = false;
    QFile m_logFile;
    QString m_logName;
    QString m_logPath;
    int m_linesWritten = 0;
    qint64 m_elapsed = 0; // seconds from Start to now, or to Stop
    bool m_isoTime = false;
    QDateTime m_startedAt;
    QTimer* m_elapsedTimer;
    std::optional<QLocale> m_locale;
    int m_lostLines = 0;
    int m_skippedReadings = 0;
    QString m_writeError;
    QString m_linkLostText; // empty while the link is up
    QString m_stopText;     // what the last Stop said
};
