// The four calibration pages as built from their forms: control names,
// captions and hints, the two grids' header rows, and the memory slot controls
// that the Memory page builds in code; the box that says where a Save went.
#include "CoefficientsPage.h"
#include "LivePageDoubles.h"
#include "MemoryPage.h"
#include "ProbePage.h"
#include "TablesPage.h"
#include "TestDoubles.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Holds one FakeHost shared by all four pages. Members are built in declaration order, so the host
// exists before any page that is given it. Each test builds its own Pages, so no state is carried
// from one data row to the next.
struct Pages {
    FakeHost host;
    TablesPage tables{host};
    CoefficientsPage coefficients{host};
    ProbePage probe{host};
    MemoryPage memory{host};

    // Finds a page by its object name, such as "TSTables". It returns nullptr when no page
    // matches; controls() reports that with QVERIFY2, but savedToIsOneBox() uses the result
    // directly.
    QWidget* byName(const QString& name)
    {
        // Without the static_casts, the four page types would leave the braced list with no single
        // element type to deduce.
        for (QWidget* page : {static_cast<QWidget*>(&tables), static_cast<QWidget*>(&coefficients),
                              static_cast<QWidget*>(&probe), static_cast<QWidget*>(&memory)}) {
            if (page->objectName() == name)
                return page;
        }
        return nullptr;
    }
};

} // namespace

class TstCalibrationPages : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void grids_data();
    void grids();
    void memorySlotLayout();
    void memorySlotsBuiltOnce();
    void savedToIsOneBox_data();
    void savedToIsOneBox();
};

