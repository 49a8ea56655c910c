// The calibration window's set-up: the reference (by its Callendar-Van Dusen
// coefficients or its ITS-90 certificate), the probe under test and how it is
// fitted, the uncertainty budget's inputs; read from and kept in the
// settings, and made into a run's set-up.
#include "CalibrationWindow.h"

#include "BudgetInputs.h"
#include "CalibrationSettings.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "InstrumentSettings.h"
#include "ReferenceCurve.h"
#include "Registry.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include <cmath>

namespace {

// Registry section that writeSettings and writeSetupSettings put every value they write under.
const QString kSection = QStringLiteral("Calibration");

// With QLocale::FloatingPointShortest as the precision, Qt prints the fewest significant digits
// that still read back as the same double, so 0.1 gives "0.1" and not a 17-digit expansion; the
// 'g' format switches to an exponent only for very large or small values.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A number of the budget's fields in its unit; empty text is Empty.
QString numberOrEmpty(double value)
{
    // NaN and both infinities give empty text, so a non-finite input shows as an empty field, with
    // its placeholder where it has one.
    return std::isfinite(value) ? shortest(value) : QString();
}

// Its90::subRanges() by name, each with its range on its tooltip; the popup
// wide enough for the longest name.
QComboBox* subRangeBox(const QString& name, QWidget* parent)
{
    // Each name's item index equals its index in Its90::subRanges(); subRangeIndex,
    // showSubRangeFields, its90FieldsText and referenceFromFields all depend on that one-to-one
    // order.
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    for (const Its90::SubRange range : Its90::subRanges()) {
        const Its90::SubRangeInfo& info = Its90::info(range);
        box->addItem(QLatin1String(info.name));
        // The item just added is the last one, at count() - 1, so its tooltip is set right after
        // addItem.
        box->setItemData(box->count() - 1,
                         QStringLiteral("%1 to %2 °C").arg(info.lowCelsius).arg(info.highCelsius),
                         Qt::ToolTipRole);
    }
    // The closed box stays about 16 characters wide, while the popup's view is widened below to
    // its longest name plus a margin of 24 pixels so no name is cut off.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 24);
    return box;
}

// Linear search of the sub-range list; a range not found gives 0, the first sub-range, and not -1,
// so the index handed to setCurrentIndex is always a valid one.
int subRangeIndex(Its90::SubRange range)
{
    const std::vector<Its90::SubRange>& all = Its90::subRanges();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == range)
            return int(i);
    }
    return 0;
}

} // namespace

// Each build function below also assigns the member widgets that readSettings, enableSetup,
// showSetup and the *FromFields methods dereference, so this must run before any of them.
QWidget* CalibrationWindow::buildSetup()
{
    auto* tabs = new QTabWidget(this);
    tabs->setAccessibleName(QStringLiteral("Set-up"));
    tabs->addTab(buildReference(tabs), QStringLiteral("Reference"));
    tabs->addTab(buildProbe(tabs), QStringLiteral("Probe"));
    tabs->addTab(buildBudget(tabs), QStringLiteral("Budget"));
    return tabs;
}

