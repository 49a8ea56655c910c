// The real window as a keyboard and screen-reader user meets it: every
// control that takes input has an accessible name on every page, Tab goes
// through each page in reading order and reaches every action, and the page
// control follows the window's width.
#include "Form1.h"
#include "PanelFixture.h"
#include "TestDoubles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// A control the user types into, picks from or clicks (parts of another
// control, such as a selector's edit field, are not counted on their own).
bool takesInput(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<const QComboBox*>(parent) &&
               !qobject_cast<const QAbstractSpinBox*>(parent);
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractButton*>(w);
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The input controls of a page that the user can reach now.
QList<QWidget*> inputControls(QWidget* page)
{
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (takesInput(w) && w->isVisible() && w->isEnabled())
            out << w;
    return out;
}

// Where Tab goes from the tab bar until it comes back, as the focus chain
// holds it (hidden and disabled controls are passed over, as Tab does).
QList<QWidget*> tabWalk(TForm1& form)
{
    QWidget* start = form.PageControl1()->tabBar();
    QList<QWidget*> out;
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        if (out.size() > 1000)
            break;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->window() == &form && !w->focusProxy())
            out << w;
    }
    return out;
}

struct Window {
    PinnedClock clock{QDateTime(QDate(2013, 12, 9), QTime(14, 5, 33))};
    ScopedClock scopedClock{&clock};
    PanelFixture fx;
    TForm1* form = nullptr;

    Window()
    {
        fx.preset("Control", "Diagnostic_level", "1");
        fx.preset("Comms", "CommPort", "no-such-port");
        form = &fx.start();
        form->show();
    }
    // The user picks a page (sends its entry requests to the closed port).
    QWidget* showPage(int index)
    {
        form->PageControl1()->setCurrentIndex(index);
        return form->PageControl1()->widget(index);
    }
};

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void everyInputControlHasAnAccessibleName();
    void namesOfTheLabelsBeside_data();
    void namesOfTheLabelsBeside();
    void tabFollowsTheLayoutAndReachesEveryAction();
    void mainPageTabOrder();
    void ctrlTabChangesThePage_data();
    void ctrlTabChangesThePage();
    void oneShortcutPerKey();
    void emptiedAutoPeriodIsReportedOnce();
    void windowGrowsAndScrolls();
};

void TestWindow::everyInputControlHasAnAccessibleName()
{
    Window win;
    QTabWidget* tabs = win.form->PageControl1();
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = win.showPage(i);
        const QList<QWidget*> controls = inputControls(page);
        QVERIFY2(!controls.isEmpty(), qPrintable(tabs->tabText(i)));
        for (QWidget* w : controls)
            QVERIFY2(!accessibleName(w).trimmed().isEmpty(),
                     qPrintable(tabs->tabText(i) + ": " + w->objectName()));
    }
    for (const char* name : {"eError", "ListBox1", "bExit"})
        QVERIFY2(!accessibleName(win.form->findChild<QWidget*>(name)).isEmpty(), name);
}

void TestWindow::namesOfTheLabelsBeside_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("A") << "eCoeff_A"
                       << "A";
    QTest::newRow("B") << "eCoeff_B"
                       << "B";
    QTest::newRow("C") << "eCoeff_C"
                       << "C";
    QTest::newRow("Rt0") << "eCoeff_R"
                         << "Rt0";
    QTest::newRow("serial") << "ePSerial"
                            << "Serial No.";
    QTest::newRow("correction grid") << "SGTable"
                                     << "Correction table";
    QTest::newRow("probe grid") << "SGPTable"
                                << "Probe table";
    QTest::newRow("memory") << "mMemory"
                            << "Memory text";
    QTest::newRow("port") << "CBPort"
                          << "Port";
    QTest::newRow("interval") << "seInterval"
                              << "Interval in S";
    QTest::newRow("slot 3") << "rbM3"
                            << "Memory slot 3";
}

void TestWindow::namesOfTheLabelsBeside()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    Window win;
    QWidget* w = win.form->findChild<QWidget*>(control);
    QVERIFY(w);
    QCOMPARE(accessibleName(w), name);
}

