// The calibration window's run: reading pairs, settling, recording and the
// run file.
#include "CalibrationReader.h"
#include "CalibrationWindow.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "ReferenceCurve.h"
#include "TextUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

bool CalibrationWindow::isRunning() const
{
    return m_reader->running();
}

// A run file that is already open is continued under m_setup; only a fresh run reads the fields
// and makes a file.
void CalibrationWindow::bStartClick()
{
    if (isRunning())
        return;
    // A run file open (after Stop, or opened) is continued with its own
    // set-up; otherwise a new run starts with the set-up of the fields.
    const bool continuing = m_runFile.isOpen();
    RunSetup setup = m_setup;
    if (!continuing && !setupFromFields(&setup))
        return;
    // ITS-90 references and other references are checked differently; a problem stops the start
    // before the port is used.
    const QString problem = setup.its90 ? its90ReferenceProblem(*setup.its90)
                                        : CalChecks::referenceProblem(setup.reference);
    if (!problem.isEmpty()) {
        appDialogs().error(problem + QStringLiteral(" The run is not started."));
        return;
    }
    if (!m_host.portActive()) {
        appDialogs().message(QStringLiteral("The port is closed: open it before a run."));
        return;
    }
    // The run's own reference channel (its file's when it goes on).
    const QChar referenceChannel = setup.referenceChannel;
    // Non-empty text means the instrument, in its present state, cannot give ohms on that channel.
    const QString noOhms =
        CalibrationReader::ohmsRefusal(m_host.instrumentState(), referenceChannel);
    if (!noOhms.isEmpty()) {
        appDialogs().error(noOhms);
        return;
    }
    if (!continuing) {
        // The stamped name's ".txt" ending is replaced by ".csv": "Cal X.txt" becomes "Cal X.csv".
        QString name = TimeStampName(QStringLiteral("Cal "));
        name.chop(4); // ".txt"
        name += QStringLiteral(".csv");
        // Marked recorded, with its start time, before create, so the file holds them in its
        // set-up.
        setup.recorded = true;
        setup.started = appClock().now();
        if (!guardedAction([&] { m_runFile.create(name, setup, m_points); }))
            return;
        // m_setup changes only once the file exists; a failed create leaves the old set-up.
        m_setup = setup;
        writeSettings();
    }
    m_message = continuing ? QStringLiteral("The run of %1 goes on (New run starts another).")
                                 .arg(QFileInfo(m_runFile.fileName()).fileName())
                           : QString();
    m_pauseText.clear();
    // The recorder gets m_setup, so a continued run records under its file's set-up.
    m_recorder->setSetup(m_setup);
    m_finishedRow = -1;
    m_reader->start(referenceChannel);
    showRunState();
}

void CalibrationWindow::bStopClick()
{
    if (m_planRun) {
        // Returns at once: planFinished stops the reading and writes the message.
        m_planRun->stop(); // its end stops the reading too
        return;
    }
    m_message = QStringLiteral("Run stopped; ") + stopReading();
    m_pauseText.clear();
    showRunState();
}

QString CalibrationWindow::stopReading()
{
    // Recording is cancelled before the reader stops. stop() reports whether the instrument's
    // units and input were restored, which picks the wording.
    m_recorder->cancelRecording();
    const bool restored = m_reader->stop();
    return restored ? QStringLiteral("the instrument's units and input are as before.")
                    : QStringLiteral("the instrument's units and input could not be put back "
                                     "(the port is closed).");
}

void CalibrationWindow::takeMeasurement(const QStringList& fields)
{
    m_reader->takeMeasurement(fields);
}

void CalibrationWindow::pausedChanged(const QString& why)
{
    m_pauseText = why;
    // Empty text means the pause is over.
    if (why.isEmpty())
        restartSettling(); // the bath went on meanwhile: settle again
    showRunState();
}

void CalibrationWindow::stopWithError(const QString& text)
{
    // Stopped in order: plan, then recording, then reading, so no part goes on after the others.
    if (m_planRun)
        m_planRun->stop();
    m_recorder->cancelRecording();
    m_reader->stop();
    m_message = text + QStringLiteral(" The run is stopped.");
    showRunState();
    appDialogs().error(m_message);
}

void CalibrationWindow::restartSettling()
{
    m_recorder->restartSettling();
}

int CalibrationWindow::recordRow() const
{
    // Number 0 means nothing is being recorded, and the result is -1.
    const int number = m_recorder->recordingNumber();
    for (int row = 0; number != 0 && row < m_points.size(); ++row) {
        if (m_points[row].number == number)
            return row;
    }
    return -1;
}