QWidget* CalibrationWindow::buildReference(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    // Item 0 is "A" and item 1 is "B": readSettings and showSetup map 'B' to 1 and any other
    // character to 0, and setupFromFields takes the first character of the current text.
    m_refChannel = new QComboBox(page);
    m_refChannel->addItems({QStringLiteral("A"), QStringLiteral("B")});
    m_refChannel->setAccessibleName(QStringLiteral("Reference channel"));
    m_refChannel->setObjectName(QStringLiteral("referenceChannel"));
    form->addRow(QStringLiteral("Reference channel"), m_refChannel);
    m_refName = field(QStringLiteral("Reference name"), page);
    m_refSerial = field(QStringLiteral("Reference serial"), page);
    form->addRow(QStringLiteral("Reference name"), m_refName);
    form->addRow(QStringLiteral("Reference serial"), m_refSerial);
    // Index 0 is Callendar-Van Dusen and 1 is the certificate; the same index picks the page of
    // m_refStack, so the two pages must be added to the stack in this order.
    m_refKind = new QComboBox(page);
    m_refKind->addItems(
        {QStringLiteral("Callendar-Van Dusen"), QStringLiteral("ITS-90 certificate")});
    m_refKind->setAccessibleName(QStringLiteral("Reference described by"));
    form->addRow(QStringLiteral("Described by"), m_refKind);

    // Page 0 of the stack holds R0, A, B and C; page 1 holds the certificate's fields. Both pages
    // keep their text when hidden, so switching kind loses nothing typed.
    m_refStack = new QStackedWidget(page);
    auto* cvd = new QWidget(m_refStack);
    auto* cvdForm = new QFormLayout(cvd);
    cvdForm->setContentsMargins(0, 0, 0, 0);
    m_refR0 = field(QStringLiteral("Reference R0"), cvd);
    m_refA = field(QStringLiteral("Reference A"), cvd);
    m_refB = field(QStringLiteral("Reference B"), cvd);
    m_refC = field(QStringLiteral("Reference C"), cvd);
    cvdForm->addRow(QStringLiteral("R0"), m_refR0);
    cvdForm->addRow(QStringLiteral("A"), m_refA);
    cvdForm->addRow(QStringLiteral("B"), m_refB);
    cvdForm->addRow(QStringLiteral("C"), m_refC);
    m_refStack->addWidget(cvd);

    auto* its90 = new QWidget(m_refStack);
    auto* grid = new QGridLayout(its90);
    grid->setContentsMargins(0, 0, 0, 0);
    m_refRtpw = field(QStringLiteral("Reference Rtpw"), its90);
    m_refRtpw->setToolTip(QStringLiteral("The reference's resistance at the triple point of "
                                         "water (0.01 °C), in ohms, as its certificate gives it"));
    m_refSubRange = subRangeBox(QStringLiteral("Reference sub-range"), its90);
    grid->addWidget(new QLabel(QStringLiteral("Rtpw Ω"), its90), 0, 0);
    grid->addWidget(m_refRtpw, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Sub-range"), its90), 1, 0);
    grid->addWidget(m_refSubRange, 1, 1, 1, 3);
    // The four coefficient fields sit two per row on rows 2 and 3: i = 0 at row 2, columns 0 and
    // 1; i = 1 at row 2, columns 2 and 3; i = 2 at row 3, columns 0 and 1; i = 3 at row 3, columns
    // 2 and 3. The labels get their text from showSubRangeFields.
    static const char* const letters[4] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        m_refCoefficient[i] =
            field(QStringLiteral("ITS-90 %1").arg(QLatin1String(letters[i])), its90);
        m_refCoefficientName[i] = new QLabel(its90);
        grid->addWidget(m_refCoefficientName[i], 2 + i / 2, (i % 2) * 2);
        grid->addWidget(m_refCoefficient[i], 2 + i / 2, (i % 2) * 2 + 1);
    }
    // Only the field columns (1 and 3) stretch, so the labels keep their width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1); // the fields at the top when the page is taller
    m_refStack->addWidget(its90);
    form->addRow(m_refStack);

    // The combo's index is used directly as the stack's page index.
    connect(m_refKind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int kind) {
        m_refStack->setCurrentIndex(kind);
        showRunState(); // the reference function's field is for a certificate only
    });
    connect(m_refSubRange, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { showSubRangeFields(); });
    // No index-change signal fires while the combo is filled before this connection, so the labels
    // and enabled states are set once by hand here.
    showSubRangeFields();
    return page;
}

