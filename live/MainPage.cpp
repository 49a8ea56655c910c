#include "MainPage.h"

#include "Clock.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "InstrumentSettings.h"
#include "TextUtils.h"
#include "ui_MainPage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

const QString kDegC = QStringLiteral("\u00B0C");

// Every row of a selector's list is 20 pixels high.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(20);
        return size;
    }
};

} // namespace

MainPage::MainPage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::MainPage>())
{
    m_ui->setupUi(this);
    showDesignState();
    m_staleTimer.setSingleShot(true);
    connect(&m_staleTimer, &QTimer::timeout, this, &MainPage::markReadingStale);

    connectSelector(m_ui->cbInput, &MainPage::cbInputChange);
    connectSelector(m_ui->cbSensorA, &MainPage::cbSensorAChange);
    connectSelector(m_ui->cbSensorB, &MainPage::cbSensorBChange);
    connectSelector(m_ui->cbUnits, &MainPage::cbUnitsChange);
    connectSelector(m_ui->cbResolution, &MainPage::cbResolutionChange);
    connectSelector(m_ui->cbCoeffA, &MainPage::cbCoeffAChange);
    connectSelector(m_ui->cbCorrA, &MainPage::cbCorrAChange);
    // The CJC selectors show the instrument's mode only; they send nothing.
    connectSelector(m_ui->cbCJCA, nullptr);
    connectSelector(m_ui->cbCJCB, nullptr);
    connect(m_ui->bRefresh, &QPushButton::clicked, this, &MainPage::bRefreshClick);
    connect(m_ui->bLocal, &QPushButton::clicked, this, &MainPage::bLocalClick);

    connect(m_ui->bMeasure, &QPushButton::clicked, this, &MainPage::bMeasureClick);
    connect(m_ui->cbAuto, &QCheckBox::clicked, this, &MainPage::cbAutoClick);
    m_ui->eAuto->installEventFilter(this);
    connect(m_ui->eAuto, &QLineEdit::textChanged, this, [this] { m_autoRefused = false; });
    m_tAuto.setInterval(10000);
    connect(&m_tAuto, &QTimer::timeout, this, &MainPage::tAutoTimer);
}

MainPage::~MainPage() = default;

void MainPage::showDesignState()
{
    // Selectors that show a text with no item selected until the instrument reports.
    const struct {
        QComboBox* box;
        QString text;
    } texts[] = {
        {m_ui->cbSensorA, QStringLiteral("R")},
        {m_ui->cbSensorB, QStringLiteral("R")},
        {m_ui->cbUnits, kDegC},
        {m_ui->cbCoeffA, QStringLiteral("OFF")},
        {m_ui->cbCorrA, QStringLiteral("OFF")},
    };
    for (const auto& t : texts) {
        t.box->setCurrentIndex(-1);
        t.box->setEditText(t.text);
    }
    paintBox(m_ui->gbA, clBtnFace());
    paintBox(m_ui->gbB, clBtnFace());
    paintBox(m_ui->gbSensorA, clBtnFace());
    paintBox(m_ui->gbSensorB, clBtnFace());
    paintBox(m_ui->gbCJCA, clActiveBorder());
    paintBox(m_ui->gbCJCB, clActiveBorder());
    rememberShownTexts();
}

QList<QComboBox*> MainPage::selectors() const
{
    return {m_ui->cbInput, m_ui->cbSensorA,    m_ui->cbSensorB, m_ui->cbCJCA, m_ui->cbCJCB,
            m_ui->cbUnits, m_ui->cbResolution, m_ui->cbCoeffA,  m_ui->cbCorrA};
}

void MainPage::rememberShownTexts()
{
    for (QComboBox* box : selectors())
        m_shownTexts.insert(box, box->currentText());
}

void MainPage::showSettingAgain(QComboBox* box)
{
    if (chosenIndex(box) < 0)
        box->setEditText(m_shownTexts.value(box));
}

void MainPage::connectSelector(QComboBox* box, void (MainPage::*handler)())
{
    box->setItemDelegate(new ItemHeightDelegate(box));
    // The selector's own completion would rewrite what the user types.
    box->setCompleter(nullptr);
    box->installEventFilter(this);
    if (!handler)
        return;
    // Only the user's choices run the handler: picking an item, or editing the
    // text. Leaving the selector (or Return) makes the selector pick the item
    // its text names; that is no new choice and sends nothing (eventFilter).
    connect(box, &QComboBox::activated, this, [this, handler] {
        if (m_quietSelectors == 0)
            (this->*handler)();
    });
    // An edit sends only a text that names a choice: a stray key ("x" in
    // Units) changes nothing, and the box shows the setting again when left.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box, handler] {
        if (chosenIndex(box) >= 0)
            (this->*handler)();
    });
}

