// The calibration window's guidance (what the run waits for, and the lamp
// that shows a point ready to record), the status of the instrument's replies
// for the run, and the window's place on its screen.
#include "CalibrationGuide.h"
#include "CalibrationReader.h"
#include "CalibrationWindow.h"

#include "Clock.h"
#include "Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

void CalibrationWindow::takeReply(const QString& command, const QString& status, bool accepted)
{
    m_reader->takeReply(command, status, accepted);
}

QChar CalibrationWindow::runInput() const
{
    return m_reader->inputInForce();
}

bool CalibrationWindow::isNearSetPoint() const
{
    // While a recording runs, the row is the one being recorded, not the selected one, so
    // selecting another row does not change the answer.
    const int row = m_recorder->recording() ? recordRow() : currentPoint();
    return row >= 0 && row < m_points.size() && m_recorder->isNearSetPoint(m_points[row].setPoint);
}

bool CalibrationWindow::isStable() const
{
    return m_recorder->isStable();
}

void CalibrationWindow::showGuidance(bool running)
{
    // Gathers the recorder's live figures, the limit fields and the points' state into one
    // CalGuide::State. CalGuide judges readiness and writes the words, and this method only draws
    // the lamp and text.
    CalGuide::State s;
    s.running = running;
    s.paused = !m_pauseText.isEmpty();
    s.recording = m_recorder->recording();
    s.recordedPairs = m_recorder->pairsRecorded();
    s.pairs = m_pairs->value();
    // Uses the same choice of row as isNearSetPoint.
    const int row = s.recording ? recordRow() : currentPoint();
    s.hasPoint = row >= 0 && row < m_points.size();
    s.setPoint = s.hasPoint ? m_points[row].setPoint : 0.0;
    s.pointRecorded = s.hasPoint && m_points[row].recorded;
    s.referenceCelsius = m_recorder->referenceNow();
    s.nearLimit = NearSetPoint;
    s.windowSpan = m_recorder->windowSpan();
    s.windowSeconds = m_window->value();
    s.windowFull = m_recorder->windowsFull();
    s.reference = m_recorder->referenceFigures();
    s.probe = m_recorder->probeFigures();
    s.sdLimitMk = m_sdLimit->value();
    s.driftLimitMk = m_driftLimit->value();
    s.stable = isStable();
    // Counts whole seconds since the recorder became stable, by appClock; it is zero while not
    // stable.
    s.stableSeconds = s.stable ? int(m_recorder->stableSince().secsTo(appClock().now())) : 0;
    s.recordWhenStable = m_autoRecord->isChecked();
    // The last finished point is named only when it is not the row in view, for example after
    // recording 20 °C and then selecting 50 °C. NaN stands for none.
    const bool finishedElsewhere =
        m_finishedRow >= 0 && m_finishedRow < m_points.size() && m_finishedRow != row;
    s.lastRecorded = finishedElsewhere ? m_points[m_finishedRow].setPoint : std::nan("");
    s.lastMarked = finishedElsewhere && !m_points[m_finishedRow].flags.isEmpty();
    s.allRecorded =
        !m_points.isEmpty() && std::all_of(m_points.cbegin(), m_points.cend(),
                                           [](const CalPoint& p) { return p.recorded; });
    // Counts as all recorded only once a recording has finished in this run (m_finishedRow not
    // -1), not merely because every point holds a recording.
    s.allRecorded = s.allRecorded && m_finishedRow >= 0;

    QString lamp = QStringLiteral("#808080"); // grey: not reading
    QString meaning = QStringLiteral("not reading");
    // The lamp is grey while not running or paused. It is green or amber only while reading, as
    // CalGuide::readyToRecord decides.
    if (running && !s.paused) {
        const bool ready = CalGuide::readyToRecord(s);
        lamp = ready ? QStringLiteral("#20a020") : QStringLiteral("#e0a000");
        meaning = ready ? QStringLiteral("stable near the set point")
                        : QStringLiteral("not ready to record");
    }
    m_lamp->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(lamp));
    // Gives the colour's meaning as text too, for the accessibility tools.
    m_lamp->setAccessibleDescription(meaning);
    m_stableText->setText(CalGuide::text(s));
}

QWidget* CalibrationWindow::scrollingContent()
{
    // Everything goes in one scroll area filling the window without margins. Its object name lets
    // placeOnScreen find it and size the window to the content's minimum.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("calibrationScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return content;
}

void CalibrationWindow::showAndRaise()
{
    // Placement comes before show, so the first placement uses the guessed frame margins and
    // centres the window.
    placeOnScreen();
    show();
    raise();
    activateWindow();
}

void CalibrationWindow::closeEvent(QCloseEvent* event)
{
    if (isRunning()) {
        if (!appDialogs().confirm(QStringLiteral(
                "A run is reading the instrument: closing the window stops it, and the "
                "instrument's units and input are put back. Stop the run and close?"))) {
            event->ignore();
            return;
        }
        // Stops the run before the settings are written. Declining the box keeps the window open
        // and the run going.
        bStopClick();
    }
    writeSettings();
    event->accept();
}

void CalibrationWindow::placeOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame is known once shown; before, room for a title bar and borders.
    QMargins frame(8, 40, 8, 8);
    // Once shown, the real frame margins are measured on each side as the gap between the frame
    // and client geometry.
    if (isVisible() && frameGeometry() != geometry()) {
        const QRect f = frameGeometry();
        const QRect g = geometry();
        frame = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
    }
    // The largest client size that fits the room with its frame; for example, a 1920×1040 room
    // with the guessed margins gives 1904×992.
    const QSize most(room.width() - frame.left() - frame.right(),
                     room.height() - frame.top() - frame.bottom());
    QSize wanted = size();
    if (!isVisible()) { // the first time: room for every part, where the screen has it
        if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("calibrationScroll")))
            wanted = wanted.expandedTo(scroll->widget()->minimumSizeHint());
    }
    // Bounded by the room, then raised to the minimum size, so the minimum wins when the room is
    // smaller.
    resize(wanted.boundedTo(most).expandedTo(minimumSize()));
    // pos() and move() are the frame's corner.
    const QSize whole(width() + frame.left() + frame.right(),
                      height() + frame.top() + frame.bottom());
    // Keeps the current position once shown or moved; otherwise the framed window is centred in
    // the room.
    QPoint at = isVisible() || testAttribute(Qt::WA_Moved)
                    ? pos()
                    : room.center() - QPoint(whole.width() / 2, whole.height() / 2);
    // Clamps so the whole frame stays inside the room. When the window is wider or taller than the
    // room, the max pins it to the room's left or top edge and keeps clamp's upper bound from
    // falling below its lower one.
    at.setX(
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - whole.width())));
    at.setY(
        std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - whole.height())));
    move(at);
}
