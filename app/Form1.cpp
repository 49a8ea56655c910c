#include "Form1.h"

#include "CalibrationWindow.h"
#include "Clock.h"
#include "CoefficientsPage.h"
#include "DiagnosticPage.h"
#include "Dialogs.h"
#include "HelpText.h"
#include "KeyboardOrder.h"
#include "LinkStatusLine.h"
#include "LogPage.h"
#include "MainPage.h"
#include "MemoryPage.h"
#include "ProbePage.h"
#include "Registry.h"
#include "SerialNGAdvDLG.h"
#include "SettingsPage.h"
#include "StatusPanel.h"
#include "TablesPage.h"
#include "TrendRecorder.h"
#include "TrendWindow.h"
#include "WindowCanvas.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>

namespace {
const QString kControl = QStringLiteral("Control");
const QString kComms = QStringLiteral("Comms");

} // namespace

TForm1::TForm1(QWidget* parent, const QString& runPort)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()),
      m_instrument(std::make_unique<Instrument>()), m_runPort(runPort)
{
    ui->setupUi(this);
    m_canvas = new WindowCanvas(this, ui->PageControl1, ui->ListBox1);
    buildPages();
    FormCreate();
    orderKeyboard();
}

TForm1::~TForm1()
{
    FormDestroy();
    // The view writes to the pages' controls; pages hold references to the
    // channel and the port: free them first.
    m_channelView.reset();
    delete ui->PageControl1;
}

QString TForm1::baseTitle()
{
    return PanelBaseTitle();
}

void TForm1::buildPages()
{
    m_statusPanel = new StatusPanel(*m_instrument, ui->lOnline, ui->iOnline1, ui->iOnline0, this);
    ui->Memo1->setPlainText(AboutText());
    ui->Memo2->setPlainText(HelpText(UserGuidePath(QCoreApplication::applicationDirPath()),
                                     QDir::currentPath(), Registry::storePath()));

    QTabWidget* tabs = ui->PageControl1;
    // Ten tabs share the window's width, as on the instrument's home platform.
    // On the tab bar alone: a style sheet on the pages would keep fonts from
    // reaching the selectors' own text.
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 6px; }"));
    const QSignalBlocker blocker(tabs);
    Instrument& instrument = *m_instrument;
    m_mainPage = new MainPage(instrument, tabs);
    m_tablesPage = new TablesPage(instrument, tabs);
    m_coefficientsPage = new CoefficientsPage(instrument, tabs);
    m_probePage = new ProbePage(instrument, tabs);
    m_logPage = new LogPage(instrument, tabs);
    m_memoryPage = new MemoryPage(instrument, tabs);
    m_settingsPage = new SettingsPage(instrument, tabs);
    m_diagnosticPage = new DiagnosticPage(instrument.port(), tabs);
    tabs->insertTab(PageMain, m_mainPage, QStringLiteral("Main"));
    tabs->insertTab(PageTables, m_tablesPage, QStringLiteral("Tables"));
    tabs->insertTab(PageCoefficients, m_coefficientsPage, QStringLiteral("Coefficients"));
    tabs->insertTab(PageProbe, m_probePage, QStringLiteral("Probe"));
    tabs->insertTab(PageLog, m_logPage, QStringLiteral("Log"));
    tabs->insertTab(PageMemory, m_memoryPage, QStringLiteral("Memory"));
    tabs->insertTab(PageSettings, m_settingsPage, QStringLiteral("Settings"));
    tabs->insertTab(PageDiagnostic, m_diagnosticPage, QStringLiteral("Diagnostic"));
    connect(m_logPage, &LogPage::measuredValue, m_mainPage, &MainPage::showMeasuredValue);
    connect(m_logPage, &LogPage::loggingIntervalChanged, m_mainPage, &MainPage::setLoggingInterval);
    // What takes the room of a larger window on each page.
    m_canvas->stretch(m_tablesPage, "SGTable");
    m_canvas->stretch(m_probePage, "SGPTable");
    m_canvas->stretch(m_memoryPage, "mMemory");
    m_canvas->stretch(m_diagnosticPage, "Terminal");
    m_canvas->stretch(tabs->widget(tabs->indexOf(ui->TSAbout)), "Memo1");
    m_canvas->stretch(tabs->widget(tabs->indexOf(ui->TSHelp)), "Memo2");

    ChannelControls controls;
    m_diagnosticPage->fillControls(controls);
    controls.iOnline0 = ui->iOnline0;
    controls.iOnline1 = ui->iOnline1;
    controls.eError = ui->eError;
    controls.ListBox1 = ui->ListBox1;
    CommandChannel& channel = instrument.channel();
    m_channelView = std::make_unique<ChannelView>(channel, controls);
    m_coefficientsPage->attachChannel(channel);

    m_trend = std::make_unique<TrendRecorder>();
    feedTrend();
    connect(m_logPage, &LogPage::trendRequested, this, &TForm1::showTrend);
    connect(m_coefficientsPage, &CoefficientsPage::calibrateRequested, this,
            &TForm1::showCalibration);
    connect(m_probePage, &ProbePage::calibrateRequested, this, &TForm1::showCalibration);
    connect(ui->bExit, &QPushButton::clicked, this, &TForm1::bExitClick);

    // What the instrument does, shown.
    connect(&instrument, &Instrument::identified, this,
            [this](const InstrumentId&, const QString& text) { showIdentity(text); });
    connect(&instrument, &Instrument::settingsChanged, this, &TForm1::PageControl1Change);
    connect(&instrument, &Instrument::linkLost, this, &TForm1::showLinkLost);
    connect(&instrument, &Instrument::waitingForPort, this, [this](const QString& why) {
        m_linkStatus->waiting(why);
        m_statusPanel->showLink();
    });
    connect(&instrument, &Instrument::linkBack, this, &TForm1::showLinkBack);
    connect(&instrument, &Instrument::anotherInstrument, this, &TForm1::showAnotherInstrument);
    connect(&channel, &CommandChannel::sendRefused, m_statusPanel, &StatusPanel::showSendRefused);
    connect(&channel, &CommandChannel::holdChanged, this, &TForm1::showSendsHeld);

    m_linkStatus = std::make_unique<LinkStatusLine>(ui->lLinkStatus);
    LinkStatusLine* status = m_linkStatus.get();
    connect(&channel, &CommandChannel::busyChanged, status, [status](bool busy) {
        if (busy)
            status->commandSent();
        else
            status->answerCame();
    });
    connect(&channel, &CommandChannel::replied, status, &LinkStatusLine::answered);
    connect(&instrument.port(), &SerialLink::portOpened, status,
            [this] { m_linkStatus->opened(m_instrument->port().CommPort()); });
    connect(m_settingsPage, &SettingsPage::portChosen, this, [this] {
        // The user's choice is stored, the port given for this run too.
        m_runPort.clear();
        if (!m_instrument->port().Active())
            m_linkStatus->cannotOpen(m_instrument->port().lastOpenFailureText());
    });
    connect(tabs, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);
}

