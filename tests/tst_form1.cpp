// The main window's start-up and shutdown against a simulated instrument on a
// real pseudo-terminal, and its stored state.
#include "CommandChannel.h"
#include "Form1.h"
#include "PanelFixture.h"
#include "Registry.h"
#include "ScriptedPort.h"
#include "SettingsPage.h"
#include "SimSession.h"
#include "TestPty.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>

namespace {
// The 27 keys the Comms section must hold once the window has closed; firstStartWithoutStoredState
// checks that each is stored with a non-null value and that the section has exactly this many
// keys.
const char* const kCommsNames[] = {"CommPort",
                                   "BaudRate",
                                   "ParityType",
                                   "ParityErrorChar",
                                   "ParityErrorReplacement",
                                   "StopBits",
                                   "DataBits",
                                   "XONChar",
                                   "XOFFChar",
                                   "XONLimDiv",
                                   "XOFFLimDiv",
                                   "FlowControl",
                                   "StripNullChars",
                                   "EventChar",
                                   "RTOCharDelayTime",
                                   "RTOExtraDelayTime",
                                   "ClusterSize",
                                   "RxQueueSize",
                                   "TxQueueSize",
                                   "WTOCharDelayTime",
                                   "WTOExtraDelayTime",
                                   "XTOAuto",
                                   "RTSState",
                                   "DTRState",
                                   "BREAKState",
                                   "ErrorNoise",
                                   "Active"};

// Commands the window sent, as its trace shows them (a command follows its header).
QStringList sentCommands(const TForm1& form)
{
    // The trace is split at newlines. A line starting with "Snd " is a header, and the line after
    // it is the command that was sent.
    const QStringList lines =
        form.findChild<QPlainTextEdit*>(QStringLiteral("Terminal"))->toPlainText().split('\n');
    QStringList out;
    // The bound i + 1 < size skips a header on the last line, so a header with no command after it
    // adds nothing instead of reading past the end.
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).startsWith(QLatin1String("Snd ")))
            out << lines.at(i + 1);
    return out;
}

// The label must exist. The pointer from findChild is used without a check, so a wrong object name
// stops the test instead of failing a comparison.
QString labelText(const TForm1& form, const char* name)
{
    return form.findChild<QLabel*>(QString::fromLatin1(name))->text();
}
} // namespace

// Each slot starts the main window through the fixture, either with nothing behind the port or
// against a simulator on a pseudo-terminal. It then checks the commands received, the widgets, the
// dialogs raised and the values stored under Control and Comms.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithoutStoredState();
    void startupTalksToTheInstrument_data();
    void startupTalksToTheInstrument();
    void controlSectionValues_data();
    void controlSectionValues();
    void storedBaudRateAndActiveDoNotHoldAtStart();
    void shutdownSendsLocalAndStoresEverything_data();
    void shutdownSendsLocalAndStoresEverything();
    void silentInstrumentStillGetsTheCommands();
    void portChangeOnTheSettingsPage();
    void portListSelection_data();
    void portListSelection();
    void failedWriteOfTheWindowStateIsShown();
    void pageSynchronisation_data();
    void pageSynchronisation();
};

// With nothing stored, start-up falls back to defaults and raises no dialog. Closing then writes
// every key, even though the window was never moved and the port never opened.
void TestForm1::firstStartWithoutStoredState()
{
    PanelFixture fx;
    TForm1& form = fx.start();
    QCOMPARE(form.windowTitle(), TForm1::baseTitle());
    QCOMPARE(form.pos(), QPoint(0, 0));
    // No Diagnostic_level is stored, so the Diagnostic tab and ListBox1 stay hidden.
    QCOMPARE(form.PageControl1()->currentIndex(), int(PageMain));
    QVERIFY(!form.PageControl1()->isTabVisible(PageDiagnostic));
    QVERIFY(form.findChild<QListWidget*>(QStringLiteral("ListBox1"))->isHidden());
    QCOMPARE(form.SerialPortNG1().CommPort(), QStringLiteral("COM2"));
    QCOMPARE(form.SerialPortNG1().BaudRate(), 38400);
    // The port is not open, so no command goes out: lastCommand stays empty and the error count
    // stays at 0.
    QVERIFY(!form.SerialPortNG1().Active());
    // Nothing was sent: the lamp still shows grey in front, the count 0.
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("eError"))->text(), QStringLiteral("0"));
    QVERIFY(form.channel().lastCommand.isEmpty());
    QVERIFY(fx.dialogs.boxes.isEmpty());

    fx.closeWindow();
    // form() turns null once closeWindow has run, which shows the window has been destroyed and
    // not only hidden.
    QVERIFY(!fx.form());
    QCOMPARE(fx.stored("Control", "Left"), QStringLiteral("0"));
    QCOMPARE(fx.stored("Control", "Top"), QStringLiteral("0"));
    QCOMPARE(fx.stored("Control", "ActivePage"), QStringLiteral("0"));
    QCOMPARE(fx.storedKeys("Comms").size(), 27);
    for (const char* name : kCommsNames)
        QVERIFY2(!fx.stored("Comms", name).isNull(), name);
    QCOMPARE(fx.stored("Comms", "CommPort"), QStringLiteral("COM2"));
    // Active is stored as "0" because the port never opened in this run.
    QCOMPARE(fx.stored("Comms", "Active"), QStringLiteral("0"));
}

