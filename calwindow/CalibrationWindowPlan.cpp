// The calibration window's unattended run: every point not yet recorded,
// in the table's order, with the bath set through its controller.
#include "BathControllerDialog.h"
#include "CalibrationReader.h"
#include "CalibrationResults.h"
#include "CalibrationWindow.h"
#include "PlanRun.h"

#include "Dialogs.h"
#include "Errors.h"
#include "Registry.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Registry section that readPlanSettings and writePlanSettings share for the three plan settings:
// BathTolerance, PointLimitMinutes and EndSetPoint.
const QString kSection = QStringLiteral("Calibration");

} // namespace

// Rounds to whole seconds and treats a negative time as zero. It then picks the largest unit that
// applies: 3725.4 s becomes 3725 and reads "1 h 02 min", with the seconds dropped; 95 reads "1 min
// 35 s"; -3 reads "0 s".
QString CalibrationWindow::durationText(double seconds)
{
    const qint64 s = qint64(std::llround(std::max(seconds, 0.0)));
    if (s >= 3600)
        return QStringLiteral("%1 h %2 min")
            .arg(s / 3600)
            .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
    if (s >= 60)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(s);
}

// Creates the plan widgets and keeps them in members that readPlanSettings, writePlanSettings,
// planOptions and showRunState read, so it must run before any of them. Returns the group box for
// the caller to place.
QWidget* CalibrationWindow::buildPlan()
{
    auto* box = new QGroupBox(QStringLiteral("Unattended run"), this);
    auto* layout = new QVBoxLayout(box);
    auto* form = new QFormLayout;
    m_tolerance = new QDoubleSpinBox(box);
    // The 0.5 K default matches the fallback in readPlanSettings, so a first start and an empty
    // registry look the same.
    m_tolerance->setRange(0.01, 20.0);
    m_tolerance->setDecimals(2);
    m_tolerance->setValue(0.5);
    m_tolerance->setSuffix(QStringLiteral(" K"));
    m_tolerance->setAccessibleName(QStringLiteral("Bath within"));
    m_tolerance->setToolTip(QStringLiteral("The controller's temperature within this of the set "
                                           "point before the readings' stability is awaited."));
    form->addRow(QStringLiteral("Bath within"), m_tolerance);
    m_pointLimit = new QSpinBox(box);
    // From 1 minute to one day; planOptions turns the minutes into seconds.
    m_pointLimit->setRange(1, 24 * 60);
    m_pointLimit->setValue(30);
    m_pointLimit->setSuffix(QStringLiteral(" min"));
    m_pointLimit->setAccessibleName(QStringLiteral("Time limit a point"));
    m_pointLimit->setToolTip(QStringLiteral("A point not recorded this long after its set point "
                                            "was sent is left unrecorded, with the reason."));
    form->addRow(QStringLiteral("Time limit a point"), m_pointLimit);
    // A line edit rather than a spin box, so empty text can mean "leave the bath as it is";
    // planOptions parses it.
    m_endPoint = new QLineEdit(box);
    m_endPoint->setPlaceholderText(QStringLiteral("leave the bath as it is"));
    m_endPoint->setAccessibleName(QStringLiteral("End set point"));
    m_endPoint->setToolTip(QStringLiteral("Where the bath is set after the last point, in °C; "
                                          "empty: left at the last point."));
    form->addRow(QStringLiteral("End set point °C"), m_endPoint);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    m_bRunAll = new QPushButton(QStringLiteral("Run all points"), box);
    m_bRunAll->setAccessibleName(m_bRunAll->text());
    m_bRunAll->setToolTip(QStringLiteral("Sets the bath to each point not yet recorded in turn, "
                                         "waits until it is there and stable, records, goes on. "
                                         "Stop run stops it at once."));
    m_bBath = new QPushButton(QStringLiteral("Bath controller..."), box);
    m_bBath->setAccessibleName(m_bBath->text());
    buttons->addWidget(m_bRunAll);
    buttons->addWidget(m_bBath);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_planText = new QLabel(box);
    m_planText->setWordWrap(true);
    m_planText->setAccessibleName(QStringLiteral("Unattended run progress"));
    layout->addWidget(m_planText);
    connect(m_bRunAll, &QPushButton::clicked, this, &CalibrationWindow::bRunAllClick);
    connect(m_bBath, &QPushButton::clicked, this, &CalibrationWindow::bBathControllerClick);
    return box;
}