// Each row gets the tag "page.name", for example "TSTables.SGTable", so a failing control is named
// in the test output.
void TstCalibrationPages::controls_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    struct Row {
        const char* page;
        const char* name;
        const char* className;
        const char* text;
        const char* toolTip;
    };
    // A null text pointer means the caption is not checked, because a group box, text edit or grid
    // has no caption here. "" means the caption must be empty. The toolTip column is always
    // checked, and "" there means no hint.
    const Row rows[] = {
        {"TSTables", "lTablesInput", "QLabel", "A", "Current input channel"},
        {"TSTables", "lTablesSensor", "QLabel", "PRT", "Current sensor type"},
        {"TSTables", "SGTable", "QTableWidget", nullptr, ""},
        {"TSTables", "bTables_Send", "QPushButton", "Send",
         "Click to send Correction table to the instrument"},
        {"TSTables", "bTables_Read", "QPushButton", "Read",
         "Click to read Correction table from the instrument"},
        {"TSTables", "bTables_Clear", "QPushButton", "Clear",
         "Click to clear the table on the window"},
        {"TSTables", "bTables_Load", "QPushButton", "Load", "Load Correction table from file"},
        {"TSTables", "bTables_Save", "QPushButton", "Save", "Save Correction table to file"},
        {"TSTables", "bTables_Print", "QPushButton", "Print", "Print correction table"},
        {"TSTables", "lCorFN", "QLabel", "", ""},
        {"TSTables", "lCorFilename", "QLabel", "", ""},

        {"TSCoefficients", "lCoefficientsInput", "QLabel", "A", "Current input channel"},
        {"TSCoefficients", "lA", "QLabel", "A", ""},
        {"TSCoefficients", "eCoeff_A", "QLineEdit", "0.0", ""},
        {"TSCoefficients", "lB", "QLabel", "B", ""},
        {"TSCoefficients", "eCoeff_B", "QLineEdit", "0.0", ""},
        {"TSCoefficients", "lC", "QLabel", "C", ""},
        {"TSCoefficients", "eCoeff_C", "QLineEdit", "0.0", ""},
        {"TSCoefficients", "lR", "QLabel", "Rt0", ""},
        {"TSCoefficients", "eCoeff_R", "QLineEdit", "0.0", ""},
        {"TSCoefficients", "bCoefficients_Send", "QPushButton", "Send",
         "Send coefficients to instrument"},
        {"TSCoefficients", "bCoeff_Read", "QPushButton", "Read",
         "Read coefficients from instrument"},
        {"TSCoefficients", "bCoeff_Load", "QPushButton", "Load", "Load coefficients from file"},
        {"TSCoefficients", "bCoeff_Save", "QPushButton", "Save", "Save coefficients to file"},
        {"TSCoefficients", "bCoeff_Print", "QPushButton", "Print", "Print coefficients"},
        {"TSCoefficients", "lCoefFN", "QLabel", "", ""},
        {"TSCoefficients", "lCoefFilename", "QLabel", "", ""},

        {"TSProbe", "GroupBox19", "QGroupBox", nullptr, ""},
        {"TSProbe", "Label2", "QLabel", "A", "Current input channel"},
        {"TSProbe", "GroupBox31", "QGroupBox", nullptr, ""},
        {"TSProbe", "Label10", "QLabel", "Serial No.", ""},
        {"TSProbe", "ePSerial", "QLineEdit", "No Probe", "No Smart Probe or Serial Number"},
        {"TSProbe", "SGPTable", "QTableWidget", nullptr, ""},
        {"TSProbe", "Button2", "QPushButton", "Initialise",
         "Click to initialise (empty) correction table in the instrument"},
        {"TSProbe", "bProbe_send", "QPushButton", "Send", "Send data to probe"},
        {"TSProbe", "bProbe_Read", "QPushButton", "Read", "Read data from probe"},
        {"TSProbe", "Button1", "QPushButton", "Clear", "Click to clear the table on the window"},
        {"TSProbe", "bProbeLoad", "QPushButton", "Load", "Load data from file"},
        {"TSProbe", "lProbeSave", "QPushButton", "Save", "Save data to file"},
        {"TSProbe", "lProbePrint", "QPushButton", "Print", "Print data"},
        {"TSProbe", "lProbeFN", "QLabel", "", ""},
        {"TSProbe", "lProbeFilename", "QLabel", "", ""},

        {"TSMemory", "gbMemory", "QGroupBox", nullptr, ""},
        {"TSMemory", "mMemory", "QPlainTextEdit", nullptr, ""},
        {"TSMemory", "bMemory_Read", "QPushButton", "Read",
         "Click to Read Log Memory from Instrument"},
        {"TSMemory", "bMemory_Save", "QPushButton", "Save", "Click to Save Log Memory to file"},
        {"TSMemory", "bMemory_Print", "QPushButton", "Print", "Click to print Log Memory"},
        {"TSMemory", "lMemFilename", "QLabel", "", ""},
    };
    // A null text pointer becomes a null QString, which controls() reads through isNull() as "no
    // caption to check".
    for (const Row& row : rows) {
        QTest::addRow("%s.%s", row.page, row.name)
            << row.page << row.name << row.className
            << (row.text ? QString::fromUtf8(row.text) : QString()) << row.toolTip;
    }
}

// Every control is on its page under its name, with its caption and hint; a
// null text means the control has no caption to check.
void TstCalibrationPages::controls()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    // Builds all four pages again for each row, so one row's lookups cannot change what another
    // row sees.
    Pages pages;
    QWidget* pageWidget = pages.byName(page);
    QVERIFY2(pageWidget, qPrintable("no page named " + page));
    auto* control = pageWidget->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable("no control named " + name));
    // inherits() takes the class name as a C string and also accepts subclasses, so a control of a
    // class derived from QLabel passes a "QLabel" row.
    QVERIFY(control->inherits(className.toLatin1().constData()));
    // Reading the "text" property generically lets one check cover labels, buttons and line edits
    // alike. Rows whose controls lack that property carry a null text, so they skip this.
    if (!text.isNull())
        QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->toolTip(), toolTip);
}

