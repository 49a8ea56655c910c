#include "CalibrationWindow.h"

#include "CalibrationReader.h"
#include "CalibrationResults.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "PanelFiles.h"
#include "PanelHost.h"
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

enum Column {
    ColSetPoint,
    ColReference,
    ColReferenceSd,
    ColProbe,
    ColProbeSd,
    ColPairs,
    ColResidual
};

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    QString name = text;
    name.remove(QStringLiteral("..."));
    b->setAccessibleName(name);
    return b;
}

QLineEdit* field(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setAccessibleName(name);
    return e;
}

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

bool parseNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*value);
}

} // namespace

CalibrationWindow::CalibrationWindow(PanelHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_reader(new CalibrationReader(host, this)),
      m_curve(host)
{
    setWindowTitle(QStringLiteral("Calibration"));
    buildUi();
    readSettings();
    showPoints();
    showRunState();
    connect(m_reader, &CalibrationReader::pairRead, this, &CalibrationWindow::pairRead);
    connect(m_reader, &CalibrationReader::pausedChanged, this, &CalibrationWindow::pausedChanged);
    connect(m_reader, &CalibrationReader::failed, this, &CalibrationWindow::stopWithError);
}

CalibrationWindow::~CalibrationWindow()
{
    m_reader->stop();
    // Freed with the main window while still open: its set-up is kept too.
    if (isVisible())
        writeSettings();
}

void CalibrationWindow::buildUi()
{
    auto* grid = new QGridLayout(scrollingContent());
    grid->addWidget(buildSetup(), 0, 0);
    grid->addWidget(buildLive(), 1, 0);
    grid->addWidget(buildPoints(), 0, 1, 2, 1);
    grid->addWidget(buildFit(), 2, 0, 1, 2);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setAccessibleName(QStringLiteral("Run state"));
    grid->addWidget(m_status, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    resize(1000, 740);
}

QWidget* CalibrationWindow::buildSetup()
{
    auto* box = new QGroupBox(QStringLiteral("Set-up"), this);
    auto* form = new QFormLayout(box);
    m_refChannel = new QComboBox(box);
    m_refChannel->addItems({QStringLiteral("A"), QStringLiteral("B")});
    m_refChannel->setAccessibleName(QStringLiteral("Reference channel"));
    form->addRow(QStringLiteral("Reference channel"), m_refChannel);
    m_refName = field(QStringLiteral("Reference name"), box);
    m_refSerial = field(QStringLiteral("Reference serial"), box);
    m_refR0 = field(QStringLiteral("Reference R0"), box);
    m_refA = field(QStringLiteral("Reference A"), box);
    m_refB = field(QStringLiteral("Reference B"), box);
    m_refC = field(QStringLiteral("Reference C"), box);
    m_probeSerial = field(QStringLiteral("Probe under test serial"), box);
    form->addRow(QStringLiteral("Reference name"), m_refName);
    form->addRow(QStringLiteral("Reference serial"), m_refSerial);
    form->addRow(QStringLiteral("R0"), m_refR0);
    form->addRow(QStringLiteral("A"), m_refA);
    form->addRow(QStringLiteral("B"), m_refB);
    form->addRow(QStringLiteral("C"), m_refC);
    form->addRow(QStringLiteral("Probe under test serial"), m_probeSerial);
    return box;
}

QWidget* CalibrationWindow::buildLive()
{
    auto* box = new QGroupBox(QStringLiteral("Current point"), this);
    auto* form = new QFormLayout(box);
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
    connect(m_window, qOverload<double>(&QDoubleSpinBox::valueChanged), this, restart);
    return box;
}

QWidget* CalibrationWindow::buildPoints()
{
    auto* box = new QGroupBox(QStringLiteral("Points"), this);
    auto* layout = new QVBoxLayout(box);
    m_table = new QTableWidget(0, 7, box);
    m_table->setAccessibleName(QStringLiteral("Points"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Set point °C"),
                                        QStringLiteral("Reference °C"), QStringLiteral("sd mK"),
                                        QStringLiteral("Probe Ω"), QStringLiteral("sd mΩ"),
                                        QStringLiteral("Pairs"), QStringLiteral("Residual mK")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);
    auto* buttons = new QHBoxLayout;
    m_bAdd = button(QStringLiteral("Add point"), box);
    m_bRemove = button(QStringLiteral("Remove point"), box);
    m_bOpenRun = button(QStringLiteral("Open run..."), box);
    buttons->addWidget(m_bAdd);
    buttons->addWidget(m_bRemove);
    buttons->addStretch(1);
    buttons->addWidget(m_bOpenRun);
    layout->addLayout(buttons);
    auto* record = new QHBoxLayout;
    m_bStart = button(QStringLiteral("Start run"), box);
    m_bStop = button(QStringLiteral("Stop run"), box);
    m_bRecord = button(QStringLiteral("Record point"), box);
    m_autoRecord = new QCheckBox(QStringLiteral("Record when stable"), box);
    m_autoRecord->setAccessibleName(m_autoRecord->text());
    m_pairs = new QSpinBox(box);
    m_pairs->setRange(1, 1000);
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
    connect(m_bStart, &QPushButton::clicked, this, &CalibrationWindow::bStartClick);
    connect(m_bStop, &QPushButton::clicked, this, &CalibrationWindow::bStopClick);
    connect(m_bRecord, &QPushButton::clicked, this, &CalibrationWindow::bRecordClick);
    connect(m_table, &QTableWidget::cellChanged, this, &CalibrationWindow::pointEdited);
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int old, int) {
        if (row != old)
            restartSettling();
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
    m_bUseCoefficients = button(QStringLiteral("Use in Coefficients page"), box);
    m_bUseProbe = button(QStringLiteral("Use in Probe table"), box);
    m_bUseCorrection = button(QStringLiteral("Use in correction table"), box);
    m_bPrint = button(QStringLiteral("Print report..."), box);
    left->addWidget(m_bFit);
    left->addWidget(m_fitText, 1);
    left->addWidget(m_bUseCoefficients);
    left->addWidget(m_bUseProbe);
    left->addWidget(m_bUseCorrection);
    left->addWidget(m_bPrint);
    layout->addLayout(left);
    m_plot = new QCustomPlot(box);
    m_plot->setAccessibleName(QStringLiteral("Residuals against temperature"));
    m_plot->setMinimumSize(400, 200);
    m_plot->addGraph();
    m_plot->graph(0)->setLineStyle(QCPGraph::lsNone);
    m_plot->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 7));
    m_plot->xAxis->setLabel(QStringLiteral("Reference temperature (°C)"));
    m_plot->yAxis->setLabel(QStringLiteral("Residual (mK)"));
    layout->addWidget(m_plot, 1);
    connect(m_bFit, &QPushButton::clicked, this, &CalibrationWindow::bFitClick);
    connect(m_bUseCoefficients, &QPushButton::clicked, this,
            &CalibrationWindow::bUseCoefficientsClick);
    connect(m_bUseProbe, &QPushButton::clicked, this, &CalibrationWindow::bUseProbeTableClick);
    connect(m_bUseCorrection, &QPushButton::clicked, this,
            &CalibrationWindow::bUseCorrectionTableClick);
    connect(m_bPrint, &QPushButton::clicked, this, &CalibrationWindow::bPrintClick);
    return box;
}

void CalibrationWindow::readSettings()
{
    const Cvd::Coefficients nominal = Cvd::nominal();
    QString points = QStringLiteral("0 100 200");
    try {
        Registry r;
        m_refChannel->setCurrentIndex(r.readString(kSection, QStringLiteral("ReferenceChannel"),
                                                   QStringLiteral("A")) == QLatin1String("B")
                                          ? 1
                                          : 0);
        m_refR0->setText(r.readString(kSection, QStringLiteral("ReferenceR0"),
                                      QString::number(nominal.r0, 'f', 6)));
        m_refA->setText(
            r.readString(kSection, QStringLiteral("ReferenceA"), QStringLiteral("3.9083E-03")));
        m_refB->setText(
            r.readString(kSection, QStringLiteral("ReferenceB"), QStringLiteral("-5.775E-07")));
        m_refC->setText(
            r.readString(kSection, QStringLiteral("ReferenceC"), QStringLiteral("-4.183E-12")));
        m_refName->setText(r.readString(kSection, QStringLiteral("ReferenceName"), QString()));
        m_refSerial->setText(r.readString(kSection, QStringLiteral("ReferenceSerial"), QString()));
        m_probeSerial->setText(r.readString(kSection, QStringLiteral("ProbeSerial"), QString()));
        m_window->setValue(r.readInteger(kSection, QStringLiteral("WindowSeconds"), 300));
        m_sdLimit->setValue(
            r.readString(kSection, QStringLiteral("SdLimitMk"), QStringLiteral("10")).toDouble());
        m_driftLimit->setValue(
            r.readString(kSection, QStringLiteral("DriftLimitMk"), QStringLiteral("10"))
                .toDouble());
        m_pairs->setValue(r.readInteger(kSection, QStringLiteral("Pairs"), 10));
        m_autoRecord->setChecked(r.readInteger(kSection, QStringLiteral("RecordWhenStable"), 0));
        points = r.readString(kSection, QStringLiteral("SetPoints"), points);
    } catch (const RegistryError&) {
        // Unreadable settings: the defaults stand.
    }
    m_points.clear();
    // Blanks between them (also ";" or ",", which an INI file may not keep).
    static const QRegularExpression separators(QStringLiteral("[\\s;,]+"));
    for (const QString& text : points.split(separators, Qt::SkipEmptyParts)) {
        double value = 0;
        if (parseNumber(text, &value)) {
            CalPoint point;
            point.setPoint = value;
            m_points.append(point);
        }
    }
}

void CalibrationWindow::writeSettings()
{
    QStringList setPoints;
    for (const CalPoint& point : m_points)
        setPoints << QString::number(point.setPoint);
    try {
        Registry r;
        r.writeString(kSection, QStringLiteral("ReferenceChannel"), m_refChannel->currentText());
        r.writeString(kSection, QStringLiteral("ReferenceR0"), m_refR0->text());
        r.writeString(kSection, QStringLiteral("ReferenceA"), m_refA->text());
        r.writeString(kSection, QStringLiteral("ReferenceB"), m_refB->text());
        r.writeString(kSection, QStringLiteral("ReferenceC"), m_refC->text());
        r.writeString(kSection, QStringLiteral("ReferenceName"), m_refName->text());
        r.writeString(kSection, QStringLiteral("ReferenceSerial"), m_refSerial->text());
        r.writeString(kSection, QStringLiteral("ProbeSerial"), m_probeSerial->text());
        r.writeInteger(kSection, QStringLiteral("WindowSeconds"), int(m_window->value()));
        r.writeString(kSection, QStringLiteral("SdLimitMk"), QString::number(m_sdLimit->value()));
        r.writeString(kSection, QStringLiteral("DriftLimitMk"),
                      QString::number(m_driftLimit->value()));
        r.writeInteger(kSection, QStringLiteral("Pairs"), m_pairs->value());
        r.writeInteger(kSection, QStringLiteral("RecordWhenStable"), m_autoRecord->isChecked());
        r.writeString(kSection, QStringLiteral("SetPoints"), setPoints.join(QLatin1Char(' ')));
        r.flush();
    } catch (const RegistryError& e) {
        appDialogs().message(e.text());
    }
}

void CalibrationWindow::setProbeSerial(const QString& serial)
{
    if (!serial.trimmed().isEmpty())
        m_probeSerial->setText(serial.trimmed());
}

bool CalibrationWindow::referenceCoefficients(Cvd::Coefficients* k) const
{
    const QLineEdit* fields[4] = {m_refR0, m_refA, m_refB, m_refC};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        if (!parseNumber(fields[i]->text(), &values[i])) {
            appDialogs().error(QStringLiteral("The reference's %1 \"%2\" is no number.")
                                   .arg(fields[i]->accessibleName().section(QLatin1Char(' '), 1),
                                        fields[i]->text()));
            return false;
        }
    }
    *k = {values[0], values[1], values[2], values[3]};
    if (!(k->r0 > 0 && k->a > 0)) {
        appDialogs().error(QStringLiteral("The reference's R0 and A must be above 0."));
        return false;
    }
    return true;
}

