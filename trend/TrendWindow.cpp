/*
 * A top-level window that shows one series at a time in a TrendChart. The series box lists the
 * recorder's live series first, with the recorder's own indexes, and then the log files opened
 * here, which are held in m_files. Recorder signals add entries and start a single-shot 100 ms
 * timer for redraws. The span box and the follow box drive the chart, and the chart's
 * shownRangeChanged rebuilds the statistics line. The window also saves the chart as a PNG or PDF
 * and keeps its place and size in the Registry under "Trend".
 */
#include "TrendWindow.h"

#include "Dialogs.h"
#include "Errors.h"
#include "PanelFiles.h"
#include "Registry.h"
#include "TextUtils.h"
#include "TrendChart.h"
#include "TrendRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include <cmath>

namespace {
const QString kTrend = QStringLiteral("Trend");

QString localText(double seconds)
{
    // Rounded to whole milliseconds; fromMSecsSinceEpoch gives local time, so the text is local
    // time.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

TrendWindow::TrendWindow(TrendRecorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_recorder(recorder)
{
    setWindowTitle(QStringLiteral("Trend"));
    // The program ends with its main window, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_seriesBox = new QComboBox(this);
    m_seriesBox->setObjectName(QStringLiteral("cbTrendSeries"));
    m_seriesBox->setToolTip(
        QStringLiteral("Series shown: measured values by units, or a log file"));
    m_seriesBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("cbTrendSpan"));
    // The order of these items must match the Span enum: spanChoice casts the box index straight
    // to Span.
    m_spanBox->addItems({QStringLiteral("Last 10 minutes"), QStringLiteral("Last hour"),
                         QStringLiteral("Last day"), QStringLiteral("All"),
                         QStringLiteral("Custom")});
    m_spanBox->setCurrentIndex(Hour);
    m_spanBox->setToolTip(QStringLiteral("Span of time shown"));
    m_follow = new QCheckBox(QStringLiteral("Follow newest"), this);
    m_follow->setObjectName(QStringLiteral("cbTrendFollow"));
    m_follow->setChecked(true);
    m_follow->setToolTip(
        QStringLiteral("Checked: the chart follows the newest point. Drag or wheel on the chart to "
                       "pan and zoom."));
    m_openLog = new QPushButton(QStringLiteral("Open log..."), this);
    m_openLog->setObjectName(QStringLiteral("bTrendOpenLog"));
    m_openLog->setToolTip(QStringLiteral("Plot a saved log file"));
    m_saveImage = new QPushButton(QStringLiteral("Save image..."), this);
    m_saveImage->setObjectName(QStringLiteral("bTrendSaveImage"));
    m_saveImage->setToolTip(QStringLiteral("Save the chart as a PNG or PDF file"));

    m_chart = new TrendChart(this);
    // The chart starts with the same span the box shows.
    m_chart->setSpan(spanSeconds(Hour));
    m_stats = new QLabel(this);
    m_stats->setObjectName(QStringLiteral("lTrendStats"));
    m_stats->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Series:"), this));
    top->addWidget(m_seriesBox);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Span:"), this));
    top->addWidget(m_spanBox);
    top->addWidget(m_follow);
    top->addStretch(1);
    top->addWidget(m_openLog);
    top->addWidget(m_saveImage);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_stats);

    // Series recorded before this window was made get their entries here, in recorder order.
    for (int i = 0; i < m_recorder.seriesCount(); ++i)
        seriesAdded(i);
    if (m_seriesBox->count() > 0)
        m_seriesBox->setCurrentIndex(m_seriesBox->count() - 1);

    // Kept in a member; bSaveImageClick treats an unset function as a cancelled dialog.
    askImageName = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Save image"), proposed,
            QStringLiteral("PDF document (*.pdf);;PNG image (*.png)"));
    };

    // New points arrive at most as fast as replies; the chart follows at most
    // ten times a second.
    m_pending.setSingleShot(true);
    m_pending.setInterval(100);
    // While hidden nothing is drawn or counted: showing the window redraws.
    connect(&m_pending, &QTimer::timeout, this, [this] {
        if (isVisible())
            m_chart->redraw();
    });
    connect(&m_recorder, &TrendRecorder::seriesAdded, this, &TrendWindow::seriesAdded);
    connect(&m_recorder, &TrendRecorder::seriesChanged, this, &TrendWindow::seriesChanged);
    // activated fires only on a choice by the user, not on setCurrentIndex, so every change made
    // in code calls seriesPicked or sets the chart itself.
    connect(m_seriesBox, qOverload<int>(&QComboBox::activated), this, &TrendWindow::seriesPicked);
    connect(m_spanBox, qOverload<int>(&QComboBox::activated), this, &TrendWindow::spanPicked);
    connect(m_follow, &QCheckBox::clicked, this, [this](bool on) { m_chart->setFollowing(on); });
    connect(m_chart, &TrendChart::followingChanged, this, [this](bool on) {
        // The blockers keep these updates, made in answer to the chart, from being sent on as
        // signals of their own.
        const QSignalBlocker blocker(m_follow);
        m_follow->setChecked(on);
        // A pan or zoom shows a span of its own; following again, the last span chosen.
        const QSignalBlocker spanBlocker(m_spanBox);
        // m_span keeps the last span other than Custom, so following again brings it back.
        m_spanBox->setCurrentIndex(on ? m_span : Custom);
    });
    connect(m_chart, &TrendChart::shownRangeChanged, this, &TrendWindow::updateStatistics);
    connect(m_openLog, &QPushButton::clicked, this, &TrendWindow::bOpenLogClick);
    connect(m_saveImage, &QPushButton::clicked, this, &TrendWindow::bSaveImageClick);

    resize(800, 500);
    // Gives the chart the current entry, or a null series while there is none.
    seriesPicked();
}