void TstCalibrationPages::grids_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("header0");
    QTest::addColumn<QString>("header1");

    // Each row tag equals the grid's object name, because grids() compares the grid's objectName()
    // with QTest::currentDataTag().
    QTest::newRow("SGTable") << "TSTables"
                             << "Values"
                             << "Deg.C";
    QTest::newRow("SGPTable") << "TSProbe"
                              << "Ohms"
                              << "Deg.C";
}

// Header row 0 above ten editable data rows, all on screen without scrolling.
void TstCalibrationPages::grids()
{
    QFETCH(QString, page);
    QFETCH(QString, header0);
    QFETCH(QString, header1);

    Pages pages;
    // Any page other than "TSTables" selects the probe grid.
    QTableWidget* grid = page == "TSTables" ? pages.tables.SGTable() : pages.probe.SGPTable();
    QCOMPARE(grid->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(grid->columnCount(), 2);
    // 11 rows: header row 0 plus data rows 1 to 10.
    QCOMPARE(grid->rowCount(), 11);
    QCOMPARE(grid->columnWidth(0), 109);
    QCOMPARE(grid->columnWidth(1), 102);
    // pixelSize() returns -1 for a font sized in points, so this also checks that the font was set
    // in pixels.
    QCOMPARE(grid->font().pixelSize(), 16);

    // Headers are written by putHeaders(), so row 0 is read only after that call. The loop below
    // needs an item in every cell, because item() returns nullptr for an empty cell.
    if (page == "TSTables")
        pages.tables.putHeaders();
    else
        pages.probe.putHeaders();
    QCOMPARE(grid->item(0, 0)->text(), header0);
    QCOMPARE(grid->item(0, 1)->text(), header1);
    // 2 columns × 10 data rows: 20 cells must be editable and empty, and the 2 header cells must
    // not be editable.
    for (int column = 0; column < 2; ++column) {
        QVERIFY(!(grid->item(0, column)->flags() & Qt::ItemIsEditable));
        for (int row = 1; row <= 10; ++row) {
            QVERIFY(grid->item(row, column)->flags() & Qt::ItemIsEditable);
            QVERIFY(grid->item(row, column)->text().isEmpty());
        }
    }

    QWidget* pageWidget = pages.byName(page);
    // visualItemRect and the viewport's size reflect the real layout only once the page is shown
    // and exposed.
    pageWidget->show();
    QVERIFY(QTest::qWaitForWindowExposed(pageWidget));
    // Cell (10, 1) is the bottom-right data cell. If the viewport contains it, no scrolling in
    // either direction is needed to reach any data cell.
    const QRect lastCell = grid->visualItemRect(grid->item(10, 1));
    QVERIFY2(grid->viewport()->rect().contains(lastCell), "the last data row is not fully visible");
}

void TstCalibrationPages::memorySlotLayout()
{
    FakeHost host;
    MemoryPage page(host);
    auto* box = page.findChild<QGroupBox*>("gbMemory");
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Onboard Memory Slot"));
    QCOMPARE(box->height(), 73);
    // Before buildMemorySlots() the box holds no radio buttons, and selectedSlot() gives 0 for
    // "none".
    QVERIFY(box->findChildren<QRadioButton*>().isEmpty());
    QCOMPARE(page.selectedSlot(), 0);

    page.buildMemorySlots();
    // Slots are numbered 1 to 15, not 0 to 14.
    for (int s = 1; s <= 15; ++s) {
        auto* button = box->findChild<QRadioButton*>(QStringLiteral("rbM%1").arg(s));
        QVERIFY2(button, qPrintable(QStringLiteral("rbM%1 missing").arg(s)));
        QCOMPARE(page.slotButton(s), button);
        QCOMPARE(button->parentWidget(), box);
        QCOMPARE(button->text(), QString::number(s));
        // Buttons sit 36 px apart. For slot 1, x = 36 - 20 = 16; for slot 15, x = 540 - 20 = 520.
        // Each count label starts 4 px to the right of its button: 20 for slot 1 and 524 for slot
        // 15.
        QCOMPARE(button->geometry(), QRect(36 * s - 20, 24, 30, 17));
        QCOMPARE(button->isChecked(), s == 1);

        QLabel* count = page.slotCountLabel(s);
        QVERIFY(count);
        QCOMPARE(count->parentWidget(), box);
        QCOMPARE(count->geometry(), QRect(36 * s - 16, 48, 48, 13));
        QCOMPARE(count->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(page.slotCount(s), QString("1024"));
    }
    // Numbers outside 1 to 15 give a null button and an empty count, not a crash.
    QVERIFY(!page.slotButton(0));
    QVERIFY(!page.slotButton(16));
    QVERIFY(page.slotCount(16).isEmpty());
    // Building the slots checks slot 1, so the selection moves from 0 to 1.
    QCOMPARE(page.selectedSlot(), 1);

    // One slot at a time.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A real mouse click needs the page to be exposed. Radio buttons sharing a parent are
    // auto-exclusive, so checking slot 3 unchecks slot 1.
    QTest::mouseClick(page.slotButton(3), Qt::LeftButton);
    QCOMPARE(page.selectedSlot(), 3);
    QVERIFY(!page.slotButton(1)->isChecked());
}

// A second buildMemorySlots() call must not add controls, replace the existing labels, or reset
// the selection to slot 1.
void TstCalibrationPages::memorySlotsBuiltOnce()
{
    FakeHost host;
    MemoryPage page(host);
    page.buildMemorySlots();
    page.slotButton(5)->setChecked(true);
    QLabel* firstCount = page.slotCountLabel(1);

    page.buildMemorySlots();
    auto* box = page.findChild<QGroupBox*>("gbMemory");
    // findChildren() searches recursively, so 15 means the second build left exactly one set of
    // buttons anywhere in the box.
    QCOMPARE(box->findChildren<QRadioButton*>().size(), 15);
    // The count labels are expected to be the only labels in the box, so 15 labels means no
    // duplicates.
    QCOMPARE(box->findChildren<QLabel*>().size(), 15);
    QCOMPARE(page.slotCountLabel(1), firstCount);
    QCOMPARE(page.selectedSlot(), 5);
}

// The digits in each file name are the time pinned in savedToIsOneBox(), written year first down
// to seconds. The Tables and Probe pages both use the "Cor" prefix.
void TstCalibrationPages::savedToIsOneBox_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::newRow("Tables") << "TSTables"
                            << "bTables_Save"
                            << "Cor 20131106142305.txt";
    QTest::newRow("Coefficients") << "TSCoefficients"
                                  << "bCoeff_Save"
                                  << "Coef 20131106142305.txt";
    QTest::newRow("Probe") << "TSProbe"
                           << "lProbeSave"
                           << "Cor 20131106142305.txt";
}

// Every page that saves says where in the same box (with the same icon).
void TstCalibrationPages::savedToIsOneBox()
{
    QFETCH(QString, page);
    QFETCH(QString, button);
    QFETCH(QString, file);
    // The folder, clock and dialog objects are declared before Pages. So they are in place while
    // the pages are built and are destroyed only after the pages.
    InFolder folder;
    PinnedClock clock(QDateTime(QDate(2013, 11, 6), QTime(14, 23, 5)));
    ScopedClock scopedClock(&clock);
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs(&dialogs);
    Pages pages;
    // The checks that follow run without spinning the event loop, so the box must be recorded
    // before click() returns.
    pages.byName(page)->findChild<QAbstractButton*>(button)->click();
    // Exactly one box: a save that also raised a second box, of any kind, fails here.
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes.first().kind, QStringLiteral("report"));
    QCOMPARE(dialogs.boxes.first().text, "Saved to " + file);
}

// QTEST_MAIN creates the application object that widgets need. The .moc include is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstCalibrationPages)
#include "tst_calibration_pages.moc"