// Points

void CalibrationWindow::showPoints()
{
    const QSignalBlocker blocker(m_table);
    const int current = m_table->currentRow();
    m_table->setRowCount(m_points.size());
    const std::vector<double> residuals =
        m_fit.ok ? Cvd::residualsMk(m_fit.coefficients, CalResults::fitPoints(m_points))
                 : std::vector<double>();
    std::size_t r = 0;
    for (int row = 0; row < m_points.size(); ++row) {
        const CalPoint& p = m_points[row];
        QStringList texts{QString::number(p.setPoint, 'f', 3)};
        if (p.recorded) {
            texts << QString::number(p.referenceCelsius, 'f', 4)
                  << QString::number(p.referenceSd * 1000, 'f', 2)
                  << QString::number(p.probeOhms, 'f', 5)
                  << QString::number(p.probeSd * 1000, 'f', 3) << QString::number(p.pairs)
                  << (r < residuals.size() ? CalResults::fixedText(residuals[r], 2) : QString());
            ++r;
        }
        for (int column = 0; column < 7; ++column) {
            auto* item = new QTableWidgetItem(texts.value(column));
            if (column != ColSetPoint)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, column, item);
        }
    }
    if (current >= 0 && current < m_points.size())
        m_table->setCurrentCell(current, 0);
    else if (!m_points.isEmpty())
        m_table->setCurrentCell(0, 0);
}