QWidget* CalibrationWindow::buildProbe(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    m_probeSerial = field(QStringLiteral("Probe under test serial"), page);
    form->addRow(QStringLiteral("Probe under test serial"), m_probeSerial);
    // Item 0 is the inserted Callendar-Van Dusen entry, so item i > 0 stands for
    // Its90::subRanges()[i - 1]; for example the first sub-range is item 1. budgetFieldsProblem
    // and showBudgetFields apply this offset of one.
    m_probeFit = subRangeBox(QStringLiteral("Probe fit"), page);
    m_probeFit->insertItem(0, QStringLiteral("Callendar-Van Dusen"));
    m_probeFit->setItemData(0, QStringLiteral("R0, A, B and C as the instrument takes them"),
                            Qt::ToolTipRole);
    m_probeFit->setCurrentIndex(0);
    m_probeFit->setToolTip(QStringLiteral("How the probe under test is fitted: by "
                                          "Callendar-Van Dusen, or for a standard thermometer "
                                          "by the deviation function of an ITS-90 sub-range"));
    form->addRow(QStringLiteral("Fit"), m_probeFit);
    m_probeRtpw = field(QStringLiteral("Probe Rtpw"), page);
    m_probeRtpw->setPlaceholderText(QStringLiteral("from a point at 0.01 °C"));
    m_probeRtpw->setToolTip(QStringLiteral("The probe's resistance at the triple point of water "
                                           "in ohms; empty: from a point recorded at 0.01 °C"));
    form->addRow(QStringLiteral("Probe Rtpw Ω"), m_probeRtpw);
    auto* note = new QLabel(QStringLiteral("An ITS-90 fit's coefficients are for the "
                                           "certificate: the instrument takes Callendar-Van "
                                           "Dusen coefficients only."),
                            page);
    note->setWordWrap(true);
    form->addRow(note);
    connect(m_probeFit, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { showRunState(); });
    return page;
}

QWidget* CalibrationWindow::buildBudget(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    // The lambda writes the new field through edit into the member whose address is passed, and
    // captures page and form by reference; it is only called while this function runs.
    auto add = [&](QLineEdit** edit, const QString& name, const QString& label,
                   const QString& tip) {
        *edit = field(name, page);
        (*edit)->setToolTip(tip);
        form->addRow(label, *edit);
    };
    m_certificateU = field(QStringLiteral("Certificate U"), page);
    m_certificateU->setToolTip(
        QStringLiteral("The expanded uncertainty of the reference's certificate, in mK"));
    m_certificateK = field(QStringLiteral("Certificate k"), page);
    m_certificateK->setToolTip(QStringLiteral("The coverage factor the certificate states"));
    m_certificateK->setMaximumWidth(60);
    // U and k share one form row; U takes the spare width (stretch 1) and k is held to 60 pixels.
    auto* certificate = new QHBoxLayout;
    certificate->addWidget(m_certificateU, 1);
    certificate->addWidget(new QLabel(QStringLiteral("k"), page));
    certificate->addWidget(m_certificateK);
    form->addRow(QStringLiteral("Certificate U mK"), certificate);
    add(&m_drift, QStringLiteral("Reference drift"), QStringLiteral("Drift mK"),
        QStringLiteral("The reference's drift since its calibration: a half-width in mK "
                       "(rectangular)"));
    add(&m_uniformity, QStringLiteral("Bath uniformity"), QStringLiteral("Bath uniformity mK"),
        QStringLiteral("The bath's uniformity between the thermometers: a half-width in mK "
                       "(rectangular)"));
    add(&m_selfHeating, QStringLiteral("Self-heating"), QStringLiteral("Self-heating mK"),
        QStringLiteral("The self-heating not corrected: a half-width in mK (rectangular)"));
    add(&m_referenceFunction, QStringLiteral("Reference function"),
        QStringLiteral("Ref. function mK"),
        QStringLiteral("The standard uncertainty of the ITS-90 reference function in mK "
                       "(with a reference described by its certificate only)"));
    // An empty resolution step is allowed: budgetFieldsProblem skips it and leaves the budget's
    // default value in place.
    add(&m_resolutionStep, QStringLiteral("Resolution step"), QStringLiteral("Resolution Ω"),
        QStringLiteral("One step of the instrument's reading in ohms; empty: from the "
                       "resolution it reads at"));
    m_resolutionStep->setPlaceholderText(QStringLiteral("from the resolution"));
    return page;
}