// Each row gives a simulated model and the text that its ID reply is expected to add to the title
// after baseTitle().
void TestForm1::startupTalksToTheInstrument_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("modelText");
    QTest::newRow("QZ7732") << int(SimInstrument::Model::QZ7732) << QStringLiteral(" - QZ7732 ");
    QTest::newRow("QZ7731") << int(SimInstrument::Model::QZ7731) << QStringLiteral(" - QZ7731 ");
}

void TestForm1::startupTalksToTheInstrument()
{
    QFETCH(int, model);
    QFETCH(QString, modelText);
    SimSession s{SimInstrument::Model(model)};
    // Level 1 is preset so that the Diagnostic tab is shown; this is checked further down.
    s.fx.preset("Control", "Diagnostic_level", "1");
    QVERIFY(s.start());
    TForm1& form = *s.form;
    // "ID", "SU" and "ME" went out in this order, each after the reply before.
    QTRY_COMPARE(received(s.sim), (QStringList{"ID", "SU", "ME"}));
    QVERIFY(form.windowTitle().startsWith(TForm1::baseTitle() + modelText));
    // ModelIndex must equal the enum's integer value, so the enum order and the instrument state's
    // numbering are tied together.
    QCOMPARE(form.instrument().instrumentState().ModelIndex, model);
    // The trace shows the sends.
    const QString trace =
        form.findChild<QPlainTextEdit*>(QStringLiteral("Terminal"))->toPlainText();
    // MultilineOption lets ^ and $ match at line breaks. The header must therefore start a line,
    // with a two-digit dotted date, a time and " :", and "ID" must be the whole of the next line.
    QVERIFY(trace.contains(QRegularExpression(
        QStringLiteral("^Snd \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d :\\nID$"),
        QRegularExpression::MultilineOption)));
    QVERIFY(form.PageControl1()->isTabVisible(PageDiagnostic));
    // The reply to "ME" arrives once the event loop runs.
    QTRY_COMPARE(form.findChild<QLineEdit*>(QStringLiteral("eError"))->text(), QStringLiteral("0"));
    QVERIFY(!form.channel().awaitingReply);
    // Units are taken from the simulator's own snapshot, so the value the window holds must come
    // from the instrument's reply.
    QCOMPARE(form.instrument().instrumentState().Units, s.sim.snapshot().units());
}

// binary stores the value as a non-text entry, which makes reading it fail. errorBox expects one
// information box with "Error: Load default". Level rows show that "2" and the $-prefixed hex
// value show the Diagnostic tab, while "0" and "abc" do not.
void TestForm1::controlSectionValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("diagnosticShown");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("errorBox");
    QTest::newRow("level 2") << "Diagnostic_level"
                             << "2" << false << true << 0 << false;
    QTest::newRow("level 0") << "Diagnostic_level"
                             << "0" << false << false << 0 << false;
    QTest::newRow("level abc") << "Diagnostic_level"
                               << "abc" << false << false << 0 << false;
    QTest::newRow("level hex") << "Diagnostic_level"
                               << "$1F" << false << true << 0 << false;
    QTest::newRow("level binary") << "Diagnostic_level"
                                  << "2" << true << false << 0 << true;
    QTest::newRow("left x9") << "Left"
                             << "x9" << false << false << 0 << false;
    QTest::newRow("left 120") << "Left"
                              << "120" << false << false << 120 << false;
    // A failing first value ends the reading: the level keeps its default.
    QTest::newRow("left binary") << "Left"
                                 << "5" << true << false << 0 << true;
}

