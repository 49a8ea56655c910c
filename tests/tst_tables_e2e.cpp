// The Tables and Probe pages in the real main window, talking to the
// simulated instrument on a pseudo-terminal: reading the correction and probe
// tables, sending rows and the probe's serial number, and clearing the probe.
#include "CommandChannel.h"
#include "Form1.h"
#include "GridRows.h"
#include "ProbePage.h"
#include "SimSession.h"
#include "TablesPage.h"
#include "TextUtils.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

// The instrument's table as the listing decoding shows it.
QStringList shown(const QVector<QPair<double, double>>& table)
{
    QStringList rows;
    for (const auto& row : table)
        rows << FormatFixed(row.first, 3) + '|' + FormatFixed(row.second, 3);
    return rows;
}

// The window started against a simulator, with the two pages' controls.
struct Session : SimSession {
    using SimSession::SimSession;
    QTableWidget* table() const { return form->tablesPage()->SGTable(); }
    QTableWidget* probeTable() const { return form->probePage()->SGPTable(); }
    QLineEdit* serial() const { return form->findChild<QLineEdit*>("ePSerial"); }
};

const QStringList kFiveRows{"a1|b1", "a2|b2", "a3|b3", "a4|b4", "a5|b5"};

} // namespace

class TestTablesE2E : public QObject {
    Q_OBJECT

private slots:
    void readBothTables_data();
    void readBothTables();
    void sendCorrectionTable();
    void sendProbeTableAndSerial();
    void probeSerialWithEmptyTable();
    void initialiseProbe();
};

void TestTablesE2E::readBothTables_data()
{
    addModelRows();
}

// Read fills the Tables grid from the instrument; entering the Probe page
// fills its grid and serial number. Rows below the instrument's keep theirs.
void TestTablesE2E::readBothTables()
{
    QFETCH(int, model);
    Session s{SimInstrument::Model(model)};
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    const SimInstrument instrument = s.sim.snapshot();

    putRows(s.table(), kFiveRows);
    s.click("bTables_Read");
    QTRY_COMPARE(received(s.sim).last(), QString("LI"));
    QTRY_VERIFY(s.idle());
    QCOMPARE(rowsOf(s.table()), shown(instrument.correctionTable()) + kFiveRows.mid(3));
    QCOMPARE(s.form->channel().replyFields.last(), QString("Done"));

    putRows(s.probeTable(), kFiveRows);
    s.form->PageControl1()->setCurrentIndex(PageProbe);
    QTRY_COMPARE(received(s.sim).mid(4), QStringList({"LP", "S@"}));
    QTRY_VERIFY(s.idle());
    QCOMPARE(rowsOf(s.probeTable()), shown(instrument.probeTable()) + kFiveRows.mid(3));
    QCOMPARE(s.serial()->text(), QString::number(instrument.probeSerial()));
    QVERIFY(s.fx.dialogs.boxes.isEmpty());
    QVERIFY(s.form->channel().decodeFailures.isEmpty());
}

// Rows 1 to 3 go out as "E1" lines of a three-row table; row 5 after the gap
// does not. Read back, the instrument holds them.
void TestTablesE2E::sendCorrectionTable()
{
    Session s{SimInstrument::Model::QZ7732};
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());

    putRows(s.table(), {"0|0.015", "  50|-0.01", "100.5|0.02", "|", "7|7"});
    s.click("bTables_Send");
    QTRY_VERIFY(s.idle());
    QCOMPARE(received(s.sim).mid(3),
             QStringList({"E1 3 0     0.000     0.015", "E1 3 1    50.000    -0.010",
                          "E1 3 2   100.500     0.020"}));
    QCOMPARE(s.fx.dialogs.texts(), QStringList{"Send table to the instrument?"});
    const QVector<QPair<double, double>> expected{{0.0, 0.015}, {50.0, -0.01}, {100.5, 0.02}};
    QCOMPARE(s.sim.snapshot().correctionTable(), expected);

    // A bad cell sends nothing.
    s.table()->item(2, 1)->setText("-0.01x");
    s.click("bTables_Send");
    QCOMPARE(received(s.sim).size(), 6);
    QCOMPARE(s.fx.dialogs.boxes.last().kind, QString("report"));
}

void TestTablesE2E::sendProbeTableAndSerial()
{
    Session s{SimInstrument::Model::QZ7731};
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());

    putRows(s.probeTable(), {"100|0", "138.5|100"});
    s.serial()->setText("4321");
    s.click("bProbe_send");
    QTRY_VERIFY(s.idle());
    QCOMPARE(received(s.sim).mid(3), QStringList({"E2 2 0   100.000     0.000",
                                                  "E2 2 1   138.500   100.000", "S!", "4321"}));
    const SimInstrument instrument = s.sim.snapshot();
    const QVector<QPair<double, double>> expected{{100.0, 0.0}, {138.5, 100.0}};
    QCOMPARE(instrument.probeTable(), expected);
    QCOMPARE(instrument.probeSerial(), 4321);
    QVERIFY(!s.form->channel().blocksTaken());
}

// With an empty table: the report, then the serial question, then "S!" and
// the number as its own line.
void TestTablesE2E::probeSerialWithEmptyTable()
{
    Session s{SimInstrument::Model::QZ7731};
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());

    s.serial()->setText("1234");
    s.click("bProbe_send");
    QTRY_VERIFY(s.idle());
    QCOMPARE(s.fx.dialogs.texts(),
             QStringList({"Correction table empty - to clear Probe table, use Initialise.",
                          "Send Serial No. to the probe?"}));
    QCOMPARE(s.fx.dialogs.boxes.first().kind, QString("report"));
    QCOMPARE(received(s.sim).mid(3), QStringList({"S!", "1234"}));
    QCOMPARE(s.sim.snapshot().probeSerial(), 1234);
}

void TestTablesE2E::initialiseProbe()
{
    Session s{SimInstrument::Model::QZ7732};
    QVERIFY(s.start());
    QVERIFY(s.awaitStartup());
    putRows(s.probeTable(), kFiveRows);
    s.serial()->setText("1234");

    s.click("Button2");
    QTRY_VERIFY(s.idle());
    QCOMPARE(received(s.sim).mid(3), QStringList{"FP"});
    QVERIFY(rowsOf(s.probeTable()).isEmpty());
    QCOMPARE(s.serial()->text(), QString());
    const SimInstrument instrument = s.sim.snapshot();
    QVERIFY(instrument.probeTable().isEmpty());
    QCOMPARE(instrument.probeSerial(), 0);

    // Read now finds an empty probe and leaves the page empty.
    s.click("bProbe_Read");
    QTRY_COMPARE(received(s.sim).mid(4), QStringList({"S@", "LP"}));
    QTRY_VERIFY(s.idle());
    QVERIFY(rowsOf(s.probeTable()).isEmpty());
    QCOMPARE(s.serial()->text(), QString("0"));
}

QTEST_MAIN(TestTablesE2E)
#include "tst_tables_e2e.moc"
