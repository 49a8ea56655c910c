// The calibration window's reference by its ITS-90 certificate, its budget
// inputs and the results of the budget: the certificate kept in the settings
// and in the run's head, a bad field refused with one box, the budget table,
// the U column and the curve's U(t) as computeResults() makes them, a run
// resumed with its file's inputs, the probe's ITS-90 fit not sent to the
// instrument, the results exported as CSV and JSON.
#include "CalibrationBench.h"
#include "CalibrationBudget.h"
#include "CalibrationResults.h"
#include "CalibrationSettings.h"
#include "ReferenceCurve.h"
#include "Registry.h"
#include "TestDoubles.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

using Bench = CalibrationBench;

template <typename T> T* named(const QWidget& w, const QString& name)
{
    for (T* child : w.findChildren<T*>()) {
        if (child->accessibleName() == name)
            return child;
    }
    return nullptr;
}

QLineEdit* edit(const QWidget& w, const char* name)
{
    QLineEdit* e = named<QLineEdit>(w, QLatin1String(name));
    if (!e)
        qFatal("no field %s", name);
    return e;
}

// The certificate of a reference for water to zinc, as the tests enter it.
const QString kCertificate = QStringLiteral("25.5001,water-zinc,-0.00012,-2.1e-05");

void enterCertificate(const CalibrationWindow& w)
{
    named<QComboBox>(w, QStringLiteral("Reference described by"))->setCurrentIndex(1);
    named<QComboBox>(w, QStringLiteral("Reference sub-range"))
        ->setCurrentIndex(int(std::find(Its90::subRanges().begin(), Its90::subRanges().end(),
                                        Its90::SubRange::WaterToZinc) -
                              Its90::subRanges().begin()));
    edit(w, "Reference Rtpw")->setText(QStringLiteral("25.5001"));
    edit(w, "ITS-90 a")->setText(QStringLiteral("-0.00012"));
    edit(w, "ITS-90 b")->setText(QStringLiteral("-2.1e-05"));
}

// A run file of four points recorded against the bench's probe, 10 pairs
// each, with Budget's inputs in its head; the point at 100 °C 2 mK off.
QString budgetRun(Bench& b, const BudgetInputs& budget, ProbeFitChoice fit = ProbeFitChoice())
{
    const QString file = b.folder.dir.filePath(QStringLiteral("Cal budget.csv"));
    RunSetup setup = plainSetup(b.clock.now());
    setup.resolution = QStringLiteral("high");
    setup.budget = budget;
    setup.fitChoice = fit;
    RunFile run;
    run.create(file, setup, {});
    int number = 0;
    for (double t : {0.01, 100.0, 200.0, 300.0}) {
        CalPoint p = recordedPoint(t, t + (t == 100.0 ? 0.002 : 0.0));
        p.probeOhms = Cvd::resistance(kBenchProbe, t);
        p.referenceSd = 0.0005;
        p.probeSd = 0.0002;
        p.number = ++number;
        p.started = b.clock.now();
        p.ended = b.clock.now().addSecs(20);
        run.appendPoint(QLatin1Char('B'), p);
    }
    return file;
}

BudgetInputs someBudget()
{
    BudgetInputs budget;
    budget.certificateUMk = 2.0;
    budget.driftMk = 1.0;
    budget.bathUniformityMk = 0.5;
    budget.selfHeatingMk = 0.3;
    return budget;
}

} // namespace

class TestCalWindowBudget : public QObject {
    Q_OBJECT
private slots:
    void its90ReferenceKeptAndInTheRunsHead();
    void badSetUpRefusedWithOneBox_data();
    void badSetUpRefusedWithOneBox();
    void budgetTableAndUncertaintiesOfAResumedRun();
    void its90FitOfTheProbeIsNotSent();
    void exportedResultsReadBack();
};

