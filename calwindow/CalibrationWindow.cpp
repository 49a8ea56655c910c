/*
 * Builds and drives the calibration window. The constructor builds the widgets, reads the saved
 * settings and the plan's settings, picks up the instrument's identity and probe serial, and
 * subscribes to the link's reply feeds. It then connects the reader's pairs and pauses to this
 * window, and both the reader's and the recorder's failures to stopWithError. The recorder's
 * dropped recordings and missing temperatures end up in m_message and the run-state line.
 * m_runFile is handed to the recorder and written by toRunFile only while open; an open run also
 * keeps its probe serial against later replies.
 */
#include "CalibrationWindow.h"

#include "CalibrationReader.h"
#include "CalibrationResults.h"
#include "CalibrationSettings.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "InstrumentSettings.h"
#include "PanelFiles.h"
#include "Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace {

const QString kSection = QStringLiteral("Calibration");

// The accessible name is the text without "...", so "Open run..." is read out as "Open run".
QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    QString name = text;
    name.remove(QStringLiteral("..."));
    b->setAccessibleName(name);
    return b;
}

// One decimal, with the unit after a space as suffix.
QDoubleSpinBox* spin(const QString& name, double lo, double hi, double value, const QString& unit,
                     QWidget* parent)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(lo, hi);
    s->setDecimals(1);
    s->setValue(value);
    s->setSuffix(QLatin1Char(' ') + unit);
    s->setAccessibleName(name);
    return s;
}

} // namespace

QLineEdit* CalibrationWindow::field(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setAccessibleName(name);
    return e;
}

// The C locale makes a full stop the decimal point whatever the user's locale; infinite and NaN
// results count as failures. Value is written even when the text does not read.
bool CalibrationWindow::parseNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*value);
}