// max(0, ...) turns the -1 of a combo with no current item into 0, since at() throws
// std::out_of_range for an index outside the list.
void CalibrationWindow::showSubRangeFields()
{
    const Its90::SubRangeInfo& info =
        Its90::info(Its90::subRanges().at(std::size_t(std::max(0, m_refSubRange->currentIndex()))));
    static const char* const letters[4] = {"a", "b", "c", "d"};
    // Coefficients past the sub-range's coefficientCount are labelled with their bare letter,
    // disabled and explained by a tooltip; for example a sub-range with two coefficients enables a
    // and b and disables c and d.
    for (int i = 0; i < 4; ++i) {
        const bool has = i < info.coefficientCount;
        m_refCoefficientName[i]->setText(has ? QLatin1String(info.coefficientNames[i])
                                             : QLatin1String(letters[i]));
        // The field also follows m_refSubRange's enabled state, so when enableSetup disables the
        // set-up the coefficient fields go with it.
        m_refCoefficient[i]->setEnabled(has && m_refSubRange->isEnabled());
        m_refCoefficient[i]->setToolTip(
            has ? QString()
                : QStringLiteral("The sub-range's deviation function has no %1.")
                      .arg(QLatin1String(letters[i])));
    }
}

// Builds "Rtpw,key,coefficient,..." from the text as typed (trimmed, not parsed), with only the
// sub-range's first coefficientCount coefficients; for a sub-range with two coefficients that
// gives four comma-separated parts. showIts90Fields reads the same layout back.
QString CalibrationWindow::its90FieldsText() const
{
    const Its90::SubRange range =
        Its90::subRanges().at(std::size_t(std::max(0, m_refSubRange->currentIndex())));
    const Its90::SubRangeInfo& info = Its90::info(range);
    QStringList f{m_refRtpw->text().trimmed(), QLatin1String(info.key)};
    for (int i = 0; i < info.coefficientCount; ++i)
        f << m_refCoefficient[i]->text().trimmed();
    return f.join(QLatin1Char(','));
}

void CalibrationWindow::showIts90Fields(const QString& text)
{
    // QStringList::value gives an empty string for a missing index, so a short or empty text
    // leaves the remaining fields empty instead of failing.
    const QStringList f = text.split(QLatin1Char(','));
    // Blocking the combo's signals keeps showSubRangeFields from running half-way through the
    // fill; it is called once at the end instead.
    const QSignalBlocker blocker(m_refSubRange);
    m_refRtpw->setText(f.value(0).trimmed());
    const std::optional<Its90::SubRange> range =
        Its90::subRangeFromKey(f.value(1).trimmed().toStdString());
    // A missing or unknown key selects WaterToZinc.
    m_refSubRange->setCurrentIndex(subRangeIndex(range.value_or(Its90::SubRange::WaterToZinc)));
    for (int i = 0; i < 4; ++i)
        m_refCoefficient[i]->setText(f.value(2 + i).trimmed());
    showSubRangeFields();
}

// The plan's limits and pairs are switched along with the set-up; m_autoRecord is not in this list
// and keeps its state.
void CalibrationWindow::enableSetup(bool editable)
{
    m_refChannel->setEnabled(editable);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_refKind,     m_refR0,          m_refA,         m_refB,      m_refC,
             m_refRtpw,     m_refSubRange,    m_refName,      m_refSerial, m_probeSerial,
             m_probeFit,    m_certificateU,   m_certificateK, m_drift,     m_uniformity,
             m_selfHeating, m_resolutionStep, m_window,       m_sdLimit,   m_driftLimit,
             m_pairs})
        w->setEnabled(editable);
    // Runs after m_refSubRange has been switched, so the coefficient fields take its new enabled
    // state together with the sub-range's coefficient count.
    showSubRangeFields();
    // Probe Rtpw is editable only with an ITS-90 fit (item > 0), the reference function only with
    // a reference described by its certificate (kind 1).
    m_probeRtpw->setEnabled(editable && m_probeFit->currentIndex() > 0);
    m_referenceFunction->setEnabled(editable && m_refKind->currentIndex() == 1);
}