void CalibrationWindow::pairRead(double ohmsA, const QDateTime& timeA, double ohmsB,
                                 const QDateTime& timeB)
{
    // During a plan, the table's selection is not used; pairs go to the plan's point.
    if (m_planRun) { // the plan run records itself
        m_recorder->takePair(ohmsA, timeA, ohmsB, timeB, m_planRun->currentPoint());
        showRunState();
        return;
    }
    const int row = currentPoint();
    const bool atPoint = row >= 0 && row < m_points.size();
    m_recorder->takePair(ohmsA, timeA, ohmsB, timeB, atPoint ? &m_points[row] : nullptr);
    // takePair can stop the run when the run file fails, so nothing more is done.
    if (!isRunning())
        return; // the run file failed
    // Auto-record starts only on an unrecorded selected point, while nothing is recording and the
    // recorder reports the bath ready at that set point.
    if (m_autoRecord->isChecked() && !m_recorder->recording() && atPoint &&
        !m_points[row].recorded && m_recorder->readyToRecord(m_points[row].setPoint))
        startRecording(true);
    showRunState();
}

void CalibrationWindow::showPair(double referenceCelsius, double probeOhms)
{
    m_refNow->setText(QStringLiteral("%1 °C").arg(referenceCelsius, 0, 'f', 4));
    m_probeNow->setText(QStringLiteral("%1 Ω").arg(probeOhms, 0, 'f', 5));
    // Shows "-" until the figures are valid; values are shown times 1000 as mK and mK/min.
    auto text = [](const Cvd::StabilityFigures& f) {
        if (!f.valid)
            return QStringLiteral("-");
        return QStringLiteral("%1 mK, %2 mK/min")
            .arg(f.stdDev * 1000, 0, 'f', 2)
            .arg(f.driftPerMinute * 1000, 0, 'f', 2);
    };
    m_refFigures->setText(text(m_recorder->referenceFigures()));
    m_probeFigures->setText(text(m_recorder->probeFigures()));
}

void CalibrationWindow::bRecordClick()
{
    if (!isRunning()) {
        appDialogs().message(QStringLiteral("Start the run first: a point is recorded from "
                                            "the readings of a run."));
        return;
    }
    const int row = currentPoint();
    if (row < 0 || row >= m_points.size()) {
        appDialogs().message(QStringLiteral("Choose the point to record in the table."));
        return;
    }
    startRecording(false);
    showRunState();
}

void CalibrationWindow::startRecording(bool whenStable)
{
    // Uses the current row without checking it; both callers check it first.
    m_recorder->startRecording(m_points[currentPoint()], whenStable);
}

// A recording ended: the point as the run file holds it replaces the row's
// (recording again replaces: the newest counts).
void CalibrationWindow::pointRecorded(const CalPoint& point, const QString& verdictWords)
{
    // The last row with the point's number wins; an unknown number changes nothing.
    int row = -1;
    for (int i = 0; i < m_points.size(); ++i) {
        if (m_points[i].number == point.number)
            row = i;
    }
    if (row < 0)
        return;
    m_points[row] = point;
    m_finishedRow = row;
    m_message = point.flags.isEmpty()
                    ? QStringLiteral("Point %1 °C recorded.").arg(point.setPoint)
                    : QStringLiteral("Point %1 °C recorded but marked: %2. Left out of the fit.")
                          .arg(point.setPoint)
                          .arg(verdictWords);
    showPoints();
    showFit(); // a fit from before is stale now
    // With auto-record on, the search starts after the recorded row and wraps around. With 5 rows,
    // row 3 just recorded and row 4 recorded, row 0 is selected next. If every point is recorded,
    // nothing is selected.
    if (m_autoRecord->isChecked() && !m_planRun) {
        // On to the next point not yet recorded.
        for (int i = 1; i <= m_points.size(); ++i) {
            const int next = (row + i) % m_points.size();
            if (!m_points[next].recorded) {
                selectPoint(next);
                break;
            }
        }
    }
    showRunState();
}

QString CalibrationWindow::statusText() const
{
    return m_status->text();
}