void TestForm1::controlSectionValues()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, binary);
    QFETCH(bool, diagnosticShown);
    QFETCH(int, left);
    QFETCH(bool, errorBox);
    PanelFixture fx;
    // For the Left rows, level 1 is preset. Whether the Diagnostic tab shows then tells whether
    // reading got as far as the level.
    if (name != QLatin1String("Diagnostic_level"))
        fx.preset("Control", "Diagnostic_level", "1");
    if (binary)
        fx.presetNonText("Control", name, value.toInt());
    else
        fx.preset("Control", name, value);

    TForm1& form = fx.start();
    // In level rows the data column decides. In Left rows the tab shows exactly when Left was
    // text, because a failed read leaves the level at its default.
    QCOMPARE(form.PageControl1()->isTabVisible(PageDiagnostic),
             name == QLatin1String("Diagnostic_level") ? diagnosticShown : !binary);
    // In every row the visibility of ListBox1 follows the Diagnostic tab.
    QCOMPARE(!form.findChild<QListWidget*>(QStringLiteral("ListBox1"))->isHidden(),
             form.PageControl1()->isTabVisible(PageDiagnostic));
    // "x9" and a failed read both leave the window at x 0. Only "120" moves it.
    QCOMPARE(form.x(), left);
    QCOMPARE(fx.dialogs.texts(),
             errorBox ? QStringList{QStringLiteral("Error: Load default")} : QStringList{});
    if (errorBox)
        QCOMPARE(fx.dialogs.boxes.first().kind, QStringLiteral("information"));
}

// The simulator is started before the window, so its port exists when the window opens. Start-up
// overrides the stored 9600 baud, the inactive port and page 4: it opens the port at 38400 and
// shows Main.
void TestForm1::storedBaudRateAndActiveDoNotHoldAtStart()
{
    SimSession s;
    QVERIFY(s.startSimulator());
    s.fx.preset("Comms", "BaudRate", "9600");
    s.fx.preset("Comms", "Active", "0");
    s.fx.preset("Control", "ActivePage", "4");
    TForm1& form = s.openWindow();
    QCOMPARE(form.SerialPortNG1().BaudRate(), 38400);
    QVERIFY(form.SerialPortNG1().Active());
    QCOMPARE(form.PageControl1()->currentIndex(), int(PageMain));
}

// The window is closed through both exits, the close box and the Exit button, and both must do the
// same thing.
void TestForm1::shutdownSendsLocalAndStoresEverything_data()
{
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("close box") << false;
    QTest::newRow("Exit button") << true;
}

void TestForm1::shutdownSendsLocalAndStoresEverything()
{
    QFETCH(bool, byExitButton);
    SimSession s;
    QVERIFY(s.startSimulator());
    TForm1& form = s.openWindow();
    QVERIFY(s.awaitStartup());
    PanelFixture& fx = s.fx;
    {
        // The user goes to the Log page.
        QTabWidget* tabs = form.PageControl1();
        // After this, ActivePage is stored as "4", so the value stored is the index of the Log
        // page.
        tabs->setCurrentIndex(PageLog);
    }
    form.move(40, 30);
    if (byExitButton)
        form.bExitClick();
    else
        fx.closeWindow();
    // Delivering pending DeferredDelete events carries out any deleteLater before form() is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!fx.form());
    // "LO" must be the last command the simulator received, sent during shutdown.
    QTRY_COMPARE(received(s.sim).last(), QStringLiteral("LO"));
    QCOMPARE(fx.stored("Control", "ActivePage"), QStringLiteral("4"));
    QCOMPARE(fx.stored("Control", "Left"), QStringLiteral("40"));
    QCOMPARE(fx.stored("Control", "Top"), QStringLiteral("30"));
    // If Comms again holds its 27 keys, Control holds three: Left, Top and ActivePage.
    QCOMPARE(fx.storedKeys("Comms").size() + fx.storedKeys("Control").size(), 30);
    QCOMPARE(fx.stored("Comms", "CommPort"), s.sim.portName());
    QCOMPARE(fx.stored("Comms", "Active"), QStringLiteral("1"));
}

// The simulator never replies. Every start-up command must still go out, each one only after its
// wait has timed out.
void TestForm1::silentInstrumentStillGetsTheCommands()
{
    PtySimulator::Options options;
    options.fault = PtySimulator::Fault::NoReply;
    SimSession s{options};
    QVERIFY(s.startSimulator());
    QElapsedTimer timer;
    timer.start();
    TForm1& form = s.openWindow();
    // Each of the waits before "SU" and "ME" runs its full time.
    QVERIFY(timer.elapsed() >= 5500);
    QTRY_COMPARE(received(s.sim), (QStringList{"ID", "SU", "ME"}));
    QCOMPARE(form.windowTitle(), TForm1::baseTitle());
    // None of ID, SU and ME was answered, so the count reads 3 and the title gets no model text.
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("eError"))->text(), QStringLiteral("3"));
}