void CalibrationWindow::readSettings()
{
    // The three values start as defaults and the loads run in this order; a RegistryError from a
    // later load keeps whatever the earlier loads gave.
    CalibrationSettings s;
    BudgetInputs budget;
    ProbeFitChoice fit;
    try {
        const Registry r;
        s = CalibrationSettings::load(r);
        budget = BudgetInputs::load(r);
        fit = ProbeFitChoice::load(r);
    } catch (const RegistryError&) {
        // Unreadable settings: the defaults stand.
    }
    m_refChannel->setCurrentIndex(s.referenceChannel == QLatin1Char('B') ? 1 : 0);
    {
        // The blocker keeps the kind lambda (and its showRunState) from running while the settings
        // are only half shown, so the stack's page is set by hand.
        const QSignalBlocker blocker(m_refKind);
        const int kind = s.referenceKind == CalibrationSettings::ReferenceKind::Its90 ? 1 : 0;
        m_refKind->setCurrentIndex(kind);
        m_refStack->setCurrentIndex(kind);
    }
    m_refR0->setText(s.referenceR0);
    m_refA->setText(s.referenceA);
    m_refB->setText(s.referenceB);
    m_refC->setText(s.referenceC);
    // The certificate fields are filled whichever kind is chosen, so both pages show what was
    // stored.
    showIts90Fields(s.referenceIts90);
    m_refName->setText(s.referenceName);
    m_refSerial->setText(s.referenceSerial);
    m_probeSerial->setText(s.probeSerial);
    m_window->setValue(s.windowSeconds);
    m_sdLimit->setValue(s.sdLimitMk);
    m_driftLimit->setValue(s.driftLimitMk);
    m_pairs->setValue(s.pairs);
    m_autoRecord->setChecked(s.recordWhenStable);
    showBudgetFields(budget, fit);
    // Only the set points are kept in the settings; each point is rebuilt with just its set point
    // and a fresh number from nextNumber().
    m_points.clear();
    for (const double setPoint : s.setPoints) {
        CalPoint point;
        point.number = nextNumber();
        point.setPoint = setPoint;
        m_points.append(point);
    }
}

void CalibrationWindow::showBudgetFields(const BudgetInputs& budget, const ProbeFitChoice& fit)
{
    m_certificateU->setText(numberOrEmpty(budget.certificateUMk));
    m_certificateK->setText(numberOrEmpty(budget.certificateK));
    m_drift->setText(numberOrEmpty(budget.driftMk));
    m_uniformity->setText(numberOrEmpty(budget.bathUniformityMk));
    m_selfHeating->setText(numberOrEmpty(budget.selfHeatingMk));
    m_referenceFunction->setText(numberOrEmpty(budget.referenceFunctionMk));
    m_resolutionStep->setText(numberOrEmpty(budget.resolutionStepOhms));
    // Blocked so that choosing the fit here does not run showRunState through the connection made
    // in buildProbe.
    const QSignalBlocker blocker(m_probeFit);
    // Applies the offset of one from buildProbe; for example a fit on subRanges()[2] selects item
    // 3.
    m_probeFit->setCurrentIndex(
        fit.kind == ProbeFitChoice::Kind::Cvd ? 0 : 1 + subRangeIndex(fit.subRange));
    m_probeRtpw->setText(numberOrEmpty(fit.rtpw));
}

void CalibrationWindow::writeSettings()
{
    try {
        Registry r;
        // RecordWhenStable and the plan are always written; the set-up only when no run file has
        // been opened.
        r.writeInteger(kSection, QStringLiteral("RecordWhenStable"), m_autoRecord->isChecked());
        writePlanSettings(r);
        // A run opened from its file shows its own set-up and plan: the
        // settings keep the user's.
        if (!m_runOpened)
            writeSetupSettings(r);
        // An error from any write skips the flush and is shown to the user as a message rather
        // than thrown on.
        r.flush();
    } catch (const RegistryError& e) {
        appDialogs().message(e.text());
    }
}