TrendWindow::~TrendWindow()
{
    // A window destroyed while still shown, without a close event, still saves its place.
    if (isVisible())
        writePlace();
}

double TrendWindow::spanSeconds(Span span)
{
    switch (span) {
    case TenMinutes:
        return 600;
    case Hour:
        return 3600;
    case Day:
        return 86400;
    case All:
    case Custom:
        break;
    }
    // All and Custom have no fixed length and give 0.
    return 0;
}

void TrendWindow::showAndRaise()
{
    // The saved place is read only on the first show; later shows keep wherever the window was
    // moved.
    if (!m_placed) {
        m_placed = true;
        readPlace();
        keepOnScreen();
    }
    show();
    raise();
    activateWindow();
    // The timer does not redraw while hidden, so each show redraws once.
    m_chart->redraw();
}

int TrendWindow::currentSeries() const
{
    return m_seriesBox->currentIndex();
}

int TrendWindow::seriesEntries() const
{
    return m_seriesBox->count();
}

const TrendSeries* TrendWindow::seriesAt(int entry) const
{
    if (entry < 0)
        return nullptr;
    if (entry < m_recorder.seriesCount())
        return &m_recorder.series(entry);
    // Entries after the live series index m_files: with 3 live series, entry 4 is file 1. An index
    // beyond the files gives null.
    const size_t file = size_t(entry - m_recorder.seriesCount());
    return file < m_files.size() ? m_files[file].series.get() : nullptr;
}

QString TrendWindow::entryTitle(int entry) const
{
    const TrendSeries* series = seriesAt(entry);
    if (!series)
        return QString();
    if (entry >= m_recorder.seriesCount())
        return series->label();
    QString units = series->units().isEmpty() ? QStringLiteral("no units") : series->units();
    if (!series->input().isNull())
        units += QStringLiteral(", input ") + series->input();
    // For example entry 0 in V on input A reads "Measured values 1 (V, input A)".
    return QStringLiteral("Measured values %1 (%2)").arg(entry + 1).arg(units);
}

void TrendWindow::seriesAdded(int index)
{
    // Live series come before the files; the one shown moves on to the new
    // series when the newest was shown.
    const bool wasNewest = m_seriesBox->currentIndex() == index - 1 || m_seriesBox->count() == 0;
    const QSignalBlocker blocker(m_seriesBox);
    m_seriesBox->insertItem(index, entryTitle(index));
    // Only the recorder's last series takes over the view; inserting at its index keeps the live
    // series ahead of the file entries.
    if (wasNewest && index == m_recorder.seriesCount() - 1) {
        m_seriesBox->setCurrentIndex(index);
        seriesPicked();
    }
}

void TrendWindow::seriesChanged(int index)
{
    // Only the shown series counts. While the timer runs, later changes wait for it, so the chart
    // redraws at most once per 100 ms.
    if (index == m_seriesBox->currentIndex() && !m_pending.isActive())
        m_pending.start();
}

void TrendWindow::seriesPicked()
{
    const int entry = m_seriesBox->currentIndex();
    m_chart->setSeries(seriesAt(entry), entryTitle(entry));
}

