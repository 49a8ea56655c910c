// The calibration window's run: reading pairs, settling, recording and the
// run file.
#include "CalibrationReader.h"
#include "CalibrationWindow.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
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

namespace {

double seconds(const QDateTime& time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

} // namespace

bool CalibrationWindow::isRunning() const
{
    return m_reader->running();
}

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
    const QString problem = CalChecks::referenceProblem(setup.reference);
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
    const QString noOhms =
        CalibrationReader::ohmsRefusal(m_host.instrumentState(), referenceChannel);
    if (!noOhms.isEmpty()) {
        appDialogs().error(noOhms);
        return;
    }
    if (!continuing) {
        QString name = TimeStampName(QStringLiteral("Cal "));
        name.chop(4); // ".txt"
        name += QStringLiteral(".csv");
        setup.recorded = true;
        setup.started = appClock().now();
        if (!guardedAction([&] { m_runFile.create(name, setup, m_points); }))
            return;
        m_setup = setup;
        writeSettings();
    }
    m_message = continuing ? QStringLiteral("The run of %1 goes on (New run starts another).")
                                 .arg(QFileInfo(m_runFile.fileName()).fileName())
                           : QString();
    m_pauseText.clear();
    restartSettling();
    m_referenceNow = std::nan("");
    m_finishedRow = -1;
    m_reader->start(referenceChannel);
    showRunState();
}

void CalibrationWindow::bStopClick()
{
    m_recording = false;
    const bool restored = m_reader->stop();
    m_message = restored ? QStringLiteral("Run stopped; the instrument's units and input are as "
                                          "before.")
                         : QStringLiteral("Run stopped; the instrument's units and input could "
                                          "not be put back (the port is closed).");
    m_pauseText.clear();
    showRunState();
}

void CalibrationWindow::takeMeasurement(const QStringList& fields)
{
    m_reader->takeMeasurement(fields);
}

void CalibrationWindow::pausedChanged(const QString& why)
{
    m_pauseText = why;
    if (why.isEmpty())
        restartSettling(); // the bath went on meanwhile: settle again
    showRunState();
}

void CalibrationWindow::stopWithError(const QString& text)
{
    m_recording = false;
    m_reader->stop();
    m_message = text + QStringLiteral(" The run is stopped.");
    showRunState();
    appDialogs().error(m_message);
}

void CalibrationWindow::restartSettling()
{
    m_refWindow.clear();
    m_probeWindow.clear();
    m_refWindow.setWindow(m_window->value());
    m_probeWindow.setWindow(m_window->value());
    m_stableSince = QDateTime();
    if (m_recording) { // a recording starts again at its first pair
        m_averager.clear();
        m_check.clear();
        m_recordStart = QDateTime();
    }
}

void CalibrationWindow::pairRead(double ohmsA, const QDateTime& timeA, double ohmsB,
                                 const QDateTime& timeB)
{
    // The run's set-up, whatever the fields show.
    const Cvd::Coefficients& reference = m_setup.reference;
    const bool refIsA = m_setup.referenceChannel == QLatin1Char('A');
    const double refOhms = refIsA ? ohmsA : ohmsB;
    const double probeOhms = refIsA ? ohmsB : ohmsA;
    const double refCelsius = Cvd::temperature(reference, refOhms);
    const double probeNominal = Cvd::temperature(Cvd::nominal(), probeOhms);
    const int row = m_recording ? m_recordRow : currentPoint();
    const bool atPoint = row >= 0 && row < m_points.size();
    const double setPoint = atPoint ? m_points[row].setPoint : NAN;
    const int number = atPoint ? m_points[row].number : 0;
    try {
        m_runFile.appendReading(timeA, number, setPoint, QLatin1Char('A'), refIsA, ohmsA,
                                refIsA ? refCelsius : probeNominal);
        m_runFile.appendReading(timeB, number, setPoint, QLatin1Char('B'), !refIsA, ohmsB,
                                refIsA ? probeNominal : refCelsius);
    } catch (const PanelError& e) {
        stopWithError(e.text());
        return;
    }
    if (!std::isfinite(refCelsius) || !std::isfinite(probeNominal)) {
        m_message = QStringLiteral("A reading gives no temperature (%1 ohms, %2 ohms).")
                        .arg(refOhms)
                        .arg(probeOhms);
        showRunState();
        return;
    }
    m_referenceNow = refCelsius;
    m_refNow->setText(QStringLiteral("%1 °C").arg(refCelsius, 0, 'f', 4));
    m_probeNow->setText(QStringLiteral("%1 Ω").arg(probeOhms, 0, 'f', 5));
    m_refWindow.add(seconds(timeB), refCelsius);
    m_probeWindow.add(seconds(timeB), probeNominal);
    updateStability(timeB);

    // A reading five standard-deviation limits away from the recording's mean:
    // the bath moved, and what was recorded so far is no point of this set
    // point. (The settling figures themselves flicker about their limits over
    // a short window and do not end a recording.)
    const bool moved =
        m_recording && m_averager.count() > 0 &&
        std::fabs(refCelsius - m_averager.referenceMean()) > 5 * m_sdLimit->value() / 1000;
    if (moved && m_recordingWhenStable) {
        m_recording = false;
        m_message = QStringLiteral("Recording at %1 °C dropped: the bath moved.")
                        .arg(m_points[row].setPoint);
    } else if (m_recording) {
        if (!m_recordStart.isValid())
            m_recordStart = timeA;
        m_averager.add(refCelsius, probeOhms);
        m_check.add(seconds(timeB), refCelsius, probeNominal);
        if (m_averager.count() >= m_pairs->value()) {
            const int finished = m_recordRow;
            finishRecording(timeB);
            if (!m_recording && m_points.value(finished).recorded)
                m_finishedRow = finished;
        }
    } else if (m_autoRecord->isChecked() && isStable() && isNearSetPoint() &&
               !m_points[row].recorded) {
        startRecording(true);
    }
    showRunState();
}