void TestCalWindowBudget::its90ReferenceKeptAndInTheRunsHead()
{
    Bench b;
    enterCertificate(*b.window);
    // The sub-range's coefficients are named as a certificate prints them;
    // water to zinc has no c and d.
    QVERIFY(edit(*b.window, "ITS-90 b")->isEnabled());
    QVERIFY(!edit(*b.window, "ITS-90 c")->isEnabled());
    b.window->close();
    {
        Registry r;
        const CalibrationSettings s = CalibrationSettings::load(r);
        QCOMPARE(s.referenceKind, CalibrationSettings::ReferenceKind::Its90);
        Its90::Thermometer t;
        QString why;
        QVERIFY2(s.its90Reference(&t, &why), qPrintable(why));
        QCOMPARE(its90ReferenceText(t), kCertificate);
    }
    // A new window shows it, and its run uses it: the head keeps it.
    b.window = std::make_unique<CalibrationWindow>(b.host);
    QCOMPARE(named<QComboBox>(*b.window, QStringLiteral("Reference described by"))->currentIndex(),
             1);
    QCOMPARE(edit(*b.window, "ITS-90 b")->text(), QStringLiteral("-2.1e-05"));
    b.window->bStartClick();
    QVERIFY2(b.dialogs.boxes.isEmpty(), qPrintable(b.dialogs.texts().join('\n')));
    QVERIFY(b.window->isRunning());
    QVERIFY(b.window->runSetup().its90.has_value());
    for (const char* locked : {"Reference name", "Reference Rtpw", "ITS-90 a", "Certificate U"})
        QVERIFY2(!edit(*b.window, locked)->isEnabled(), locked); // the run's own set-up
    QCOMPARE(its90ReferenceText(*b.window->runSetup().its90), kCertificate);
    b.window->bStopClick();
    QVERIFY(fileLines(b.window->runFileName())
                .contains(QStringLiteral("setup,reference ITS-90,") + kCertificate));

    // Resumed from its file after the settings changed: the file's reference.
    const QString file = b.window->runFileName();
    b.window.reset();
    {
        Registry r;
        r.writeString(QStringLiteral("Calibration"), QStringLiteral("ReferenceKind"),
                      QStringLiteral("CVD"));
        r.flush();
    }
    CalibrationWindow again(b.host);
    QCOMPARE(named<QComboBox>(again, QStringLiteral("Reference described by"))->currentIndex(), 0);
    QVERIFY(again.openRun(file));
    QCOMPARE(named<QComboBox>(again, QStringLiteral("Reference described by"))->currentIndex(), 1);
    QCOMPARE(edit(again, "Reference Rtpw")->text(), QStringLiteral("25.5001"));
    QCOMPARE(edit(again, "ITS-90 a")->text(), QStringLiteral("-0.00012"));
    QCOMPARE(its90ReferenceText(*again.runSetup().its90), kCertificate);
}

void TestCalWindowBudget::badSetUpRefusedWithOneBox_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::newRow("Rtpw no number") << "Reference Rtpw"
                                    << "25,5"
                                    << "Rtpw \"25,5\" is no number";
    QTest::newRow("Rtpw not a standard's") << "Reference Rtpw"
                                           << "500"
                                           << "0.2 to 120";
    QTest::newRow("coefficient no number") << "ITS-90 b"
                                           << "x"
                                           << "b8 \"x\" is no number";
    QTest::newRow("coefficient too large") << "ITS-90 a"
                                           << "0.5"
                                           << "within ±0.01";
    QTest::newRow("certificate U negative") << "Certificate U"
                                            << "-1"
                                            << "certificate's U";
    QTest::newRow("k nil") << "Certificate k"
                           << "0"
                           << "k";
    QTest::newRow("probe Rtpw") << "Probe Rtpw"
                                << "-3"
                                << "probe's Rtpw";
}

void TestCalWindowBudget::badSetUpRefusedWithOneBox()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, words);
    Bench b;
    enterCertificate(*b.window);
    if (field == QLatin1String("Probe Rtpw")) // for an ITS-90 fit of the probe
        named<QComboBox>(*b.window, QStringLiteral("Probe fit"))->setCurrentIndex(1);
    edit(*b.window, field.toLatin1().constData())->setText(text);
    b.window->bStartClick();
    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes[0].kind, QStringLiteral("error"));
    QVERIFY2(b.dialogs.boxes[0].text.contains(words), qPrintable(b.dialogs.boxes[0].text));
    QVERIFY(!b.window->isRunning());
    QVERIFY(b.window->runFileName().isEmpty());
    QVERIFY(b.host.events.isEmpty()); // nothing sent
}