TrendWindow::Span TrendWindow::spanChoice() const
{
    return Span(m_spanBox->currentIndex());
}

void TrendWindow::spanPicked()
{
    // Custom holds the span shown; any other choice shows the newest part of
    // the series again.
    if (spanChoice() == Custom) {
        m_chart->setFollowing(false);
        return;
    }
    m_span = spanChoice();
    m_chart->setSpan(spanSeconds(m_span));
    m_chart->setFollowing(true);
}

QString TrendWindow::statisticsText() const
{
    return m_stats->text();
}

void TrendWindow::updateStatistics()
{
    const int entry = m_seriesBox->currentIndex();
    const TrendSeries* series = seriesAt(entry);
    if (!series) {
        m_stats->setText(QStringLiteral("No measured values yet."));
        return;
    }
    // The statistics cover only the range the chart shows.
    const TrendStats s = series->stats(m_chart->shownFrom(), m_chart->shownTo());
    QStringList parts;
    const QString units =
        series->units().isEmpty() ? QString() : QLatin1Char(' ') + series->units();
    // "Now" is always the series' last point, whatever range is shown.
    parts << QStringLiteral("Now: %1%2")
                 .arg(series->isEmpty() ? QStringLiteral("-")
                                        : series->valueText(series->last().value),
                      units);
    // In the readings' own number of decimals.
    if (s.count > 0) {
        parts << QStringLiteral("Min: %1").arg(series->valueText(s.min))
              << QStringLiteral("Max: %1").arg(series->valueText(s.max))
              << QStringLiteral("Mean: %1").arg(series->valueText(s.mean))
              << QStringLiteral("Std dev: %1").arg(series->valueText(s.stdDev));
    }
    parts << QStringLiteral("Points: %1").arg(s.count);
    if (series->nonNumeric() > 0)
        parts << QStringLiteral("Not numbers: %1").arg(series->nonNumeric());
    // Only file entries have a count of unreadable lines, taken from their TrendLogFile.
    if (entry >= m_recorder.seriesCount()) {
        const TrendLogFile& file = m_files[size_t(entry - m_recorder.seriesCount())];
        if (file.badLines > 0)
            parts << QStringLiteral("Unreadable lines: %1").arg(file.badLines);
    }
    m_stats->setText(parts.join(QStringLiteral("    ")));
}

bool TrendWindow::openLog(const QString& fileName)
{
    TrendLogFile file;
    const bool read = guardedAction([&] {
        const WaitCursor busy;
        // Uses the locale set in m_logLocale when there is one, otherwise the system locale.
        file = ReadTrendLog(fileName, m_logLocale ? *m_logLocale : QLocale::system());
    });
    // When guardedAction reports failure, nothing is added.
    if (!read)
        return false;
    const QString name = QFileInfo(fileName).fileName();
    // A file without a single point is reported and not added.
    if (file.series->isEmpty()) {
        appDialogs().error(QStringLiteral("%1 holds no measured values (%2 lines, %3 unreadable).")
                               .arg(name)
                               .arg(file.lines)
                               .arg(file.badLines));
        return false;
    }
    // Copied before the move, because file is left moved-from afterwards.
    const int bad = file.badLines;
    const int lines = file.lines;
    m_files.push_back(std::move(file));
    // A new file entry goes last, so its entry number is the count before it is added; entryTitle
    // then finds it in m_files.
    const int entry = m_seriesBox->count();
    {
        const QSignalBlocker blocker(m_seriesBox);
        m_seriesBox->addItem(entryTitle(entry));
        m_seriesBox->setCurrentIndex(entry);
    }
    // A log file opens showing all of it.
    m_span = All;
    {
        const QSignalBlocker blocker(m_spanBox);
        m_spanBox->setCurrentIndex(All);
    }
    m_chart->setSpan(spanSeconds(All));
    m_chart->setFollowing(true);
    // The blocker kept the box silent, so the chart is given the new entry here.
    seriesPicked();
    if (bad > 0)
        appDialogs().information(
            QStringLiteral("%1 of the %2 lines of %3 could not be read and were left out.")
                .arg(bad)
                .arg(lines)
                .arg(name));
    return true;
}

void TrendWindow::bOpenLogClick()
{
    const QString name = appDialogs().openFileName(
        QStringLiteral("Log files (Log *.txt;Log *.csv)|Log *.txt;Log *.csv"));
    if (!name.isEmpty())
        openLog(name);
}