void TForm1::orderKeyboard()
{
    for (QPlainTextEdit* text : findChildren<QPlainTextEdit*>())
        text->setTabChangesFocus(true);
    QTabWidget* tabs = ui->PageControl1;
    QWidget* last = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
        last = chainInReadingOrder(last, tabs->widget(i));
    for (QWidget* w : {static_cast<QWidget*>(ui->ListBox1), static_cast<QWidget*>(ui->eError),
                       static_cast<QWidget*>(ui->bExit)}) {
        QWidget::setTabOrder(last, w);
        last = w;
    }
    addPageShortcuts(this, ui->PageControl1);
}

void TForm1::FormCreate()
{
    // 1. Title.
    setWindowTitleText(baseTitle());
    // 2. Memory slots; 3. grid headers.
    m_memoryPage->buildMemorySlots();
    m_tablesPage->putHeaders();
    m_probePage->putHeaders();
    // 4. The instrument's state starts afresh with the instrument object.
    // 5. Window position, last page and diagnostic level.
    readControlSection();
    // 6. Always open on the Main page.
    setActivePageQuietly(PageMain);
    // 7. Diagnostic page and reply list only at a non-zero level.
    if (DiagnosticLevel == 0) {
        ui->PageControl1->setTabVisible(PageDiagnostic, false);
        ui->ListBox1->hide();
    }
    // 8.-10. Serial settings, 38400 baud, open. A port given for this run
    // opens in place of the stored one, which stays stored.
    if (!m_runPort.isEmpty()) {
        try {
            m_storedPort =
                Registry().readString(kComms, QStringLiteral("CommPort"), QStringLiteral("COM2"));
        } catch (const RegistryError&) {
        }
    }
    Instrument& instrument = *m_instrument;
    const bool portChosen = instrument.loadPortSettings(m_runPort) || !m_runPort.isEmpty();
    m_settingsPage->setPortChosen(portChosen);
    // The default port of a first start was never chosen by the user; a
    // chosen port that is missing is tried every few seconds.
    const bool chosen = portChosen && !instrument.port().CommPort().isEmpty();
    if (!instrument.open(chosen) && !chosen)
        m_linkStatus->noPortChosen();
    // 11. Ask the instrument who it is, its settings and a first reading.
    if (instrument.portActive()) {
        instrument.identify();
        appClock().sleep(Instrument::IdentifyPauseMs);
        instrument.CommsRequest(QStringLiteral("ME"));
    }
}