void TestForm1::portChangeOnTheSettingsPage()
{
    SimSession s;
    PtySimulator& first = s.sim;
    PtySimulator::Options options;
    options.model = SimInstrument::Model::QZ7731;
    PtySimulator second(options);
    QVERIFY(s.startSimulator());
    QVERIFY(second.start());
    TForm1& form = s.openWindow();
    QTRY_VERIFY(form.windowTitle().contains(QStringLiteral("QZ7732")));
    // The test waits until nothing is left unanswered, so the port change does not overlap the
    // start-up exchange.
    QTRY_VERIFY(!form.channel().awaitingReply);

    // Pseudo-terminals are not in the system's port list: offer both.
    QComboBox* ports = form.settingsPage()->CBPort();
    ports->addItems({second.portName(), first.portName()});
    // Showing the Settings page refreshes the port list, which selects the port in use, the first
    // simulator.
    form.PageControl1()->setCurrentIndex(PageSettings); // as the user's click
    QCOMPARE(ports->currentText(), first.portName());

    const int index = ports->findText(second.portName());
    ports->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // window's port change as a user's pick would.
    emit ports->activated(index);
    // The new port gets "ID" and then "SU", and its model, QZ7731, reaches both the title and
    // ModelIndex.
    QTRY_COMPARE(received(second), (QStringList{"ID", "SU"}));
    QCOMPARE(form.SerialPortNG1().CommPort(), second.portName());
    QVERIFY(form.SerialPortNG1().Active());
    QTRY_VERIFY(form.windowTitle().contains(QStringLiteral("QZ7731")));
    // The "SU" reply refreshed the list again, now selecting the new port.
    QTRY_COMPARE(ports->currentText(), second.portName());
    QTRY_COMPARE(form.instrument().instrumentState().ModelIndex, 1);
}

void TestForm1::portListSelection_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("inUse"); // stored; null: a first start
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("items");
    // The stored port is shown even when the system does not list it (a
    // pseudo-terminal, an adapter unplugged).
    QTest::newRow("not listed: shown") << QStringList{"COM3", "COM1"} << "COM2"
                                       << "COM2" << QStringList{"COM1", "COM2", "COM3"};
    QTest::newRow("a device path")
        << QStringList{"/dev/ttyS0"} << "/dev/serial/by-id/usb-x"
        << "/dev/serial/by-id/usb-x" << QStringList{"/dev/serial/by-id/usb-x", "/dev/ttyS0"};
    QTest::newRow("letter case ignored") << QStringList{"COM1", "COM3"} << "com3"
                                         << "COM3" << QStringList{"COM1", "COM3"};
    QTest::newRow("COM10 sorts before COM2")
        << QStringList{"COM2", "COM10", "com1"} << "COM9"
        << "COM9" << QStringList{"com1", "COM10", "COM2", "COM9"};
    // No port chosen yet: the default port is not offered as if it were.
    QTest::newRow("first start") << QStringList{"COM3", "COM1"} << QString() << ""
                                 << QStringList{"COM1", "COM3"};
}

// The refresh must pick the stored port without emitting activated, which would otherwise start a
// port change.
void TestForm1::portListSelection()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, inUse);
    QFETCH(QString, selected);
    QFETCH(QStringList, items);
    PanelFixture fx;
    if (!inUse.isNull())
        fx.preset("Comms", "CommPort", inUse);
    TForm1& form = fx.start();
    // The system lists these ports, and adds nothing that is listed already.
    form.settingsPage()->setPortLister([listed](QStringList& items) {
        for (const QString& port : listed)
            if (!items.contains(port, Qt::CaseInsensitive))
                items << port;
    });
    QComboBox* ports = form.settingsPage()->CBPort();
    // An item from an earlier visit is already in the list, so the refresh must not show it twice.
    ports->addItem(listed.first()); // already shown from an earlier visit
    QSignalSpy picked(ports, &QComboBox::activated);
    form.settingsPage()->refreshPortList();
    // For example, in the row "letter case ignored" the stored "com3" matches the listed "COM3",
    // and "COM3" is the entry shown. In "COM10 sorts before COM2" the order is plain text order
    // ignoring case: com1, COM10, COM2, COM9.
    QCOMPARE(ports->currentText(), selected);
    QCOMPARE(picked.count(), 0);
    // Sorted without regard to letter case.
    QStringList shown;
    for (int i = 0; i < ports->count(); ++i)
        shown << ports->itemText(i);
    QCOMPARE(shown, items);
}