void CalibrationWindow::writeSetupSettings(Registry& r) const
{
    QStringList setPoints;
    for (const CalPoint& point : m_points)
        setPoints << QString::number(point.setPoint);
    r.writeString(kSection, QStringLiteral("ReferenceChannel"), m_refChannel->currentText());
    r.writeString(kSection, QStringLiteral("ReferenceR0"), m_refR0->text());
    r.writeString(kSection, QStringLiteral("ReferenceA"), m_refA->text());
    r.writeString(kSection, QStringLiteral("ReferenceB"), m_refB->text());
    r.writeString(kSection, QStringLiteral("ReferenceC"), m_refC->text());
    // A temporary whose only set members are referenceKind and referenceIts90; saveReferenceKind
    // writes from it.
    CalibrationSettings kind;
    kind.referenceKind = m_refKind->currentIndex() == 1 ? CalibrationSettings::ReferenceKind::Its90
                                                        : CalibrationSettings::ReferenceKind::Cvd;
    kind.referenceIts90 = its90FieldsText(); // as typed: a certificate half entered stays
    kind.saveReferenceKind(r);
    r.writeString(kSection, QStringLiteral("ReferenceName"), m_refName->text());
    r.writeString(kSection, QStringLiteral("ReferenceSerial"), m_refSerial->text());
    r.writeString(kSection, QStringLiteral("ProbeSerial"), m_probeSerial->text());
    r.writeInteger(kSection, QStringLiteral("WindowSeconds"), int(m_window->value()));
    r.writeString(kSection, QStringLiteral("SdLimitMk"), QString::number(m_sdLimit->value()));
    r.writeString(kSection, QStringLiteral("DriftLimitMk"), QString::number(m_driftLimit->value()));
    r.writeInteger(kSection, QStringLiteral("Pairs"), m_pairs->value());
    r.writeString(kSection, QStringLiteral("SetPoints"), setPoints.join(QLatin1Char(' ')));
    // The budget and the fit as they read; fields that do not read keep the
    // values stored before (Start says what is wrong with them).
    RunSetup budget;
    // budgetFieldsProblem returns its problem as text rather than showing it, so saving the
    // settings stays silent; only budget.budget and budget.fitChoice are used from the RunSetup it
    // fills.
    if (budgetFieldsProblem(&budget).isEmpty()) {
        budget.budget.save(r);
        budget.fitChoice.save(r);
    }
}

bool CalibrationWindow::referenceCoefficients(Cvd::Coefficients* k) const
{
    const QLineEdit* fields[4] = {m_refR0, m_refA, m_refB, m_refC};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        // Fields are checked in the order R0, A, B, C and the first one that does not parse stops
        // the check; its name in the message is its accessible name after the first word, so an
        // accessible name "Reference R0" gives "R0".
        if (!parseNumber(fields[i]->text(), &values[i])) {
            appDialogs().error(QStringLiteral("The reference's %1 \"%2\" is no number.")
                                   .arg(fields[i]->accessibleName().section(QLatin1Char(' '), 1),
                                        fields[i]->text()));
            return false;
        }
    }
    *k = {values[0], values[1], values[2], values[3]};
    // The negated comparison also rejects NaN, since any comparison with NaN is false. *k already
    // holds the parsed values when this check fails.
    if (!(k->r0 > 0 && k->a > 0)) {
        appDialogs().error(QStringLiteral("The reference's R0 and A must be above 0."));
        return false;
    }
    return true;
}