void CalibrationWindow::pointEdited(int row, int column)
{
    if (column != ColSetPoint || row < 0 || row >= m_points.size())
        return;
    double value = 0;
    if (parseNumber(m_table->item(row, column)->text(), &value))
        m_points[row].setPoint = value;
    showPoints();
}

int CalibrationWindow::currentPoint() const
{
    return m_table->currentRow();
}

void CalibrationWindow::selectPoint(int row)
{
    if (row >= 0 && row < m_points.size())
        m_table->setCurrentCell(row, 0);
}

void CalibrationWindow::bAddPointClick()
{
    CalPoint point;
    point.setPoint = m_points.isEmpty() ? 0.0 : m_points.last().setPoint + 50.0;
    m_points.append(point);
    showPoints();
    selectPoint(m_points.size() - 1);
}

void CalibrationWindow::bRemovePointClick()
{
    const int row = currentPoint();
    if (row < 0 || row >= m_points.size() || (m_recording && row == m_recordRow))
        return;
    if (m_points[row].recorded &&
        !appDialogs().confirm(
            QStringLiteral("Remove the point recorded at %1 °C?").arg(m_points[row].setPoint)))
        return;
    m_points.remove(row);
    if (m_recordRow > row)
        --m_recordRow;
    showPoints();
}