void CalibrationWindow::readPlanSettings(Registry& r)
{
    // Stored in the C locale, so the decimal point does not depend on the user's locale.
    // Unreadable text gives 0, which the spin box clamps up to its 0.01 minimum.
    m_tolerance->setValue(QLocale::c().toDouble(
        r.readString(kSection, QStringLiteral("BathTolerance"), QStringLiteral("0.5"))));
    // A stored value outside 1..1440 is clamped by the spin box.
    m_pointLimit->setValue(r.readInteger(kSection, QStringLiteral("PointLimitMinutes"), 30));
    m_endPoint->setText(r.readString(kSection, QStringLiteral("EndSetPoint"), QString()));
}

void CalibrationWindow::writePlanSettings(Registry& r) const
{
    r.writeString(kSection, QStringLiteral("BathTolerance"),
                  QLocale::c().toString(m_tolerance->value()));
    r.writeInteger(kSection, QStringLiteral("PointLimitMinutes"), m_pointLimit->value());
    // Trimmed, so text of blanks is saved as empty and later means no end set point.
    r.writeString(kSection, QStringLiteral("EndSetPoint"), m_endPoint->text().trimmed());
}

void CalibrationWindow::bBathControllerClick()
{
    // Modal: returns only when the dialog is closed, so no plan state changes meanwhile.
    BathControllerDialog dialog(this);
    dialog.exec();
}

// Fills Options from the fields and returns false, after showing the error, only when non-empty
// end text does not parse; the caller then sends nothing. For example, 45 min becomes 2700 s.
bool CalibrationWindow::planOptions(PlanRun::Options* options) const
{
    options->toleranceK = m_tolerance->value();
    options->pointLimitSeconds = m_pointLimit->value() * 60.0;
    // NaN stands for "no end set point" and stays when the field is empty.
    options->endSetPoint = NAN;
    const QString end = m_endPoint->text().trimmed();
    if (!end.isEmpty() && !parseNumber(end, &options->endSetPoint)) {
        appDialogs().error(QStringLiteral("The end set point \"%1\" is no number (°C, with a full "
                                          "stop; empty: the bath is left as it is).")
                               .arg(end));
        return false;
    }
    return true;
}

