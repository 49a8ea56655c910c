// Trend: the window "Trend", opened from the Log page. Shows the curve of the
// measured values (live series or a saved log file) against local time, with
// the current value, minimum, maximum, mean, standard deviation and number of
// points over the span shown. Keeps its size and place in the "Trend" section
// of the stored settings. It only listens: nothing is sent to the instrument.
#pragma once

#include "TrendLogReader.h"

#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TrendChart;
class TrendRecorder;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrendWindow(TrendRecorder& recorder, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // The span choices, in the order of the span box. Custom: the span the
    // user dragged or zoomed to (shown after a pan or zoom).
    enum Span { TenMinutes, Hour, Day, All, Custom };
    static double spanSeconds(Span span);

    // Shows the window (restoring its stored place the first time) and raises it.
    void showAndRaise();
    // Plots a saved log file; a file error is shown in an error box. Lines that
    // do not read are reported in a notice. False when nothing was opened.
    bool openLog(const QString& fileName);
    // Writes the chart as PNG or PDF (by the name's ending), replacing a file
    // of that name only once the whole image is in it; a failure is shown in
    // an error box with the file's name and the reason. The image carries the
    // series' name and the dates and times of the span above the chart and
    // the statistics below it.
    bool saveImage(const QString& fileName);
    // Pins the locale of log files; by default the system's.
    void setLogLocale(const QLocale& locale) { m_logLocale = locale; }
    // Asks for the name of an image to save, proposing a name (a file dialog
    // by default).
    std::function<QString(const QString&)> askImageName;
    // The name proposed for an image: the series' name and the program's
    // time now ("Measured values 1 (Celsius) 20131106142305.pdf").
    QString defaultImageName() const;
    // The span box's current choice.
    Span spanChoice() const;

    TrendChart* chart() const { return m_chart; }
    // The statistics line as shown.
    QString statisticsText() const;
    // The series shown: index in the series box.
    int currentSeries() const;
    int seriesEntries() const;

public slots:
    void bOpenLogClick();
    void bSaveImageClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void seriesAdded(int index);
    void seriesChanged(int index);
    void seriesPicked();
    void spanPicked();
    void updateStatistics();
    const TrendSeries* seriesAt(int entry) const;
    QString entryTitle(int entry) const;
    // Size and place within the available room of its screen.
    void keepOnScreen();
    void readPlace();
    void writePlace();

    TrendRecorder& m_recorder;
    // Log files opened, after the live series in the series box.
    std::vector<TrendLogFile> m_files;
    TrendChart* m_chart;
    QComboBox* m_seriesBox;
    QComboBox* m_spanBox;
    QCheckBox* m_follow;
    QPushButton* m_openLog;
    QPushButton* m_saveImage;
    QLabel* m_stats;
    QTimer m_pending;
    bool m_placed = false;
    Span m_span = Hour; // the last span chosen other than Custom
    std::optional<QLocale> m_logLocale;
};