void MainPage::showMeasuredValue(const QString& value)
{
    m_ui->lMV->setText(value);
    const InstrumentState& state = m_host.instrumentState();
    m_readingAt = appClock().now();
    m_readingUnit = readingUnit();
    m_readingInput = state.Input;
    m_readingUnits = state.Units;
    m_readingStale = false;
    // Stale three intervals on, while readings are asked for repeatedly.
    int interval = 0;
    if (m_tAuto.isActive())
        interval = m_tAuto.interval();
    if (m_loggingIntervalMs > 0 && (interval == 0 || m_loggingIntervalMs < interval))
        interval = m_loggingIntervalMs;
    if (interval > 0)
        m_staleTimer.start(3 * interval);
    else
        m_staleTimer.stop();
    showReadingInfo();
}

void MainPage::markReadingStale()
{
    if (!m_readingAt.isValid() || m_readingStale)
        return;
    m_readingStale = true;
    m_staleTimer.stop();
    showReadingInfo();
}

QString MainPage::readingUnit() const
{
    return UnitsSymbol(m_host.instrumentState());
}

void MainPage::showReadingInfo()
{
    const QString at = m_readingAt.toString(QStringLiteral("HH:mm:ss"));
    const QString unit = m_readingUnit.isEmpty() ? QString() : m_readingUnit + QLatin1Char(' ');
    m_ui->lMVInfo->setText(m_readingStale ? QStringLiteral("last reading at %1").arg(at)
                                          : QStringLiteral("%1at %2").arg(unit, at));
    const QString grey = m_readingStale ? QStringLiteral("color: gray;") : QString();
    m_ui->lMV->setStyleSheet(grey);
    m_ui->lMVInfo->setStyleSheet(grey);
    m_ui->lMV->setToolTip(
        m_readingStale ? QStringLiteral("Measured value, no longer current: last reading at %1")
                             .arg(m_readingAt.toString(QStringLiteral("dd.MM.yy HH:mm:ss")))
                       : QStringLiteral("Measured value"));
}

QString MainPage::inputText() const
{
    return InputName(m_host.instrumentState().Input);
}

QString MainPage::sensorText() const
{
    return SensorName(labelSensor());
}

QString MainPage::unitsText() const
{
    // Units outside the list give an empty text.
    return m_ui->cbUnits->itemText(m_ui->cbUnits->currentIndex());
}

QColor MainPage::clBtnFace()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor MainPage::clActiveBorder()
{
    return QColor(0xb4, 0xb4, 0xb4);
}

void MainPage::paintBox(QGroupBox* box, const QColor& colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    // Captions of disabled boxes stay readable on either fill.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x50, 0x50, 0x50));
    box->setPalette(palette);
    box->setAutoFillBackground(true);
}

void MainPage::setBoxState(QGroupBox* box, bool enabled)
{
    box->setEnabled(enabled);
    paintBox(box, enabled ? clBtnFace() : clActiveBorder());
}

int MainPage::chosenIndex(const QComboBox* box)
{
    return box->findText(box->currentText(), Qt::MatchFixedString);
}

int32_t MainPage::unitsSensor() const
{
    return UnitsSensor(m_host.instrumentState());
}

int32_t MainPage::labelSensor() const
{
    return LabelSensor(m_host.instrumentState());
}