bool TrendWindow::saveImage(const QString& fileName)
{
    return guardedAction([&] {
        const QString lower = fileName.toLower();
        // Compared in lower case, so ".PDF" and ".Png" are accepted too.
        const bool pdf = lower.endsWith(QStringLiteral(".pdf"));
        if (!pdf && !lower.endsWith(QStringLiteral(".png")))
            throw FileError(
                QStringLiteral("Cannot save %1: the name must end in .png or .pdf").arg(fileName));
        // Drawn in memory, then written so that every byte is checked.
        const QString heading =
            QStringLiteral("%1\n%2 to %3")
                .arg(entryTitle(currentSeries()), localText(m_chart->shownFrom()),
                     localText(m_chart->shownTo()));
        const QString footer = statisticsText();
        const QByteArray image =
            pdf ? m_chart->pdfImage(heading, footer) : m_chart->pngImage(heading, footer);
        // An empty result counts as a chart that could not be drawn.
        if (image.isEmpty())
            throw FileError(QStringLiteral("Cannot save %1: the chart could not be drawn.")
                                .arg(QFileInfo(fileName).absoluteFilePath()));
        WriteFileBytes(fileName, image);
    });
}

QString TrendWindow::defaultImageName() const
{
    QString title = entryTitle(currentSeries());
    if (title.isEmpty())
        title = QStringLiteral("Trend");
    // A log file's name without its ending; no character a file name cannot hold.
    static const QRegularExpression ending(QStringLiteral("\\.(txt|csv)(?= - |$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // ".txt" or ".csv" is removed only at the end of the title or before " - ".
    title.remove(ending);
    for (QChar& c : title) {
        // Reserved characters and control codes become underscores, so the title can be used as a
        // file name.
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    }
    QString name = TimeStampName(title + QLatin1Char(' '));
    // Four characters are dropped from the end of TimeStampName's result and ".pdf" is put in
    // their place.
    name.chop(4); // ".txt"
    return name + QStringLiteral(".pdf");
}

void TrendWindow::bSaveImageClick()
{
    const QString name = askImageName ? askImageName(defaultImageName()) : QString();
    if (!name.isEmpty())
        saveImage(name);
}

void TrendWindow::closeEvent(QCloseEvent* event)
{
    writePlace();
    event->accept();
}

void TrendWindow::keepOnScreen()
{
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Room for the frame and title bar the window manager adds.
    const QRect room = screen->availableGeometry().adjusted(0, 0, -16, -40);
    // The window is shrunk to fit first, so the clamps below see its final size.
    resize(std::min(width(), room.width()), std::min(height(), room.height()));
    // std::max keeps the upper clamp bound from falling below the lower one: with room from 0 to
    // 1903 and a width of 800, x stays within 0 to 1103.
    const int left = std::clamp(x(), room.left(), std::max(room.left(), room.right() - width()));
    const int top = std::clamp(y(), room.top(), std::max(room.top(), room.bottom() - height()));
    move(left, top);
}

void TrendWindow::readPlace()
{
    try {
        Registry registry;
        // With no saved width, nothing was stored yet and the defaults stay.
        if (!registry.valueExists(kTrend, QStringLiteral("Width")))
            return;
        const int left = registry.readInteger(kTrend, QStringLiteral("Left"), x());
        const int top = registry.readInteger(kTrend, QStringLiteral("Top"), y());
        const int width = registry.readInteger(kTrend, QStringLiteral("Width"), this->width());
        const int height = registry.readInteger(kTrend, QStringLiteral("Height"), this->height());
        // The size is kept at least as wide as the minimum size hint and at least 240 pixels high.
        resize(std::max(width, minimumSizeHint().width()), std::max(height, 240));
        // A place on no screen (a monitor removed) is not used.
        if (QGuiApplication::screenAt(QPoint(left + 40, top + 20)))
            move(left, top);
    } catch (const RegistryError&) {
        // Unreadable settings: the window opens at its default size and place.
    }
}

void TrendWindow::writePlace()
{
    try {
        Registry registry;
        registry.writeInteger(kTrend, QStringLiteral("Left"), x());
        registry.writeInteger(kTrend, QStringLiteral("Top"), y());
        registry.writeInteger(kTrend, QStringLiteral("Width"), width());
        registry.writeInteger(kTrend, QStringLiteral("Height"), height());
        registry.flush();
    } catch (const RegistryError& e) {
        // A failed save is shown as a message and goes no further.
        appDialogs().message(e.text());
    }
}