// A run resumed from its file shows and uses the file's budget inputs; the
// table's U and the selected point's budget are those computeResults() gives
// for the run's set-up and points, and the curve's U(t) covers the points'
// range.
void TestCalWindowBudget::budgetTableAndUncertaintiesOfAResumedRun()
{
    Bench b;
    const QString file = budgetRun(b, someBudget());
    QVERIFY(b.window->openRun(file));
    QCOMPARE(edit(*b.window, "Certificate U")->text(), QStringLiteral("2"));
    QCOMPARE(edit(*b.window, "Bath uniformity")->text(), QStringLiteral("0.5"));
    QVERIFY(!edit(*b.window, "Certificate U")->isEnabled()); // the file's, as the run used them
    b.window->bFitClick();
    const RunResults expected = computeResults(b.window->runSetup(), b.window->points());
    QVERIFY(expected.fitted);
    QCOMPARE(b.window->lastResults().setup.budget.certificateUMk, 2.0);

    auto* points = named<QTableWidget>(*b.window, QStringLiteral("Points"));
    int uColumn = -1;
    for (int c = 0; c < points->columnCount(); ++c) {
        if (points->horizontalHeaderItem(c)->text() == QLatin1String("U (k=2) mK"))
            uColumn = c;
    }
    QVERIFY(uColumn >= 0);
    for (int row = 0; row < 4; ++row) {
        const Uncertainty::Budget& budget = expected.pointUncertainties[row].budget;
        QVERIFY(budget.ok);
        QCOMPARE(points->item(row, uColumn)->text(),
                 QString::number(budget.expandedK * 1000, 'f', 2));
    }

    points->setCurrentCell(1, 0);
    auto* table = named<QTableWidget>(*b.window, QStringLiteral("Uncertainty budget"));
    const Uncertainty::Budget& budget = expected.pointUncertainties[1].budget;
    QCOMPARE(table->rowCount(), int(budget.components.size()) + 4);
    for (int i = 0; i < int(budget.components.size()); ++i) {
        QCOMPARE(table->item(i, 0)->text(), QString::fromStdString(budget.components[i].name));
        QCOMPARE(table->item(i, 5)->text(),
                 QString::number(budget.components[i].contributionK * 1000, 'f', 3));
    }
    const int last = table->rowCount() - 1;
    QCOMPARE(table->item(last, 5)->text(), QString::number(budget.expandedK * 1000, 'f', 3));
    QVERIFY(b.label(QStringLiteral("Budget of the point"))->text().contains(QStringLiteral("100")));

    auto* curve = named<QTableWidget>(*b.window, QStringLiteral("Curve uncertainty"));
    QCOMPARE(curve->rowCount(), int(expected.curve.overRange.size()));
    QCOMPARE(curve->item(0, 0)->text().toDouble(), 0.01);
    QCOMPARE(curve->item(curve->rowCount() - 1, 0)->text().toDouble(), 300.0);
    QCOMPARE(curve->item(0, 1)->text(),
             QString::number(expected.curve.overRange.front().expandedK * 1000, 'f', 2));
    QVERIFY(!b.label(QStringLiteral("Curve uncertainty and conformity"))->text().isEmpty());
    QVERIFY(named<QPushButton>(*b.window, QStringLiteral("Certificate"))->isEnabled());
}

void TestCalWindowBudget::its90FitOfTheProbeIsNotSent()
{
    Bench b;
    ProbeFitChoice its90;
    its90.kind = ProbeFitChoice::Kind::Its90;
    its90.subRange = Its90::SubRange::WaterToZinc;
    QVERIFY(b.window->openRun(budgetRun(b, someBudget(), its90)));
    QCOMPARE(named<QComboBox>(*b.window, QStringLiteral("Probe fit"))->currentText(),
             QLatin1String(Its90::info(Its90::SubRange::WaterToZinc).name));
    QSignalSpy sent(b.window.get(), &CalibrationWindow::coefficientsReady);
    b.window->bFitClick();
    QVERIFY2(b.window->lastResults().fitted, qPrintable(b.window->lastResults().fitError));
    auto* use = named<QPushButton>(*b.window, QStringLiteral("Use in Coefficients page"));
    QVERIFY(!use->isEnabled());
    QVERIFY(use->toolTip().contains(QStringLiteral("not sent")));
    b.window->bUseCoefficientsClick();
    QCOMPARE(sent.size(), 0);
}

// Export writes the results Fit computed as CSV or JSON by the name's
// extension; a file that cannot be written gives one box.
void TestCalWindowBudget::exportedResultsReadBack()
{
    Bench b;
    QVERIFY(b.window->openRun(budgetRun(b, someBudget())));
    QString name;
    b.window->askExportName = [&] { return name; };
    auto* exportButton = named<QPushButton>(*b.window, QStringLiteral("Export results"));
    QVERIFY(!exportButton->isEnabled()); // no fit yet
    b.window->bFitClick();
    QVERIFY(exportButton->isEnabled());
    const RunResults& results = b.window->lastResults();

    name = b.folder.dir.filePath(QStringLiteral("results.csv"));
    b.window->bExportClick();
    QFile csv(name);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(csv.readAll()), resultsCsv(results));

    name = b.folder.dir.filePath(QStringLiteral("results.JSON"));
    b.window->bExportClick();
    QFile json(name);
    QVERIFY(json.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(json.readAll()).object(), resultsJson(results));
    QVERIFY(b.dialogs.boxes.isEmpty());

    name = b.folder.dir.filePath(QStringLiteral("no such folder/results.csv"));
    b.window->bExportClick();
    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes[0].kind, QStringLiteral("error"));
    QVERIFY2(b.dialogs.boxes[0].text.contains(QStringLiteral("results.csv")),
             qPrintable(b.dialogs.boxes[0].text));
}

QTEST_MAIN(TestCalWindowBudget)
#include "tst_calwindow_budget.moc"