void TestWindow::tabFollowsTheLayoutAndReachesEveryAction()
{
    Window win;
    QTabWidget* tabs = win.form->PageControl1();
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = win.showPage(i);
        const QString where = tabs->tabText(i);
        const QList<QWidget*> walk = tabWalk(*win.form);
        // Every control of the page, once; then the window's own controls.
        for (QWidget* w : inputControls(page))
            QVERIFY2(walk.count(w) == 1, qPrintable(where + ": " + w->objectName()));
        QList<QWidget*> onPage;
        for (QWidget* w : walk)
            if (page->isAncestorOf(w))
                onPage << w;
        QCOMPARE(walk.mid(onPage.size()),
                 (QList<QWidget*>{win.form->findChild<QWidget*>("ListBox1"),
                                  win.form->findChild<QWidget*>("eError"),
                                  win.form->findChild<QWidget*>("bExit")}));
        // Within a box: down the rows, and left to right within a row.
        for (int k = 1; k < onPage.size(); ++k) {
            const QWidget* a = onPage.at(k - 1);
            const QWidget* b = onPage.at(k);
            if (a->parentWidget() != b->parentWidget())
                continue;
            const QString pair = where + ": " + a->objectName() + " -> " + b->objectName();
            QVERIFY2(b->y() >= a->y() - 10, qPrintable(pair));
            if (qAbs(b->y() - a->y()) <= 10)
                QVERIFY2(b->x() > a->x(), qPrintable(pair));
        }
    }
}

void TestWindow::mainPageTabOrder()
{
    Window win;
    win.showPage(PageMain);
    QStringList names;
    for (QWidget* w : tabWalk(*win.form))
        names << w->objectName();
    // Channel B and the CJC selectors are disabled until the instrument reports.
    QCOMPARE(names, QStringList({"cbSensorA", "cbInput", "cbUnits", "cbCoeffA", "cbCorrA",
                                 "cbResolution", "bMeasure", "eAuto", "cbAuto", "bRefresh",
                                 "bLocal", "ListBox1", "eError", "bExit"}));
}

void TestWindow::ctrlTabChangesThePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focused");
    QTest::newRow("selector") << int(PageMain) << "cbInput";
    QTest::newRow("grid") << int(PageTables) << "SGTable";
    QTest::newRow("memory text") << int(PageMemory) << "mMemory";
    QTest::newRow("coefficient") << int(PageCoefficients) << "eCoeff_A";
}

// From any control, Ctrl+Tab shows the next page and Ctrl+Shift+Tab the one before.
void TestWindow::ctrlTabChangesThePage()
{
    QFETCH(int, page);
    QFETCH(QString, focused);
    Window win;
    win.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(win.form));
    win.showPage(page);
    QWidget* w = win.form->findChild<QWidget*>(focused);
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(win.form->PageControl1()->currentIndex(), page + 1);
    // Ctrl+Shift+Tab comes as Backtab or as Tab with Shift, by platform.
    QTest::keyClick(win.form, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(win.form->PageControl1()->currentIndex(), page);
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(win.form, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(win.form->PageControl1()->currentIndex(), page);
}

// A press that matches two shortcuts is ambiguous to Qt, which then runs
// neither; X11 reports Ctrl+Shift+Tab as that and as Ctrl+Backtab at once. So
// no two of the window's shortcuts may stand for one press (Backtab being
// Shift+Tab).
void TestWindow::oneShortcutPerKey()
{
    Window win;
    QStringList presses;
    for (const QShortcut* shortcut : win.form->findChildren<QShortcut*>()) {
        for (const QKeySequence& keys : shortcut->keys()) {
            QKeyCombination press = keys[0];
            if (press.key() == Qt::Key_Backtab)
                press = QKeyCombination(press.keyboardModifiers() | Qt::ShiftModifier, Qt::Key_Tab);
            presses << QKeySequence(press).toString();
        }
    }
    presses.sort();
    QStringList once = presses;
    once.removeDuplicates();
    QCOMPARE(presses, once);
    QVERIFY(presses.contains("Ctrl+Tab") && presses.contains("Ctrl+Shift+Tab"));
}

namespace {
// Records the error boxes and, at the moment each opens, any page whose being
// shown does not match the selected tab.
struct PageCheckingDialogs : RecordingDialogs {
    QTabWidget* tabs = nullptr;
    QStringList mismatches;
    void error(const QString& text) override
    {
        RecordingDialogs::error(text);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isVisible() != (i == tabs->currentIndex()))
                mismatches << QStringLiteral("%1 %2 with tab %3 selected")
                                  .arg(tabs->tabText(i),
                                       tabs->widget(i)->isVisible() ? "shown" : "hidden",
                                       tabs->tabText(tabs->currentIndex()));
        }
    }
};
} // namespace