bool MainPage::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* box = qobject_cast<QComboBox*>(watched)) {
        const bool returnKey = event->type() == QEvent::KeyPress &&
                               (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        if (event->type() == QEvent::FocusOut || returnKey) {
            // The selector handles the event here, inside the quiet span.
            ++m_quietSelectors;
            watched->event(event);
            --m_quietSelectors;
            showSettingAgain(box);
            return true;
        }
        return false;
    }
    if (watched == m_ui->eAuto && event->type() == QEvent::FocusOut) {
        // Leaving the field for another control takes the period; the window
        // losing activation (another window, a box, a menu) does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The period is taken after the focus change: an error box opened
        // inside it would interrupt a change of page half-way.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(this, &MainPage::eAutoLeft, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Reply decoding ------------------------------------------------------

// ---- Page synchronisation ------------------------------------------------

void MainPage::showInstrumentState()
{
    const InstrumentState& s = m_host.instrumentState();
    // A reading taken under another input or units no longer stands.
    if (m_readingAt.isValid() && (s.Input != m_readingInput || s.Units != m_readingUnits))
        markReadingStale();

    // Model: the sensor types can be set, and CJC exists, on the QZ7732 only.
    const bool settable = s.ModelIndex == 0;
    setBoxState(m_ui->gbSensorA, settable);
    setBoxState(m_ui->gbSensorB, settable);
    m_ui->gbCJCA->setVisible(settable);
    m_ui->gbCJCB->setVisible(settable);

    // Input: channel B alone enables box B; anything else works on channel A.
    m_ui->cbInput->setCurrentIndex(s.Input);
    const bool channelB = m_ui->cbInput->currentIndex() == 1;
    setBoxState(m_ui->gbA, !channelB);
    setBoxState(m_ui->gbB, channelB);

    m_ui->cbSensorA->setCurrentIndex(s.SensorA);
    m_ui->cbSensorB->setCurrentIndex(s.SensorB);

    // Units: the first item depends on the model and the governing sensor.
    m_ui->cbUnits->clear();
    m_ui->cbUnits->addItems(UnitsNames(s));

    m_ui->cbUnits->setCurrentIndex(s.Units);
    m_ui->cbResolution->setCurrentIndex(s.Resolution);
    m_ui->cbCJCA->setCurrentIndex(s.CJCA);
    m_ui->cbCJCB->setCurrentIndex(s.CJCB);
    m_ui->cbCoeffA->setCurrentIndex(s.CoeffMode);
    m_ui->cbCorrA->setCurrentIndex(s.CorrMode);
    rememberShownTexts();
}

// ---- Setting commands ----------------------------------------------------

void MainPage::sendSetting(const QString& command)
{
    m_host.CommsRequest(command);
    m_host.CommsRequest(QStringLiteral("SU"));
}

void MainPage::sendSettingAfterPause(const QString& command)
{
    m_host.CommsRequest(command);
    appClock().sleep(100);
    m_host.CommsRequest(QStringLiteral("SU"));
}

void MainPage::cbInputChange()
{
    sendSetting(InputCommand(chosenIndex(m_ui->cbInput)));
}

void MainPage::cbSensorAChange()
{
    sendSettingAfterPause(SensorCommand(chosenIndex(m_ui->cbSensorA)));
}

void MainPage::cbSensorBChange()
{
    // The command names no channel: the instrument sets the channel in use.
    sendSettingAfterPause(SensorCommand(chosenIndex(m_ui->cbSensorB)));
}

void MainPage::cbUnitsChange()
{
    // The item texts are not used: with a thermocouple on the QZ7732 the first
    // item reads "uV" while the instrument is asked for millivolts.
    sendSettingAfterPause(
        UnitsCommand(chosenIndex(m_ui->cbUnits),
                     UnitsInVolts(m_host.instrumentState().ModelIndex, unitsSensor())));
}

void MainPage::cbResolutionChange()
{
    sendSettingAfterPause(chosenIndex(m_ui->cbResolution) == 0 ? QStringLiteral("LR")
                                                               : QStringLiteral("HR"));
}

void MainPage::cbCoeffAChange()
{
    sendSettingAfterPause(ModeCommand("CM ", chosenIndex(m_ui->cbCoeffA)));
}

void MainPage::cbCorrAChange()
{
    sendSettingAfterPause(ModeCommand("CO ", chosenIndex(m_ui->cbCorrA)));
}

void MainPage::bRefreshClick()
{
    m_host.CommsRequest(QStringLiteral("SU"));
}

void MainPage::bLocalClick()
{
    m_host.CommsRequest(QStringLiteral("LO"));
}

QList<QWidget*> MainPage::sendingControls() const
{
    return {m_ui->cbSensorA, m_ui->cbCJCA,       m_ui->cbSensorB, m_ui->cbCJCB,  m_ui->cbInput,
            m_ui->cbUnits,   m_ui->cbResolution, m_ui->cbCoeffA,  m_ui->cbCorrA, m_ui->bMeasure,
            m_ui->cbAuto,    m_ui->bRefresh,     m_ui->bLocal};
}