// Fit and results

void CalibrationWindow::bFitClick()
{
    m_fit = Cvd::fit(CalResults::fitPoints(m_points));
    showFit();
    showPoints();
}

void CalibrationWindow::showFit()
{
    m_plot->graph(0)->data()->clear();
    if (!m_fit.ok) {
        m_fitText->setText(QStringLiteral("No fit: %1").arg(QString::fromStdString(m_fit.error)));
        m_plot->replot();
        return;
    }
    const Cvd::Coefficients& k = m_fit.coefficients;
    const std::vector<Cvd::Point> points = CalResults::fitPoints(m_points);
    const std::vector<double> residuals = Cvd::residualsMk(k, points);
    const Cvd::ResidualSummary s = Cvd::summarise(residuals);
    auto nominal = [](bool fitted) { return fitted ? QString() : QStringLiteral(" (nominal)"); };
    m_fitText->setText(QStringLiteral("R0 %1\nA  %2%3\nB  %4%5\nC  %6%7\nRMS %8 mK, max %9 mK")
                           .arg(QString::number(k.r0, 'f', 6), QString::number(k.a, 'E', 6),
                                nominal(m_fit.fittedA), QString::number(k.b, 'E', 6),
                                nominal(m_fit.fittedB), QString::number(k.c, 'E', 6),
                                nominal(m_fit.fittedC), CalResults::fixedText(s.rmsMk, 2),
                                CalResults::fixedText(s.maxMk, 2)));
    for (std::size_t i = 0; i < points.size(); ++i)
        m_plot->graph(0)->addData(points[i].celsius, residuals[i]);
    m_plot->rescaleAxes();
    const double span = std::max(1.0, std::fabs(s.maxMk) * 1.3);
    m_plot->yAxis->setRange(-span, span);
    m_plot->xAxis->scaleRange(1.2);
    m_plot->replot();
}