// The auto-measure period emptied, then the page changed from the field and
// back, twice: one message, after the change of page, which is made whole;
// the Main page gives the field the focus back, and leaving it again unchanged
// says nothing more. A new text is checked again.
void TestWindow::emptiedAutoPeriodIsReportedOnce()
{
    Window win;
    QTabWidget* tabs = win.form->PageControl1();
    PageCheckingDialogs dialogs;
    dialogs.tabs = tabs;
    setAppDialogs(&dialogs);
    const auto restore = qScopeGuard([&win] { setAppDialogs(&win.fx.dialogs); });
    win.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(win.form));
    auto* eAuto = win.form->findChild<QLineEdit*>("eAuto");
    eAuto->setFocus(Qt::MouseFocusReason);
    eAuto->clear();
    const QString refused = "'' is not a valid integer value";
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(eAuto->hasFocus());
        QTest::keyClick(eAuto, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), int(PageTables));
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.mismatches, QStringList());
        QCOMPARE(dialogs.boxes.size(), 1);
        QTest::keyClick(win.form, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), int(PageMain));
    }
    QCOMPARE(dialogs.texts(), QStringList{refused});
    QVERIFY(tabs->widget(PageMain)->isVisible() && !tabs->widget(PageTables)->isVisible());

    QTest::keyClicks(eAuto, "x");
    QTest::keyClick(eAuto, Qt::Key_Tab);
    QTRY_COMPARE(dialogs.texts(), QStringList({refused, "'x' is not a valid integer value"}));
}

// At the design size everything stands where it was designed. A larger
// window gives the room to the pages and their grid, memo or trace, and moves
// the status panel, Exit and the status line down; a smaller one scrolls.
void TestWindow::windowGrowsAndScrolls()
{
    Window win;
    QWidget* exit = win.form->findChild<QWidget*>("bExit");
    QWidget* panel = win.form->findChild<QWidget*>("Panel1");
    QWidget* list = win.form->findChild<QWidget*>("ListBox1");
    QWidget* memo = win.form->findChild<QWidget*>("mMemory");
    const QRect exitPlace = exit->geometry();
    const QRect panelPlace = panel->geometry();
    const QRect listPlace = list->geometry();
    const QRect memoPlace = memo->geometry();
    QCOMPARE(win.form->PageControl1()->geometry(), QRect(0, 0, 585, 409));

    win.form->resize(800, 600);
    QTRY_COMPARE(win.form->PageControl1()->geometry(), QRect(0, 0, 800, 409 + 130));
    QCOMPARE(exit->geometry(), exitPlace.translated(0, 130));
    QCOMPARE(panel->geometry(), panelPlace.translated(0, 130));
    QCOMPARE(list->geometry(), listPlace.translated(215, 0).adjusted(0, 0, 0, 130));
    QCOMPARE(memo->geometry(), memoPlace.adjusted(0, 0, 215, 130));

    win.form->resize(500, 400);
    QTRY_COMPARE(win.form->PageControl1()->geometry(), QRect(0, 0, 585, 409));
    QCOMPARE(exit->geometry(), exitPlace);
    QCOMPARE(memo->geometry(), memoPlace);
    auto* scroll = win.form->findChild<QScrollArea*>("windowScroll");
    QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