void TForm1::readControlSection()
{
    try {
        Registry registry;
        const int left = registry.readInteger(kControl, QStringLiteral("Left"), 0);
        move(left, y());
        const int top = registry.readInteger(kControl, QStringLiteral("Top"), 0);
        move(x(), top);
        const int page = registry.readInteger(kControl, QStringLiteral("ActivePage"), 0);
        if (page >= 0 && page < ui->PageControl1->count())
            setActivePageQuietly(page);
        DiagnosticLevel = registry.readInteger(kControl, QStringLiteral("Diagnostic_level"), 0);
    } catch (const std::exception&) {
        appDialogs().information(QStringLiteral("Error: Load default"));
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!m_closed && !endCalibrationRunForExit()) {
        event->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    event->accept();
}

void TForm1::FormClose()
{
    // 0. A running upload ends first: nothing more of it goes out.
    m_coefficientsPage->endUpload();
    // 1. Return the instrument to local control. Nothing is sent after it:
    // timers stop, and sends still waiting further up the stack return.
    m_instrument->shutDown(QStringLiteral("LO"));
    m_logPage->tLog().stop();
    m_mainPage->tAuto().stop();
    // 2. Serial settings, with "Active" as the port is now.
    try {
        Registry registry;
        TSerialPortNG& port = m_instrument->port();
        const bool forThisRun = !m_runPort.isEmpty() && port.CommPort() == m_runPort;
        port.StoreSettings(registry, kComms, forThisRun ? m_storedPort : QString());
    } catch (const std::exception&) {
        // Storing the serial settings fails silently.
    }
    // 3. The window is freed once closed and once no handler that waits for a
    // reply is still running on it further up the stack.
    afterPumps([self = QPointer<TForm1>(this)] {
        if (self)
            self->deleteLater();
    });
    // 4. Close the port; nothing waits for the answer to "LO".
    m_instrument->port().setActive(false);
    // 5. Position and page.
    writeControlSection();
}

void TForm1::writeControlSection()
{
    try {
        Registry registry;
        registry.writeInteger(kControl, QStringLiteral("Left"), x());
        registry.writeInteger(kControl, QStringLiteral("Top"), y());
        registry.writeInteger(kControl, QStringLiteral("ActivePage"),
                              ui->PageControl1->currentIndex());
        registry.flush();
    } catch (const RegistryError& e) {
        appDialogs().message(e.text());
    }
}

void TForm1::FormDestroy()
{
    m_instrument->port().setActive(false);
}

void TForm1::bExitClick()
{
    close();
}

void TForm1::setActivePageQuietly(int index)
{
    const QSignalBlocker blocker(ui->PageControl1);
    ui->PageControl1->setCurrentIndex(index);
}

void TForm1::PageControl1Change()
{
    // The Main page, then the labels the other pages show of the state.
    m_mainPage->showInstrumentState();
    const InstrumentState& state = m_instrument->instrumentState();
    const QString input = InputName(state.Input);
    const QString sensor = SensorName(LabelSensor(state));
    m_tablesPage->setInputLabels(input, sensor);
    m_coefficientsPage->setInputLabel(input);
    m_logPage->setSyncLabels(input, sensor, UnitsNames(state).value(state.Units));
    // Entry requests of the page shown now.
    switch (ui->PageControl1->currentIndex()) {
    case PageSettings:
        m_settingsPage->refreshPortList();
        break;
    case PageMemory:
        m_memoryPage->pageEntered();
        break;
    case PageProbe:
        m_probePage->pageEntered();
        break;
    default:
        break;
    }
}