void CalibrationWindow::bUseCoefficientsClick()
{
    if (!m_fit.ok) {
        appDialogs().message(QStringLiteral("There is no fit to use: press Fit first."));
        return;
    }
    emit coefficientsReady(CalResults::coefficientTexts(m_fit.coefficients));
    m_message = QStringLiteral("The fitted coefficients are in the Coefficients page: Send "
                               "there puts them into the instrument.");
    showRunState();
}

void CalibrationWindow::bUseProbeTableClick()
{
    const CalResults::TableRows table = CalResults::probeTable(m_points);
    if (table.rows.isEmpty()) {
        appDialogs().message(QStringLiteral("No point is recorded yet."));
        return;
    }
    emit probeTableReady(table.rows);
    if (table.leftOut > 0)
        appDialogs().information(QStringLiteral("The table holds ten rows: the %1 warmest recorded "
                                                "point(s) are left out.")
                                     .arg(table.leftOut));
}

void CalibrationWindow::bUseCorrectionTableClick()
{
    if (CalResults::probeTable(m_points).rows.isEmpty()) {
        appDialogs().message(QStringLiteral("No point is recorded yet."));
        return;
    }
    // The instrument converts the probe's ohms with its own coefficients when
    // its coefficient mode covers the probe's channel.
    const QChar channel = m_refChannel->currentIndex() == 0 ? QLatin1Char('B') : QLatin1Char('A');
    m_bUseCorrection->setEnabled(false);
    const InstrumentCurve::Result curve = m_curve.read(channel);
    m_bUseCorrection->setEnabled(true);
    if (!curve.ok) {
        appDialogs().error(curve.error);
        return;
    }
    const CalResults::TableRows table = CalResults::correctionTable(m_points, curve.curve);
    emit correctionTableReady(table.rows);
    m_message =
        curve.stored
            ? QStringLiteral("The correction table is against the instrument's coefficients "
                             "for channel %1 (A %2, B %3, C %4, Rt0 %5).")
                  .arg(QString(channel), curve.texts.value(0), curve.texts.value(1),
                       curve.texts.value(2), curve.texts.value(3))
            : QStringLiteral("The correction table is against the nominal curve: the "
                             "instrument's coefficient mode does not cover channel %1.")
                  .arg(QString(channel));
    showRunState();
    if (table.leftOut > 0)
        appDialogs().information(QStringLiteral("The table holds ten rows: the %1 warmest recorded "
                                                "point(s) are left out.")
                                     .arg(table.leftOut));
}

void CalibrationWindow::bPrintClick()
{
    Cvd::Coefficients reference;
    if (!referenceCoefficients(&reference))
        return;
    CalResults::ReportHeader header;
    header.when = QLocale::c().toString(appClock().now(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    header.instrument = m_identity;
    header.referenceName = m_refName->text();
    header.referenceSerial = m_refSerial->text();
    header.referenceChannel = m_refChannel->currentText().at(0);
    header.reference = reference;
    header.probeSerial = m_probeSerial->text();
    header.windowSeconds = m_window->value();
    header.sdLimitMk = m_sdLimit->value();
    header.driftLimitMk = m_driftLimit->value();
    const QStringList lines = CalResults::reportLines(header, m_points, m_fit);
    const QImage plot = m_fit.ok ? m_plot->toPixmap(900, 450).toImage() : QImage();
    guardedAction([&] { PrintLines(m_host.printer(), lines, plot); });
}