bool CalibrationWindow::referenceFromFields(RunSetup* setup) const
{
    // With a Callendar-Van Dusen reference its90 is emptied so that later code sees no
    // certificate; with a certificate setup->reference is left as it was.
    if (m_refKind->currentIndex() == 0) {
        setup->its90.reset();
        return referenceCoefficients(&setup->reference);
    }
    const Its90::SubRange range =
        Its90::subRanges().at(std::size_t(std::max(0, m_refSubRange->currentIndex())));
    const Its90::SubRangeInfo& info = Its90::info(range);
    Its90::Thermometer t;
    t.deviation.subRange = range;
    if (!parseNumber(m_refRtpw->text(), &t.rtpw)) {
        appDialogs().error(
            QStringLiteral("The reference's Rtpw \"%1\" is no number.").arg(m_refRtpw->text()));
        return false;
    }
    double* const targets[4] = {&t.deviation.a, &t.deviation.b, &t.deviation.c, &t.deviation.d};
    // Only the sub-range's first coefficientCount coefficients are parsed; the others keep the
    // values Its90::Thermometer starts with.
    for (int i = 0; i < info.coefficientCount; ++i) {
        if (!parseNumber(m_refCoefficient[i]->text(), targets[i])) {
            appDialogs().error(
                QStringLiteral("The reference's %1 \"%2\" is no number.")
                    .arg(QLatin1String(info.coefficientNames[i]), m_refCoefficient[i]->text()));
            return false;
        }
    }
    const QString problem = its90ReferenceProblem(t);
    if (!problem.isEmpty()) {
        appDialogs().error(problem);
        return false;
    }
    // setup->its90 is set only after every check has passed, so a failure leaves it unchanged.
    setup->its90 = t;
    return true;
}

QString CalibrationWindow::budgetFieldsProblem(RunSetup* setup) const
{
    BudgetInputs b;
    struct Entry {
        const QLineEdit* edit;
        double* value;
        const char* words;
    };
    // Each entry ties a field to the BudgetInputs member it fills and to the words that name it in
    // the message.
    const Entry entries[] = {
        {m_certificateU, &b.certificateUMk, "certificate's U"},
        {m_certificateK, &b.certificateK, "certificate's k"},
        {m_drift, &b.driftMk, "reference's drift"},
        {m_uniformity, &b.bathUniformityMk, "bath's uniformity"},
        {m_selfHeating, &b.selfHeatingMk, "self-heating"},
        {m_referenceFunction, &b.referenceFunctionMk, "reference function's uncertainty"},
        {m_resolutionStep, &b.resolutionStepOhms, "resolution's step"},
    };
    for (const Entry& e : entries) {
        // When the resolution step is left empty, b.resolutionStepOhms keeps BudgetInputs'
        // default.
        if (e.edit == m_resolutionStep && e.edit->text().trimmed().isEmpty())
            continue; // from the resolution
        if (!parseNumber(e.edit->text(), e.value))
            return QStringLiteral("The budget's %1 \"%2\" is no number.")
                .arg(QLatin1String(e.words), e.edit->text());
    }
    // After each field has been read, BudgetInputs::problem checks the values together; its text
    // is returned as it is.
    const QString problem = b.problem();
    if (!problem.isEmpty())
        return problem;
    ProbeFitChoice fit;
    const int choice = m_probeFit->currentIndex();
    fit.kind = choice > 0 ? ProbeFitChoice::Kind::Its90 : ProbeFitChoice::Kind::Cvd;
    // choice - 1 undoes the offset of the inserted Callendar-Van Dusen item.
    if (choice > 0)
        fit.subRange = Its90::subRanges().at(std::size_t(choice - 1));
    // Used by an ITS-90 fit only (and kept for one as long as it reads).
    double rtpw = 0;
    // A value that does not parse, or is not above 0, is an error only for an ITS-90 fit with text
    // in the field: "-5" or "abc" there fails, while with a Callendar-Van Dusen fit the same text
    // is dropped and an empty field leaves fit.rtpw at its default.
    const bool read = parseNumber(m_probeRtpw->text(), &rtpw) && rtpw > 0;
    if (read)
        fit.rtpw = rtpw;
    else if (choice > 0 && !m_probeRtpw->text().trimmed().isEmpty())
        return QStringLiteral("The probe's Rtpw \"%1\" is no number of ohms above 0.")
            .arg(m_probeRtpw->text());
    // setup is written only here, so any problem above leaves it untouched.
    setup->budget = b;
    setup->fitChoice = fit;
    return QString();
}

bool CalibrationWindow::budgetFromFields(RunSetup* setup) const
{
    // The same check as when saving the settings; only here is the problem shown as an error.
    const QString problem = budgetFieldsProblem(setup);
    if (!problem.isEmpty())
        appDialogs().error(problem);
    return problem.isEmpty();
}