void CalibrationWindow::updateStability(const QDateTime& now)
{
    const Cvd::StabilityFigures ref = m_refWindow.figures();
    const Cvd::StabilityFigures probe = m_probeWindow.figures();
    auto text = [](const Cvd::StabilityFigures& f) {
        if (!f.valid)
            return QStringLiteral("-");
        return QStringLiteral("%1 mK, %2 mK/min")
            .arg(f.stdDev * 1000, 0, 'f', 2)
            .arg(f.driftPerMinute * 1000, 0, 'f', 2);
    };
    m_refFigures->setText(text(ref));
    m_probeFigures->setText(text(probe));
    auto within = [this](const Cvd::StabilityFigures& f) {
        return f.valid && f.stdDev * 1000 <= m_sdLimit->value() &&
               std::fabs(f.driftPerMinute * 1000) <= m_driftLimit->value();
    };
    const bool stable = m_refWindow.full() && m_probeWindow.full() && within(ref) && within(probe);
    if (!stable)
        m_stableSince = QDateTime();
    else if (!m_stableSince.isValid())
        m_stableSince = now;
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
    m_recording = true;
    m_recordingWhenStable = whenStable;
    m_recordRow = currentPoint();
    m_averager.clear();
    m_check.clear();
    m_recordStart = QDateTime();
}

// Every recording is checked over its readings. One that fails is kept, with
// its marks, and left out of the fit until the user includes it: a
// laboratory never loses a measurement, and decides itself.
void CalibrationWindow::finishRecording(const QDateTime& now)
{
    m_recording = false;
    CalPoint point = m_points[m_recordRow];
    m_averager.fill(point);
    point.started = m_recordStart;
    point.ended = now;
    const CalChecks::Verdict verdict = m_check.check(
        point.setPoint, {m_setup.nearSetPointK, m_setup.sdLimitMk, m_setup.driftLimitMk});
    point.flags = verdict.flags;
    point.included = verdict.flags.isEmpty();
    try {
        point = m_runFile.appendPoint(m_setup.probeChannel(), point);
    } catch (const PanelError& e) {
        stopWithError(e.text());
        return;
    }
    m_points[m_recordRow] = point; // recording again replaces: the newest counts
    m_message = point.flags.isEmpty()
                    ? QStringLiteral("Point %1 °C recorded.").arg(point.setPoint)
                    : QStringLiteral("Point %1 °C recorded but marked: %2. Left out of the fit.")
                          .arg(point.setPoint)
                          .arg(verdict.words);
    showPoints();
    showFit(); // a fit from before is stale now
    if (m_autoRecord->isChecked()) {
        // On to the next point not yet recorded.
        for (int i = 1; i <= m_points.size(); ++i) {
            const int next = (m_recordRow + i) % m_points.size();
            if (!m_points[next].recorded) {
                selectPoint(next);
                break;
            }
        }
    }
    restartSettling();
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
    m_bRecord->setEnabled(running && !m_recording);
    m_bOpenRun->setEnabled(!running);
    m_bNewRun->setEnabled(!running && m_runFile.isOpen());
    // The set-up of a run open is its file's: New run frees the fields.
    const bool locked = running || m_runFile.isOpen();
    m_refChannel->setEnabled(!locked);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_refR0, m_refA, m_refB, m_refC, m_refName, m_refSerial,
                                         m_probeSerial, m_window, m_sdLimit, m_driftLimit, m_pairs})
        w->setEnabled(!locked);

    showGuidance(running);
    m_progress->setText(
        m_recording
            ? QStringLiteral("Reading %1 of %2").arg(m_averager.count() + 1).arg(m_pairs->value())
            : QString());
    m_runFileLabel->setText(
        m_runFile.isOpen()
            ? QStringLiteral("Run file: %1 (Start continues it; New run starts another)")
                  .arg(m_runFile.fileName())
            : QStringLiteral("Run file: (made when the run starts)"));
    QString status = running ? QStringLiteral("Running.") : QStringLiteral("Stopped.");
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
    if (isRunning())
        return false;
    bool opened = false;
    guardedAction([&] {
        const RunFile::Contents contents = RunFile::read(fileName);
        // Older run files hold no set-up: the fields stand in.
        RunSetup setup = contents.setup;
        if (!setup.recorded && !setupFromFields(&setup))
            return;
        m_runFile.openToAppend(fileName);
        m_runOpened = true;
        m_setup = setup;
        if (setup.recorded)
            showSetup(m_setup);
        m_points = contents.points;
        m_lastNumber = contents.highestNumber;
        for (CalPoint& point : m_points) {
            if (point.number == 0)
                point.number = nextNumber();
        }
        m_fit = Cvd::Fit();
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
    m_fit = Cvd::Fit();
    m_fitInput.clear();
    m_message = QStringLiteral("A new run: Start makes its file with the set-up then.");
    showPoints();
    showFit();
    showRunState();
}