// The reader and the recorder have this window as parent, so they are freed with it.
CalibrationWindow::CalibrationWindow(InstrumentLink& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_reader(new CalibrationReader(host, this)),
      m_curve(host), m_recorder(new PointRecorder(m_runFile, this))
{
    setWindowTitle(QStringLiteral("Calibration"));
    askExportName = [this] { return exportNameFromDialog(); };
    // The widgets must exist first: readSettings, takeReplies and the show calls write into them.
    buildUi();
    readSettings();
    // The plan's settings are read inside guardedAction, the wrapper toRunFile also uses for
    // writes.
    guardedAction([this] {
        Registry r;
        readPlanSettings(r);
    });
    // Takes the identity and serial known already before subscribing for later replies.
    takeReplies();
    showPoints();
    showRunState();
    connect(m_reader, &CalibrationReader::pairRead, this, &CalibrationWindow::pairRead);
    connect(m_reader, &CalibrationReader::pausedChanged, this, &CalibrationWindow::pausedChanged);
    connect(m_reader, &CalibrationReader::failed, this, &CalibrationWindow::stopWithError);
    connect(m_recorder, &PointRecorder::pairTaken, this, &CalibrationWindow::showPair);
    // When settling starts over, the sd and drift figures show "-" until the next pair comes in.
    connect(m_recorder, &PointRecorder::settlingRestarted, this, [this] {
        m_refFigures->setText(QStringLiteral("-"));
        m_probeFigures->setText(QStringLiteral("-"));
    });
    connect(m_recorder, &PointRecorder::pointRecorded, this, &CalibrationWindow::pointRecorded);
    connect(m_recorder, &PointRecorder::failed, this, &CalibrationWindow::stopWithError);
    // Both messages only change the run-state line; neither stops the run.
    connect(m_recorder, &PointRecorder::recordingDropped, this, [this](const QString& why) {
        m_message = why;
        showRunState();
    });
    connect(m_recorder, &PointRecorder::noTemperature, this, [this](const QString& why) {
        m_message = why;
        showRunState();
    });
}

CalibrationWindow::~CalibrationWindow()
{
    // Stopping the reader sends back the units and input it found at its start when the port is
    // open; the result is not looked at here.
    m_reader->stop();
    // Freed with the main window while still open: its set-up is kept too.
    if (isVisible())
        writeSettings();
}

void CalibrationWindow::buildUi()
{
    // A grid of two columns; column 1 and the fit's row take any spare room.
    auto* grid = new QGridLayout(scrollingContent());
    // The set-up and the current point on the left, the points and the
    // unattended run on the right; the fit and its uncertainty below.
    grid->addWidget(buildSetup(), 0, 0);
    grid->addWidget(buildLive(), 1, 0);
    grid->addWidget(buildPoints(), 0, 1);
    grid->addWidget(buildPlan(), 1, 1);
    grid->addWidget(buildFit(), 2, 0, 1, 2);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setAccessibleName(QStringLiteral("Run state"));
    grid->addWidget(m_status, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    // Room for every part with a fit's results shown (placeOnScreen bounds it
    // to the screen).
    resize(1000, 1000);
}

QWidget* CalibrationWindow::buildLive()
{
    auto* box = new QGroupBox(QStringLiteral("Current point"), this);
    auto* form = new QFormLayout(box);
    // The window runs from 10 to 3600 s, 300 at first; both limits from 0.1 to 1000, 10 at first.
    m_window = spin(QStringLiteral("Stability window"), 10, 3600, 300, QStringLiteral("s"), box);
    m_sdLimit =
        spin(QStringLiteral("Standard deviation limit"), 0.1, 1000, 10, QStringLiteral("mK"), box);
    m_driftLimit =
        spin(QStringLiteral("Drift limit"), 0.1, 1000, 10, QStringLiteral("mK/min"), box);
    form->addRow(QStringLiteral("Stability window"), m_window);
    form->addRow(QStringLiteral("Standard deviation limit"), m_sdLimit);
    form->addRow(QStringLiteral("Drift limit"), m_driftLimit);
    auto label = [box](const QString& name) {
        auto* l = new QLabel(QStringLiteral("-"), box);
        l->setAccessibleName(name);
        return l;
    };
    m_refNow = label(QStringLiteral("Reference temperature"));
    m_probeNow = label(QStringLiteral("Probe resistance"));
    m_refFigures = label(QStringLiteral("Reference settling"));
    m_probeFigures = label(QStringLiteral("Probe settling"));
    form->addRow(QStringLiteral("Reference temperature"), m_refNow);
    form->addRow(QStringLiteral("Probe resistance"), m_probeNow);
    form->addRow(QStringLiteral("Reference sd, drift"), m_refFigures);
    form->addRow(QStringLiteral("Probe sd, drift"), m_probeFigures);
    auto* row = new QHBoxLayout;
    m_lamp = new QLabel(box);
    m_lamp->setFixedSize(16, 16);
    m_lamp->setAccessibleName(QStringLiteral("Stability lamp"));
    m_stableText = label(QStringLiteral("Stability"));
    m_stableText->setWordWrap(true);
    row->addWidget(m_lamp);
    row->addWidget(m_stableText, 1);
    form->addRow(QStringLiteral("State"), row);
    auto restart = [this] { restartSettling(); };
    // Only the window's length restarts settling; changing a limit is not connected to anything
    // here.
    connect(m_window, qOverload<double>(&QDoubleSpinBox::valueChanged), this, restart);
    return box;
}

QWidget* CalibrationWindow::buildPoints()
{
    auto* box = new QGroupBox(QStringLiteral("Points"), this);
    auto* layout = new QVBoxLayout(box);
    // ColumnCount columns, with the ten headings listed below.
    m_table = new QTableWidget(0, ColumnCount, box);
    m_table->setAccessibleName(QStringLiteral("Points"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Set point °C"), QStringLiteral("Reference °C"), QStringLiteral("sd mK"),
         QStringLiteral("Probe Ω"), QStringLiteral("sd mΩ"), QStringLiteral("Pairs"),
         QStringLiteral("Residual mK"), QStringLiteral("U (k=2) mK"), QStringLiteral("In fit"),
         QStringLiteral("Marks")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);
    auto* buttons = new QHBoxLayout;
    m_bAdd = button(QStringLiteral("Add point"), box);
    m_bRemove = button(QStringLiteral("Remove point"), box);
    m_bOpenRun = button(QStringLiteral("Open run..."), box);
    m_bNewRun = button(QStringLiteral("New run"), box);
    // The tooltip tells the user a new run file is made at the next Start, with the set-up then in
    // force.
    m_bNewRun->setToolTip(QStringLiteral("Ends the run of the file open: the next Start makes a "
                                         "new run file with the set-up then."));
    buttons->addWidget(m_bAdd);
    buttons->addWidget(m_bRemove);
    buttons->addStretch(1);
    buttons->addWidget(m_bOpenRun);
    buttons->addWidget(m_bNewRun);
    layout->addLayout(buttons);
    auto* record = new QHBoxLayout;
    m_bStart = button(QStringLiteral("Start run"), box);
    m_bStop = button(QStringLiteral("Stop run"), box);
    m_bRecord = button(QStringLiteral("Record point"), box);
    m_autoRecord = new QCheckBox(QStringLiteral("Record when stable"), box);
    m_autoRecord->setAccessibleName(m_autoRecord->text());
    m_pairs = new QSpinBox(box);
    m_pairs->setRange(1, 1000);
    // From 1 to 1000 reading pairs a point, 10 at first.
    m_pairs->setValue(10);
    m_pairs->setSuffix(QStringLiteral(" pairs"));
    m_pairs->setAccessibleName(QStringLiteral("Reading pairs a point"));
    record->addWidget(m_bStart);
    record->addWidget(m_bStop);
    record->addWidget(m_bRecord);
    record->addWidget(m_pairs);
    record->addWidget(m_autoRecord);
    layout->addLayout(record);
    m_progress = new QLabel(box);
    m_progress->setAccessibleName(QStringLiteral("Recording progress"));
    m_runFileLabel = new QLabel(box);
    m_runFileLabel->setAccessibleName(QStringLiteral("Run file"));
    layout->addWidget(m_progress);
    layout->addWidget(m_runFileLabel);
    connect(m_bAdd, &QPushButton::clicked, this, &CalibrationWindow::bAddPointClick);
    connect(m_bRemove, &QPushButton::clicked, this, &CalibrationWindow::bRemovePointClick);
    connect(m_bOpenRun, &QPushButton::clicked, this, &CalibrationWindow::bOpenRunClick);
    connect(m_bNewRun, &QPushButton::clicked, this, &CalibrationWindow::bNewRunClick);
    connect(m_bStart, &QPushButton::clicked, this, &CalibrationWindow::bStartClick);
    connect(m_bStop, &QPushButton::clicked, this, &CalibrationWindow::bStopClick);
    connect(m_bRecord, &QPushButton::clicked, this, &CalibrationWindow::bRecordClick);
    // cellChanged fires for any change of an item's data, whether typed by the user or set by
    // code.
    connect(m_table, &QTableWidget::cellChanged, this, &CalibrationWindow::pointEdited);
    // Only a move to another row counts; a manual run restarts settling for the new point, while a
    // plan run, which settles for its own point, does not. The budget is shown again in either
    // case.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int old, int) {
        if (row != old && !m_planRun) // a plan run settles for its own point
            restartSettling();
        if (row != old)
            showBudget();
    });
    return box;
}

QWidget* CalibrationWindow::buildFit()
{
    auto* box = new QGroupBox(QStringLiteral("Fit"), this);
    auto* layout = new QHBoxLayout(box);
    auto* left = new QVBoxLayout;
    m_bFit = button(QStringLiteral("Fit"), box);
    m_fitText = new QLabel(box);
    m_fitText->setAccessibleName(QStringLiteral("Fitted coefficients"));
    m_fitText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fitText->setMinimumWidth(300);
    m_fitText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_bUseCoefficients = button(QStringLiteral("Use in Coefficients page"), box);
    m_bUseProbe = button(QStringLiteral("Use in Probe table"), box);
    m_bUseCorrection = button(QStringLiteral("Use in correction table"), box);
    m_bPrint = button(QStringLiteral("Print report..."), box);
    m_bExport = button(QStringLiteral("Export results..."), box);
    m_bExport->setToolTip(QStringLiteral("The fit's results as CSV or JSON: the set-up, the "
                                         "points with U, the coefficients, U(t), the budgets"));
    m_bCertificate = button(QStringLiteral("Certificate..."), box);
    left->addWidget(m_bFit);
    left->addWidget(m_fitText, 1);
    auto* uses = new QGridLayout;
    uses->addWidget(m_bUseCoefficients, 0, 0);
    uses->addWidget(m_bUseProbe, 0, 1);
    uses->addWidget(m_bUseCorrection, 1, 0);
    uses->addWidget(m_bPrint, 1, 1);
    uses->addWidget(m_bExport, 2, 0);
    uses->addWidget(m_bCertificate, 2, 1);
    left->addLayout(uses);
    layout->addLayout(left);
    layout->addWidget(buildResults(box), 1);
    connect(m_bFit, &QPushButton::clicked, this, &CalibrationWindow::bFitClick);
    connect(m_bUseCoefficients, &QPushButton::clicked, this,
            &CalibrationWindow::bUseCoefficientsClick);
    connect(m_bUseProbe, &QPushButton::clicked, this, &CalibrationWindow::bUseProbeTableClick);
    connect(m_bUseCorrection, &QPushButton::clicked, this,
            &CalibrationWindow::bUseCorrectionTableClick);
    connect(m_bPrint, &QPushButton::clicked, this, &CalibrationWindow::bPrintClick);
    connect(m_bExport, &QPushButton::clicked, this, &CalibrationWindow::bExportClick);
    connect(m_bCertificate, &QPushButton::clicked, this, &CalibrationWindow::bCertificateClick);
    return box;
}

void CalibrationWindow::takeReplies()
{
    // The identity is set only when its model is 0 or more; it is joined as model, firmware and
    // serial.
    const InstrumentId id = m_host.identity();
    if (id.model >= 0)
        setInstrumentIdentity(
            QStringList{QString::number(id.model), id.firmware, id.serial}.join(QLatin1Char(',')));
    if (!m_host.probeSerial().isEmpty())
        setProbeSerial(m_host.probeSerial());
    ReplyFeeds& replies = m_host.replies();
    // Its fields as they came (none holds a comma): model code, firmware, serial.
    replies.id.subscribe(
        this, [this](QStringList& f) { setInstrumentIdentity(f.mid(1).join(QLatin1Char(','))); });
    replies.probeSerial.subscribe(this, [this](QStringList& f) { setProbeSerial(f.value(1)); });
    // The reader subscribes to its own replies, such as the readings of "ME".
    m_reader->takeReplies();
    // A coefficient read this window sent is answered to it, not to the
    // Coefficients page.
    replies.coefficient.subscribe(
        this,
        [this](QChar c1, QStringList& f, bool& taken) {
            if (!taken)
                taken = takeCoefficient(c1, f);
        },
        Feed<QChar, QStringList&, bool&>::Place::First);
}

// A blank serial is ignored, and so is any serial while a run file is open.
void CalibrationWindow::setProbeSerial(const QString& serial)
{
    // A run open keeps the serial of its set-up.
    if (!serial.trimmed().isEmpty() && !m_runFile.isOpen())
        m_probeSerial->setText(serial.trimmed());
}

// With no run file open there is nothing to write, and that counts as success; otherwise the
// result is guardedAction's.
bool CalibrationWindow::toRunFile(const std::function<void()>& write)
{
    if (!m_runFile.isOpen())
        return true;
    return guardedAction(write);
}
