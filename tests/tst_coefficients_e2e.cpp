// The Coefficients page in the real main window, talking to the simulated
// instrument on a pseudo-terminal: Read fills the four fields from the
// instrument, an upload sends the nine lines and the instrument keeps the
// values, and a read typed on the Diagnostic page lands on the page.
#include "CoefficientsPage.h"
#include "CommandChannel.h"
#include "Form1.h"
#include "SimSession.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest>

namespace {

// The window against the simulator at diagnostic level 1, with the page's
// fields and a Read that waits for its four replies.
struct Session : SimSession {
    using SimSession::SimSession;
    // The window against the simulator, past its start-up exchange.
    bool start()
    {
        fx.preset("Control", "Diagnostic_level", "1");
        return SimSession::start() && awaitStartup();
    }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }
    QStringList fields() const
    {
        return {edit("eCoeff_A")->text(), edit("eCoeff_B")->text(), edit("eCoeff_C")->text(),
                edit("eCoeff_R")->text()};
    }
    bool read()
    {
        const int before = int(sim.commands().size());
        click("bCoeff_Read");
        const bool ok =
            QTest::qWaitFor([&] { return sim.commands().size() == before + 4 && idle(); }, 10000);
        if (!ok)
            qWarning() << received(sim) << idle() << form->channel().unfinishedReply;
        return ok;
    }
};

} // namespace

class TstCoefficientsE2E : public QObject {
    Q_OBJECT

private slots:
    void readFillsFields_data();
    void readFillsFields();
    void uploadStoresFieldTexts_data();
    void uploadStoresFieldTexts();
    void readTypedOnDiagnosticPage_data();
    void readTypedOnDiagnosticPage();
};

void TstCoefficientsE2E::readFillsFields_data()
{
    addModelRows();
}

void TstCoefficientsE2E::readFillsFields()
{
    QFETCH(int, model);
    Session s{SimInstrument::Model(model)};
    QVERIFY(s.start());
    QVERIFY(s.read());
    QCOMPARE(received(s.sim).mid(3), QStringList({"X@", "Y@", "Z@", "R@"}));
    const SimInstrument instrument = s.sim.snapshot();
    // A, B, C as the instrument wrote them; Rt0 with 6 decimals.
    QCOMPARE(s.fields(),
             QStringList({QString::number(instrument.coefficient('A'), 'E', 4),
                          QString::number(instrument.coefficient('B'), 'E', 4),
                          QString::number(instrument.coefficient('C'), 'E', 4), "100.000000"}));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(s.fx.dialogs.boxes.isEmpty());
}

void TstCoefficientsE2E::uploadStoresFieldTexts_data()
{
    QTest::addColumn<bool>("split");
    QTest::newRow("one block per reply") << false;
    QTest::newRow("replies in two blocks") << true;
}

void TstCoefficientsE2E::uploadStoresFieldTexts()
{
    QFETCH(bool, split);
    Session s;
    QVERIFY(s.start());
    // An Rt0 below 100 reads back with a leading blank.
    s.sim.withInstrument([](SimInstrument& i) {
        i.respond("R!");
        i.respond("25.5");
    });
    QVERIFY(s.read());
    QCOMPARE(s.edit("eCoeff_R")->text(), " 25.500000");
    s.edit("eCoeff_A")->setText("3.9100E-03");
    s.edit("eCoeff_B")->setText("-5.8e-7");
    s.edit("eCoeff_C")->setText("0");
    const QStringList texts = s.fields();

    QuickClock quick;
    ScopedClock scopedClock(&quick);
    if (split)
        s.sim.setFault(PtySimulator::Fault::SplitReply);
    const int before = int(s.sim.commands().size());
    s.click("bCoefficients_Send");
    QVERIFY(s.form->coefficientsPage()->uploadRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!s.form->coefficientsPage()->uploadRunning(), 30000);
    QTRY_COMPARE(received(s.sim).size(), before + 9);

    QCOMPARE(received(s.sim).mid(before),
             QStringList({"X!", texts[0], "Y!", texts[1], "Z!", texts[2], "R!", texts[3], "&R"}));
    QCOMPARE(s.fields(), texts);
    QVERIFY(!s.form->channel().blocksTaken());
    const SimInstrument instrument = s.sim.snapshot();
    QCOMPARE(instrument.coefficient('A'), 3.91e-3);
    QCOMPARE(instrument.coefficient('B'), -5.8e-7);
    QCOMPARE(instrument.coefficient('C'), 0.0);
    QCOMPARE(instrument.coefficient('R'), 25.5);

    // Each received block advances the upload by one step: the eight steps
    // before "&R" took eight blocks, which held eight whole replies, or four
    // when each reply came in two blocks.
    int blocks = 0;
    int replies = 0;
    const QStringList trace =
        s.form->findChild<QPlainTextEdit*>("Terminal")->toPlainText().split(QLatin1Char('\n'));
    for (int i = int(trace.lastIndexOf("X!")); i + 1 < trace.size() && trace.at(i) != "&R"; ++i) {
        if (!trace.at(i).startsWith("Rec"))
            continue;
        ++blocks;
        // The block's hex dump follows its header: one line for these replies.
        replies += trace.at(i + 1).contains(" 0D");
    }
    QCOMPARE(blocks, 8);
    QCOMPARE(replies, split ? 4 : 8);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(s.fx.dialogs.texts(), QStringList{"Send coefficients to the instrument?"});
}

void TstCoefficientsE2E::readTypedOnDiagnosticPage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");
    // The instrument gives A in millionths: 3908.3.
    QTest::newRow("A@") << "A@"
                        << "eCoeff_A"
                        << "  0.003908";
    QTest::newRow("x@ lower case") << "x@"
                                   << "eCoeff_A"
                                   << "3.9083E-03";
    QTest::newRow("r@") << "r@"
                        << "eCoeff_R"
                        << "100.000000";
}

void TstCoefficientsE2E::readTypedOnDiagnosticPage()
{
    QFETCH(QString, typed);
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    Session s;
    QVERIFY(s.start());
    s.edit("SendEdit")->setText(typed);
    s.click("SendBtn");
    QTRY_VERIFY(s.idle());
    QCOMPARE(received(s.sim).last(), typed);
    QCOMPARE(s.edit(edit.toLatin1())->text(), shown);
}

QTEST_MAIN(TstCoefficientsE2E)
#include "tst_coefficients_e2e.moc"