void TestForm1::failedWriteOfTheWindowStateIsShown()
{
    PanelFixture fx;
    QTemporaryDir dir;
    // The settings file's folder is taken by a plain file: nothing can be written.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Registry::setFileOverride(dir.filePath(QStringLiteral("blocked/settings.ini")));
    fx.start();
    // Start-up raises no box in this case. The failure shows only when the window state is written
    // at close.
    QVERIFY(fx.dialogs.boxes.isEmpty());
    fx.closeWindow();
    QVERIFY(!fx.form()); // the program still ends
    // Closing raises exactly one box, of kind "message", with some text in it, and the window
    // still goes away.
    QCOMPARE(fx.dialogs.boxes.size(), 1);
    QCOMPARE(fx.dialogs.boxes.first().kind, QStringLiteral("message"));
    QVERIFY(!fx.dialogs.boxes.first().text.isEmpty());
}

// These rows show which pages send entry requests when synchronised: Memory sends LM, Probe sends
// LP and then S@, and Settings refreshes the port list once.
void TestForm1::pageSynchronisation_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("portListRefreshes");
    QTest::newRow("Main") << int(PageMain) << QStringList() << 0;
    QTest::newRow("Tables") << int(PageTables) << QStringList() << 0;
    QTest::newRow("About") << int(PageAbout) << QStringList() << 0;
    QTest::newRow("Memory") << int(PageMemory) << QStringList({"LM"}) << 0;
    QTest::newRow("Probe") << int(PageProbe) << QStringList({"LP", "S@"}) << 0;
    QTest::newRow("Settings") << int(PageSettings) << QStringList() << 1;
}

// An "SU" reply redraws every page and sends the entry requests of the page
// shown; the user's change of tab runs the same synchronisation.
void TestForm1::pageSynchronisation()
{
    QFETCH(int, page);
    QFETCH(QStringList, sent);
    QFETCH(int, portListRefreshes);
    // The clock is pinned, so the time stamps in the trace headers do not depend on when the test
    // runs.
    PinnedClock clock(QDateTime(QDate(2013, 12, 9), QTime(14, 5, 33)));
    ScopedClock scopedClock(&clock);
    PanelFixture fx;
    fx.preset("Control", "Diagnostic_level", "1");
    // A silent instrument: the entry requests go out (a closed port sends
    // nothing), after the start-up's three.
    Pty pty;
    // Nothing answers on the pseudo-terminal. The port still opens, so every request is sent and
    // shows in the trace.
    fx.preset("Comms", "CommPort", pty.path());
    TForm1& form = fx.start();
    QVERIFY(form.SerialPortNG1().Active());
    // mid(3) drops the start-up's ID, SU and ME, leaving only the requests that the
    // synchronisation sends.
    const auto entryRequests = [&form] { return sentCommands(form).mid(3); };
    int refreshes = 0;
    form.settingsPage()->setPortLister([&refreshes](QStringList&) { ++refreshes; });
    {
        // With the tab widget's signals blocked, changing the page runs no synchronisation. Only
        // the "SU" reply below counts.
        const QSignalBlocker quiet(form.PageControl1());
        form.PageControl1()->setCurrentIndex(page);
    }

    // The reply is handed straight to the channel as if it had arrived for "SU". It must redraw
    // the input and sensor on every page.
    deliverReply(form.channel(), "SU", "0 0 2 1 1025 0 1 3 0 2 0\r");
    QCOMPARE(form.findChild<QComboBox*>(QStringLiteral("cbInput"))->currentText(),
             QStringLiteral("B"));
    for (const char* name : {"lTablesInput", "lCoefficientsInput", "lLogInput"})
        QCOMPARE(labelText(form, name), QStringLiteral("B"));
    for (const char* name : {"lTablesSensor", "lLogSensor"})
        QCOMPARE(labelText(form, name), QStringLiteral("J"));
    QCOMPARE(labelText(form, "lLogUnits"), QStringLiteral("Kelvin"));
    QCOMPARE(entryRequests(), sent);
    QCOMPARE(refreshes, portListRefreshes);

    form.PageControl1()->setCurrentIndex(PageMain);
    form.PageControl1()->setCurrentIndex(page); // as the user's click
    // Changing to Main sends nothing, as its row shows. Coming back to the page runs the same
    // synchronisation again, so the requests and refreshes double.
    QCOMPARE(entryRequests(), sent + sent);
    QCOMPARE(refreshes, 2 * portListRefreshes);
}

// QTEST_MAIN creates the application object that the window's widgets need.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