void CalibrationWindow::showRunState()
{
    const bool running = isRunning();
    m_bStart->setEnabled(!running);
    m_bStop->setEnabled(running);
    // Record is disabled while a recording or a plan is under way.
    m_bRecord->setEnabled(running && !m_recorder->recording() && !m_planRun);
    m_bRunAll->setEnabled(!m_planRun);
    m_bAdd->setEnabled(!m_planRun);
    m_bRemove->setEnabled(!m_planRun);
    m_bOpenRun->setEnabled(!running);
    // New run only when stopped with a file open.
    m_bNewRun->setEnabled(!running && m_runFile.isOpen());
    // The set-up of a run open is its file's: New run frees the fields.
    const bool locked = running || m_runFile.isOpen();
    enableSetup(!locked);
    showUseButtons();

    showGuidance(running);
    // The reading number is 1-based: with 0 pairs recorded it reads "Reading 1 of N".
    m_progress->setText(m_recorder->recording() ? QStringLiteral("Reading %1 of %2")
                                                      .arg(m_recorder->pairsRecorded() + 1)
                                                      .arg(m_recorder->setup().pairs)
                                                : QString());
    m_runFileLabel->setText(
        m_runFile.isOpen()
            ? QStringLiteral("Run file: %1 (Start continues it; New run starts another)")
                  .arg(m_runFile.fileName())
            : QStringLiteral("Run file: (made when the run starts)"));
    QString status = running ? QStringLiteral("Running.") : QStringLiteral("Stopped.");
    // A pause replaces "Running." rather than adding to it.
    if (!m_pauseText.isEmpty())
        status = QStringLiteral("Paused: ") + m_pauseText;
    if (!m_message.isEmpty())
        status += QLatin1Char(' ') + m_message;
    m_status->setText(status);
}

void CalibrationWindow::bOpenRunClick()
{
    const QString name =
        appDialogs().openFileName(QStringLiteral("Calibration runs (*.csv)|*.csv"));
    if (!name.isEmpty())
        openRun(name);
}

bool CalibrationWindow::openRun(const QString& fileName)
{
    // Refuses while running. Returns true only when the whole guarded block ran to its end.
    if (isRunning())
        return false;
    bool opened = false;
    guardedAction([&] {
        const RunFile::Contents contents = RunFile::read(fileName);
        // Older run files hold no set-up: the fields stand in.
        RunSetup setup = contents.setup;
        // An older file with no set-up takes the fields; if they don't read, the window's state is
        // left untouched.
        if (!setup.recorded && !setupFromFields(&setup))
            return;
        m_runFile.openToAppend(fileName);
        m_runOpened = true;
        m_setup = setup;
        if (setup.recorded)
            showSetup(m_setup);
        m_points = contents.points;
        // Points without a number get fresh numbers above the file's highest, so they never clash.
        m_lastNumber = contents.highestNumber;
        for (CalPoint& point : m_points) {
            if (point.number == 0)
                point.number = nextNumber();
        }
        // Old results and fit input are cleared, so no earlier fit is shown as belonging to this
        // run.
        m_results = RunResults();
        m_fitInput.clear();
        int recorded = 0;
        for (const CalPoint& point : m_points)
            recorded += point.recorded ? 1 : 0;
        m_message = QStringLiteral("Run %1 opened: %2 point(s), %3 recorded, %4 reading(s).")
                        .arg(QFileInfo(fileName).fileName())
                        .arg(m_points.size())
                        .arg(recorded)
                        .arg(contents.readings);
        if (!contents.setup.recorded)
            m_message += QStringLiteral(" The file holds no set-up: the fields stand in for it.");
        if (!contents.leftOut.isEmpty()) {
            // At most three left-out lines are quoted; "..." marks more.
            const int shown = 3;
            m_message +=
                QStringLiteral(" %1 line(s) left out: %2%3.")
                    .arg(contents.leftOut.size())
                    .arg(contents.leftOut.mid(0, shown).join(QStringLiteral("; ")))
                    .arg(contents.leftOut.size() > shown ? QStringLiteral("; ...") : QString());
        }
        showPoints();
        showFit();
        showRunState();
        opened = true;
    });
    return opened;
}

// Keeps the set points but drops every recording, flag and old number; the points are renumbered
// from the counter reset to 0.
void CalibrationWindow::bNewRunClick()
{
    if (isRunning())
        return;
    m_runFile.close();
    m_runOpened = false;
    m_setup = RunSetup();
    m_lastNumber = 0;
    for (CalPoint& point : m_points) {
        CalPoint planned;
        planned.number = nextNumber();
        planned.setPoint = point.setPoint;
        point = planned;
    }
    m_results = RunResults();
    m_fitInput.clear();
    m_message = QStringLiteral("A new run: Start makes its file with the set-up then.");
    showPoints();
    showFit();
    showRunState();
}