bool CalibrationWindow::setupFromFields(RunSetup* setup) const
{
    // Built in a local so *setup changes only when every check passes; || stops at the reference's
    // first error, so at most one error dialog is shown per call.
    RunSetup s;
    if (!referenceFromFields(&s) || !budgetFromFields(&s))
        return false;
    // The channel combo's text is always "A" or "B", so at(0) always has a character.
    s.referenceChannel = m_refChannel->currentText().at(0);
    s.referenceName = m_refName->text().trimmed();
    s.referenceSerial = m_refSerial->text().trimmed();
    s.probeSerial = m_probeSerial->text().trimmed();
    // toLatin1 turns each character outside Latin-1 into '?', so the text read back differs
    // exactly when such a character is present, for example "Ω".
    for (const QString& text : {s.referenceName, s.referenceSerial, s.probeSerial}) {
        if (QString::fromLatin1(text.toLatin1()) != text) {
            appDialogs().error(QStringLiteral("\"%1\" holds a character the run file (8-bit text) "
                                              "cannot hold.")
                                   .arg(text));
            return false;
        }
    }
    s.windowSeconds = m_window->value();
    s.sdLimitMk = m_sdLimit->value();
    s.driftLimitMk = m_driftLimit->value();
    s.nearSetPointK = NearSetPoint;
    s.pairs = m_pairs->value();
    // The "ID" reply's fields as the main window passes them on: model code,
    // firmware, serial.
    const QStringList id = m_identity.split(QLatin1Char(','));
    // With no identity, model, firmware, serial and resolution keep RunSetup's defaults.
    if (!m_identity.isEmpty()) {
        try {
            // A field "0" is put ahead of the three fields passed on before they are decoded.
            const InstrumentId decoded = DecodeIdReply(QStringList{QStringLiteral("0")} + id);
            s.model = ModelName(decoded.model);
            // A model code with no name is kept by its number.
            if (s.model.isEmpty())
                s.model = QStringLiteral("model code %1").arg(decoded.model);
            s.firmware = decoded.firmware;
            s.instrumentSerial = decoded.serial;
            // A resolution of 0 is written as "low" and any other value as "high".
            s.resolution = m_host.instrumentState().Resolution == 0 ? QStringLiteral("low")
                                                                    : QStringLiteral("high");
        } catch (const PanelError&) {
            // When decoding fails the raw identity text is kept in the model field, and firmware,
            // serial and resolution stay at their defaults.
            s.model = QStringLiteral("not identified (\"%1\")").arg(m_identity);
        }
    }
    *setup = s;
    return true;
}

void CalibrationWindow::showSetup(const RunSetup& s)
{
    // Blocking m_window's signals keeps whatever is connected to its value change from running
    // while a stored set-up is shown.
    const QSignalBlocker blockWindow(m_window);
    m_refChannel->setCurrentIndex(s.referenceChannel == QLatin1Char('B') ? 1 : 0);
    m_refName->setText(s.referenceName);
    m_refSerial->setText(s.referenceSerial);
    {
        const QSignalBlocker blocker(m_refKind);
        m_refKind->setCurrentIndex(s.its90 ? 1 : 0);
        m_refStack->setCurrentIndex(s.its90 ? 1 : 0);
    }
    // Only the page of the stored kind is filled; the other page keeps its earlier text.
    if (s.its90) {
        showIts90Fields(its90ReferenceText(*s.its90));
    } else {
        // shortest() shows each coefficient with the fewest digits that read back as the same
        // double.
        m_refR0->setText(shortest(s.reference.r0));
        m_refA->setText(shortest(s.reference.a));
        m_refB->setText(shortest(s.reference.b));
        m_refC->setText(shortest(s.reference.c));
    }
    m_probeSerial->setText(s.probeSerial);
    m_window->setValue(s.windowSeconds);
    m_sdLimit->setValue(s.sdLimitMk);
    m_driftLimit->setValue(s.driftLimitMk);
    m_pairs->setValue(s.pairs);
    showBudgetFields(s.budget, s.fitChoice);
}