void CalibrationWindow::bRunAllClick()
{
    // One plan run at a time; showRunState also disables the button while one exists.
    if (m_planRun)
        return;
    // Table order is kept, and recorded points are skipped. With four points where the second is
    // recorded, the plan holds the first, third and fourth.
    QVector<CalPoint> plan;
    for (const CalPoint& point : m_points) {
        if (!point.recorded)
            plan.append(point);
    }
    if (plan.isEmpty()) {
        appDialogs().message(m_points.isEmpty()
                                 ? QStringLiteral("Add the set points to run first.")
                                 : QStringLiteral("Every point is recorded: add points, or New "
                                                  "run for another run."));
        return;
    }
    PlanRun::Options options;
    if (!planOptions(&options))
        return;
    BathProfile profile;
    // A profile that fails to load (guardedAction returns false) ends the click before any reading
    // starts or any file is made.
    if (!guardedAction([&] {
            Registry r;
            profile = BathProfile::load(r);
        }))
        return;
    // Checked before bStartClick, so a refused plan leaves no new run file behind.
    const QString problem = PlanRun::planProblem(plan, options, profile);
    if (!problem.isEmpty()) {
        appDialogs().error(problem + QStringLiteral(" Nothing was sent to the bath."));
        return;
    }
    // bStartClick can itself refuse (closed port, bad set-up), hence the second check.
    if (!isRunning())
        bStartClick(); // the run and its file, as Start run makes them
    if (!isRunning())
        return;
    // A recording started by hand is dropped: from here on, pairRead hands every pair to the plan
    // run's current point instead.
    m_recorder->cancelRecording();
    m_planRun = new PlanRun(*m_reader, *m_recorder, this);
    connect(m_planRun, &PlanRun::progress, this, &CalibrationWindow::planProgress);
    // Reasons are gathered in m_planLeft for the summary that planFinished writes.
    connect(m_planRun, &PlanRun::pointLeft, this,
            [this](const CalPoint& point, const QString& why) {
                m_planLeft.append(QStringLiteral("%1 °C: %2").arg(point.setPoint).arg(why));
                m_message =
                    QStringLiteral("Point %1 °C left unrecorded: %2.").arg(point.setPoint).arg(why);
                showRunState();
            });
    connect(m_planRun, &PlanRun::finished, this, &CalibrationWindow::planFinished);
    // m_planShownNumber is reset to 0, which recordRow also treats as no point, so the first
    // progress signal always selects the plan's row in the table.
    m_planLeft.clear();
    m_planShownNumber = 0;
    QString why;
    // On refusal, the run object is deleted at once and m_planRun is cleared, which re-enables Run
    // all. The reading started above stays running.
    if (!m_planRun->start(plan, options, profile, &why)) {
        delete m_planRun;
        m_planRun = nullptr;
        appDialogs().error(why + QStringLiteral(" Nothing was sent to the bath."));
        showRunState();
        return;
    }
    // Saves the plan fields along with the rest, since this run used them.
    writeSettings();
    showRunState();
}

void CalibrationWindow::planProgress(const QString& stepText, double secondsLeft)
{
    // Progress arriving after planFinished has cleared m_planRun is ignored.
    if (!m_planRun)
        return;
    // The table shows the point the run is at.
    const CalPoint* point = m_planRun->currentPoint();
    // Selects the row only when the plan moves on to another point, not on every progress tick.
    if (point && point->number != m_planShownNumber) {
        m_planShownNumber = point->number;
        for (int row = 0; row < m_points.size(); ++row) {
            if (m_points[row].number == point->number)
                selectPoint(row); // the change handler leaves a plan run alone
        }
    }
    // For example, 65 seconds left reads "About 1 min 05 s left."
    m_planText->setText(
        QStringLiteral("%1. About %2 left.").arg(stepText, durationText(secondsLeft)));
    showRunState();
}

void CalibrationWindow::planFinished(PlanRun::Outcome outcome, const QString& words)
{
    // m_planRun is cleared first, so bFitClick and showRunState below see no plan run. deleteLater
    // is used because this slot is called from that run's own signal.
    PlanRun* run = m_planRun;
    m_planRun = nullptr;
    run->deleteLater();
    QString text = words;
    if (!m_planLeft.isEmpty())
        text += QStringLiteral("\nLeft unrecorded: ") + m_planLeft.join(QStringLiteral("; ")) +
                QLatin1Char('.');
    // Only a completed plan fits. The text gets the first four fit lines, or the reason there is
    // no fit.
    if (outcome == PlanRun::Outcome::Done) {
        bFitClick();
        text += QLatin1Char('\n') + (m_results.fitted
                                         ? m_results.fitLines.mid(0, 4).join(QLatin1Char(' '))
                                         : QStringLiteral("No fit: %1").arg(m_results.fitError));
    }
    m_planText->setText(text);
    // The instrument's units and input go back as they were.
    m_message = words;
    // The reading that the plan used is stopped here, which is why Stop run during a plan only
    // stops the plan.
    if (isRunning())
        m_message += QStringLiteral(" Reading stopped; ") + stopReading();
    m_pauseText.clear();
    showRunState();
}
