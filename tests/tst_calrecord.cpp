// What a calibration run keeps and vouches for: every recording checked and
// kept marked when it fails, the reference's coefficients checked at Start,
// the run file as the record (its set-up, its plan, a reopened run that
// gives the same fit to the last bit, a torn last line, bad values), the fit
// that says what it used, and the report made from the record.
#include "CalibrationBench.h"
#include "CalibrationChecks.h"
#include "CalibrationResults.h"
#include "Errors.h"
#include "PdfText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>

#include <cmath>
#include <cstring>

namespace {

using Bench = CalibrationBench;
const Cvd::Coefficients kProbe = kBenchProbe;

QLineEdit* edit(CalibrationWindow& w, const char* name)
{
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
        if (e->accessibleName() == QLatin1String(name))
            return e;
    }
    return nullptr;
}

// Records the point of Row by hand with the bath at Bath (and moving by
// Step a pair).
void recordAt(Bench& b, int row, double bath, double step = 0.0)
{
    b.window->findChild<QTableWidget*>()->setCurrentCell(row, 0);
    b.bath = bath;
    b.window->bRecordClick();
    QVERIFY(b.serve(3, [&](int) { b.bath += step; }));
}

bool sameBits(const Cvd::Coefficients& x, const Cvd::Coefficients& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

} // namespace

class TestCalRecord : public QObject {
    Q_OBJECT
private slots:
    void recordingChecks_data();
    void recordingChecks();
    void referenceRefusedAtStart_data();
    void referenceRefusedAtStart();
    void markedPointKeptAndIncludedOnPurpose();
    void reopenedRunIsTheRecord();
    void staleFitAndNewRun();
    void pointBelowZeroLeftOutOfAFitWithoutC();
    void runFileCorpus_data();
    void runFileCorpus();
    void appendingAfterATornLine();
    void olderRunFileOpensWithTheFields();
    void reportOfTheRecord();
};

void TestCalRecord::recordingChecks_data()
{
    QTest::addColumn<double>("setPoint");
    QTest::addColumn<double>("start");   // reference, Celsius
    QTest::addColumn<double>("perPair"); // its change a pair, K
    QTest::addColumn<double>("noise");   // +- on alternate pairs, K
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("words");
    // Ten pairs 0.15 s apart, as the simulated instrument reads.
    QTest::newRow("steady, noisy as the simulator")
        << 100.0 << 100.002 << 0.0 << 0.001 << QStringList() << QString();
    // The bath left at 0 C, about to go to 100 C.
    QTest::newRow("bath moving to the set point")
        << 100.0 << 0.0 << 12.19 * 2 / 9 << 0.0
        << QStringList{CalChecks::FarFromSetPoint, CalChecks::Unstable}
        << "the reference was 12.19 °C, 87.8 K from the set point 100 °C; the bath was moving at "
           "1084 K/min";
    QTest::newRow("one reading far off")
        << 0.0 << 0.0 << 0.0 << 0.0 << QStringList{CalChecks::FarFromSetPoint, CalChecks::Unstable}
        << "a reading of the reference was 1.50 K from the set point 0 °C; the reference's "
           "standard deviation was 474.3 mK (limit 10 mK)";
    QTest::newRow("steady but far")
        << 200.0 << 192.77 << 0.0 << 0.0 << QStringList{CalChecks::FarFromSetPoint}
        << "the reference was 192.77 °C, 7.23 K from the set point 200 °C";
    QTest::newRow("scattered") << 0.0 << 0.0 << 0.0 << 0.05 << QStringList{CalChecks::Unstable}
                               << "the reference's standard deviation was 52.7 mK (limit 10 mK)";
    QTest::newRow("probe drifting") << 0.0 << 0.0 << 0.0 << 0.0 << QStringList{CalChecks::Unstable}
                                    << "the probe was moving at 2.00 K/min";
    QTest::newRow("a wrong R0 reads 1803 C")
        << 0.0 << 1803.0 << 0.0 << 0.0
        << QStringList{CalChecks::OutOfRange, CalChecks::FarFromSetPoint}
        << "the reference read 1803.00 °C, outside -200 to 850 °C; the reference was 1803.00 °C, "
           "1803 K from the set point 0 °C";
}

void TestCalRecord::recordingChecks()
{
    QFETCH(double, setPoint);
    QFETCH(double, start);
    QFETCH(double, perPair);
    QFETCH(double, noise);
    QFETCH(QStringList, flags);
    QFETCH(QString, words);
    const QByteArray tag = QTest::currentDataTag();
    CalChecks::Recording recording;
    for (int i = 0; i < 10; ++i) {
        double celsius = start + perPair * i + (i % 2 ? noise : -noise);
        if (tag == "one reading far off" && i == 4)
            celsius += 1.5;
        // The probe drifting at 2 K/min while the reference holds still.
        const double probe = tag == "probe drifting" ? celsius + 2.0 / 60 * 0.15 * i : celsius;
        recording.add(0.15 * i, celsius, probe);
    }
    const CalChecks::Verdict v = recording.check(setPoint, CalChecks::Limits());
    QCOMPARE(v.flags, flags);
    // The probe's figures follow the reference's: only the reference's are
    // compared here.
    QVERIFY2(v.words.startsWith(words), qPrintable(v.words));
}

void TestCalRecord::referenceRefusedAtStart_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("said"); // empty: accepted
    QTest::newRow("R0 of a 25-ohm class") << "Reference R0"
                                          << "25.5021" << QString();
    QTest::newRow("R0 of a 1000-ohm class") << "Reference R0"
                                            << "1000.4" << QString();
    QTest::newRow("R0 50") << "Reference R0"
                           << "50"
                           << "R0 50 ohms is more than 5 % off";
    QTest::newRow("R0 106") << "Reference R0"
                            << "106"
                            << "R0 106 ohms";
    QTest::newRow("A 3.5E-03") << "Reference A"
                               << "3.5E-03"
                               << "A 3.5000E-03 is outside";
    QTest::newRow("B positive") << "Reference B"
                                << "5.775E-07"
                                << "B 5.7750E-07 is outside";
    QTest::newRow("C zero") << "Reference C"
                            << "0" << QString();
    QTest::newRow("C positive") << "Reference C"
                                << "4.183E-12"
                                << "C 4.1830E-12 is neither";
}

// An implausible reference is refused with words, before any command goes
// out and before a run file is made.
void TestCalRecord::referenceRefusedAtStart()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, said);
    Bench b;
    edit(*b.window, field.toLatin1().constData())->setText(value);
    b.window->bStartClick();
    if (said.isEmpty()) {
        QVERIFY(b.window->isRunning());
        QVERIFY(b.dialogs.boxes.isEmpty());
        return;
    }
    QVERIFY(!b.window->isRunning());
    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes[0].kind, QStringLiteral("error"));
    QVERIFY2(b.dialogs.boxes[0].text.contains(said), qPrintable(b.dialogs.boxes[0].text));
    QVERIFY(b.host.events.isEmpty());
    QVERIFY(QDir().entryList({QStringLiteral("*.csv")}).isEmpty());
}

// "Record point" pressed while the bath is still at 0 C for the point at
// 100 C: the point is kept with its marks and its words, in its row and in the
// run file, left out of the fit until the user ticks it; the tick is kept in
// the run file. A reference R0 of the wrong class (25.5 for a 100-ohm
// reference) reads 1803 C: marked out of range.
void TestCalRecord::markedPointKeptAndIncludedOnPurpose()
{
    Bench b(QStringLiteral("0;100;200"));
    b.window->bStartClick();
    recordAt(b, 0, 0.0);
    recordAt(b, 2, 200.0);
    recordAt(b, 1, 0.0, 10.0); // the bath moving up by 10 K a pair
    const CalPoint p = b.window->points()[1];
    QVERIFY(p.recorded);
    QCOMPARE(p.flags, (QStringList{CalChecks::FarFromSetPoint, CalChecks::Unstable}));
    QVERIFY(!p.included);
    const QString status = b.window->statusText();
    QVERIFY2(status.contains(QStringLiteral("Point 100 °C recorded but marked: the reference was "
                                            "10.00 °C, 90.0 K from the set point 100 °C; the bath "
                                            "was moving at 300 K/min")),
             qPrintable(status));
    QVERIFY(status.endsWith(QStringLiteral("Left out of the fit.")));
    auto* table = b.window->findChild<QTableWidget*>();
    QCOMPARE(table->item(1, 9)->text(), QStringLiteral("far from set point, unstable"));
    QCOMPARE(table->item(1, 8)->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(0, 8)->checkState(), Qt::Checked);

    b.window->bFitClick();
    const Cvd::Fit without = b.window->lastFit();
    QVERIFY(without.ok);
    QCOMPARE(without.used.size(), std::size_t(2));
    // Its residual is shown against the fit, marked as not fitted.
    QVERIFY2(table->item(1, 6)->text().endsWith(QStringLiteral(" (not fitted)")),
             qPrintable(table->item(1, 6)->text()));
    QVERIFY(!table->item(0, 6)->text().contains(QStringLiteral("not")));

    // Ticked: the user includes it, and the fit is stale until Fit again.
    table->item(1, 8)->setCheckState(Qt::Checked);
    QVERIFY(b.window->points()[1].included);
    QVERIFY(b.window->fitIsStale());
    b.window->bFitClick();
    QCOMPARE(b.window->lastFit().used.size(), std::size_t(3));
    b.window->bStopClick();
    const QStringList lines = fileLines(b.window->runFileName());
    const QStringList points = lines.filter(QStringLiteral(",point,"));
    QCOMPARE(points.size(), 3);
    // (The reference's span over the recording follows, last.)
    QVERIFY2(points[2].contains(QStringLiteral(",2,far from set point;unstable,no,")),
             qPrintable(points[2]));
    QVERIFY(lines.last().startsWith(QStringLiteral("include,2,yes,2026-03-02T")));

    // The run reopened: its marks and the user's tick are there.
    CalibrationWindow again(b.host);
    QVERIFY(again.openRun(b.window->runFileName()));
    QCOMPARE(again.points()[1].flags, p.flags);
    QVERIFY(again.points()[1].included);

    // A 25-ohm R0 on a 100-ohm reference passes the class check, and its
    // points read 1803 C: kept, marked, left out.
    Bench wrong(QStringLiteral("0"));
    edit(*wrong.window, "Reference R0")->setText(QStringLiteral("25.5"));
    wrong.window->bStartClick();
    QVERIFY(wrong.window->isRunning());
    recordAt(wrong, 0, 0.0);
    QCOMPARE(wrong.window->points()[0].flags,
             (QStringList{CalChecks::OutOfRange, CalChecks::FarFromSetPoint}));
    QVERIFY(wrong.window->statusText().contains(QStringLiteral("outside -200 to 850 °C")));
}

// Four planned points, the ice point twice; the run reopened after the
// fields were changed gives the run as it was: its set-up from the file, its
// points in their order (the ice point still two), and the same fit to the
// last bit. The settings keep the user's own plan.
void TestCalRecord::reopenedRunIsTheRecord()
{
    Bench b(QStringLiteral("0;100;200;0"));
    b.window->setInstrumentIdentity(QStringLiteral("0,V2.07,04711"));
    edit(*b.window, "Reference name")->setText(QStringLiteral("SPRT, lab 2"));
    edit(*b.window, "Reference R0")->setText(QStringLiteral("100.0021"));
    b.window->bStartClick();
    const double baths[] = {0.0, 100.0, 200.0, 0.004};
    for (int row = 0; row < 4; ++row)
        recordAt(b, row, baths[row]);
    b.window->bStopClick();
    b.window->bFitClick();
    const Cvd::Fit before = b.window->lastFit();
    QVERIFY(before.ok);
    QCOMPARE(before.degreesOfFreedom, 1);
    const QString file = b.window->runFileName();
    b.window->close();
    b.window.reset();

    {
        Registry r;
        r.writeString(QStringLiteral("Calibration"), QStringLiteral("SetPoints"),
                      QStringLiteral("-50 0 50"));
        r.writeString(QStringLiteral("Calibration"), QStringLiteral("ReferenceR0"),
                      QStringLiteral("100.5"));
        r.flush();
    }
    {
        CalibrationWindow again(b.host);
        QCOMPARE(edit(again, "Reference R0")->text(), QStringLiteral("100.5"));
        QVERIFY(again.openRun(file));
        QCOMPARE(edit(again, "Reference R0")->text(), QStringLiteral("100.0021"));
        QVERIFY(!edit(again, "Reference R0")->isEnabled());
        const RunSetup& s = again.runSetup();
        QVERIFY(s.recorded);
        QCOMPARE(s.model, QStringLiteral("QZ7732"));
        QCOMPARE(s.firmware, QStringLiteral("V2.07"));
        QCOMPARE(s.instrumentSerial, QStringLiteral("04711"));
        QCOMPARE(s.referenceName, QStringLiteral("SPRT, lab 2"));
        QCOMPARE(s.reference.r0, 100.0021);
        QCOMPARE(s.pairs, 3);
        QCOMPARE(s.started, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        QCOMPARE(again.points().size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(again.points()[i].number, i + 1);
            QVERIFY(again.points()[i].recorded);
        }
        QCOMPARE(again.points()[3].setPoint, 0.0);
        // (The reference's R0 is 2.1 milliohm above the bath's reference: it
        // reads 5 mK low.)
        QVERIFY(std::fabs(again.points()[3].referenceCelsius - again.points()[0].referenceCelsius -
                          0.004) < 0.001);
        again.bFitClick();
        QVERIFY(sameBits(again.lastFit().coefficients, before.coefficients));
        QCOMPARE(again.lastFit().used, before.used);
        again.close();
    }
    Registry r;
    QCOMPARE(r.readString(QStringLiteral("Calibration"), QStringLiteral("SetPoints"), QString()),
             QStringLiteral("-50 0 50"));
    QCOMPARE(r.readString(QStringLiteral("Calibration"), QStringLiteral("ReferenceR0"), QString()),
             QStringLiteral("100.5"));
}

// A fit older than the newest recording is marked stale until Fit again.
// Stop then Start goes on with the same run file, and says so; New run
// makes the next Start begin a file of its own with the set-up then.
void TestCalRecord::staleFitAndNewRun()
{
    Bench b(QStringLiteral("0;100;200"));
    b.window->bStartClick();
    recordAt(b, 0, 0.0);
    recordAt(b, 1, 100.0);
    b.window->bFitClick();
    QVERIFY(!b.window->fitIsStale());
    QLabel* fitText = b.label(QStringLiteral("Fitted coefficients"));
    QVERIFY2(fitText->text().contains(QStringLiteral("0 degrees of freedom: the residuals cannot "
                                                     "show the fit's quality")),
             qPrintable(fitText->text()));
    QVERIFY(fitText->text().contains(QStringLiteral("Valid from 0.000 °C to 100.000 °C")));
    QVERIFY(fitText->text().contains(QStringLiteral("Fitted: R0, A; nominal: B, C")));
    recordAt(b, 2, 200.0);
    QVERIFY(b.window->fitIsStale());
    QVERIFY(fitText->text().startsWith(QStringLiteral("Stale:")));
    QVERIFY(b.window->findChild<QTableWidget*>()->item(0, 6)->text().isEmpty());
    b.window->bFitClick();
    QVERIFY(fitText->text().contains(QStringLiteral("0 degrees of freedom")));

    const QString first = b.window->runFileName();
    b.window->bStopClick();
    b.clock.set(b.clock.now().addSecs(60));
    b.window->bStartClick();
    QCOMPARE(b.window->runFileName(), first);
    QVERIFY2(b.window->statusText().contains(QStringLiteral("goes on")),
             qPrintable(b.window->statusText()));
    b.window->bStopClick();
    b.window->bNewRunClick();
    QVERIFY(!b.window->points()[0].recorded);
    QVERIFY(edit(*b.window, "Reference R0")->isEnabled());
    b.window->bStartClick();
    QVERIFY(b.window->runFileName() != first);
    QCOMPARE(fileLines(first).filter(QStringLiteral(",point,")).size(), 3);
}

// -40, 0 and 100 C: C cannot be fitted from three points, and the -40 C
// point is left out; its residual is shown as not fitted, and the fit says
// why.
void TestCalRecord::pointBelowZeroLeftOutOfAFitWithoutC()
{
    QVector<CalPoint> points;
    for (double t : {-40.0, 0.0, 100.0})
        points.append(recordedPoint(t, t));
    const Cvd::Fit fit = CalResults::fitRun(points);
    QVERIFY(fit.ok && !fit.fittedB && !fit.fittedC);
    const QVector<CalResults::PointFit> fits = CalResults::pointFits(points, fit);
    QVERIFY(!fits[0].fitted && fits[1].fitted && fits[2].fitted);
    QVERIFY(std::fabs(fits[0].residualMk) > 1.0); // the nominal B and C do not fit it
    QVERIFY(CalResults::residualText(fits[0]).endsWith(QStringLiteral(" (not fitted)")));
    const QStringList lines = CalResults::fitLines(points, fit);
    QVERIFY2(lines.contains(QStringLiteral("Left out: the point at -40.000 °C (below 0 °C: C is "
                                           "fitted from four points or more)")),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("Valid from 0.000 °C to 100.000 °C: the fitted points' "
                                          "range")));
    QVERIFY(lines.contains(QStringLiteral("2 point(s) fitted")));
}

void TestCalRecord::runFileCorpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("said"); // the refusal, or the first line left out
    QTest::addColumn<int>("points");   // -1: the file is refused
    QTest::newRow("complete") << "complete.csv" << QString() << 3;
    QTest::newRow("nan ohms") << "nan-ohms.csv"
                              << "line 25: the probe's ohms \"nan\" is no finite number" << 3;
    QTest::newRow("inf temperature") << "inf-temperature.csv"
                                     << "line 23: the temperature \"inf\" is no finite number" << 3;
    QTest::newRow("negative ohms") << "negative-ohms.csv"
                                   << "line 23: the ohms -5.00000 are negative" << 3;
    QTest::newRow("negative pairs") << "negative-pairs.csv"
                                    << "line 25: the number of pairs \"-3\" is not 1 or more" << 3;
    QTest::newRow("negative deviation")
        << "negative-deviation.csv"
        << "line 25: the probe's deviation -0.000010 is negative" << 3;
    QTest::newRow("torn last line") << "torn-last-line.csv"
                                    << "line 26: cut short (it has no line end)" << 3;
    QTest::newRow("torn line marked") << "torn-marked.csv"
                                      << "line 25: cut short (a crash?)" << 3;
    QTest::newRow("no header") << "no-header.csv"
                               << "is no calibration run file" << -1;
    QTest::newRow("set-up that does not read")
        << "bad-setup.csv"
        << "line 9: the set-up's reference R0 \"1OO.0021\" does not read" << -1;
    QTest::newRow("set-up missing") << "missing-setup.csv"
                                    << "the set-up's pairs is missing" << -1;
    QTest::newRow("older file without a head") << "old-without-head.csv" << QString() << 2;
}

// Bad run files: a value that is no finite number, or negative where it
// cannot be, leaves its line out with its number; a head that does not read
// refuses the file; what reads is kept.
void TestCalRecord::runFileCorpus()
{
    QFETCH(QString, file);
    QFETCH(QString, said);
    QFETCH(int, points);
    const QString path = QFINDTESTDATA(QStringLiteral("data/runfiles/") + file);
    QVERIFY(!path.isEmpty());
    if (points < 0) {
        try {
            RunFile::read(path);
            QFAIL("read");
        } catch (const FileError& e) {
            QVERIFY2(e.text().contains(said), qPrintable(e.text()));
        }
        return;
    }
    const RunFile::Contents c = RunFile::read(path);
    QCOMPARE(c.points.size(), points);
    if (said.isEmpty())
        QVERIFY2(c.leftOut.isEmpty(), qPrintable(c.leftOut.join('\n')));
    else
        QCOMPARE(c.leftOut.value(0), said);
    if (file == QLatin1String("complete.csv")) {
        QCOMPARE(c.setup.referenceName, QStringLiteral("SPRT 25, lab 2"));
        QCOMPARE(c.readings, 2);
        QCOMPARE(c.highestNumber, 4);
        QCOMPARE(c.points[1].flags, QStringList{CalChecks::Unstable});
        QVERIFY(c.points[1].included); // included by the user afterwards
        QCOMPARE(c.points[2].setPoint, 0.0);
        QVERIFY(c.points[2].recorded);
    }
    if (file == QLatin1String("old-without-head.csv")) {
        QVERIFY(!c.setup.recorded);
        QVERIFY(c.points[0].recorded && !c.points[1].recorded);
        QCOMPARE(c.readings, 4);
    }
}

// A point appended after a line cut short by a crash is not lost: the torn
// line is ended and marked first, and left out on the next open with words.
void TestCalRecord::appendingAfterATornLine()
{
    Bench b(QStringLiteral("0"));
    const QString name = b.folder.dir.filePath(QStringLiteral("torn.csv"));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/runfiles/torn-last-line.csv"), name));
    QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(b.window->openRun(name));
    QVERIFY2(b.window->statusText().contains(QStringLiteral("line 26: cut short")),
             qPrintable(b.window->statusText()));
    b.window->bStartClick();
    QVERIFY(b.window->isRunning());
    recordAt(b, 1, 100.0);
    b.window->bStopClick();
    const RunFile::Contents c = RunFile::read(name);
    QCOMPARE(c.leftOut, QStringList{QStringLiteral("line 26: cut short (a crash?)")});
    QVERIFY(c.points[1].recorded);
    QVERIFY(std::fabs(c.points[1].referenceCelsius - 100.0) < 0.01);
}

// A run file written before the head was kept opens with the fields as they
// are standing in for its set-up, and says so.
void TestCalRecord::olderRunFileOpensWithTheFields()
{
    Bench b;
    edit(*b.window, "Reference R0")->setText(QStringLiteral("100.01"));
    const QString name = b.folder.dir.filePath(QStringLiteral("old.csv"));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/runfiles/old-without-head.csv"), name));
    QVERIFY(b.window->openRun(name));
    QVERIFY(!b.window->runSetup().recorded);
    QCOMPARE(b.window->runSetup().reference.r0, 100.01);
    QCOMPARE(edit(*b.window, "Reference R0")->text(), QStringLiteral("100.01"));
    QCOMPARE(b.window->points().size(), 2);
    QVERIFY2(b.window->statusText().contains(QStringLiteral("holds no set-up")),
             qPrintable(b.window->statusText()));
}

// The report is made from the run's record, in a fixed-pitch font: the
// instrument's identity decoded, its set-up without empty fields, the points
// by temperature with their times and marks, what the fit used, and "Page n
// of m" on every page.
void TestCalRecord::reportOfTheRecord()
{
    if (!pdfToolsInstalled())
        QSKIP("pdftotext is not installed.");
    Bench b(QStringLiteral("200;0;100;0"));
    b.noiseCelsius = 0;
    b.window->setInstrumentIdentity(QStringLiteral("0,V2.07,04711"));
    b.window->bStartClick();
    recordAt(b, 0, 200.0);
    recordAt(b, 1, 0.0);
    recordAt(b, 2, 0.0); // the bath still at 0 C: marked
    b.window->bStopClick();
    const QString pdf = b.folder.dir.filePath(QStringLiteral("report.pdf"));
    appPrinter().setOutputFormat(QPrinter::PdfFormat);
    appPrinter().setResolution(1200);
    appPrinter().setOutputFileName(pdf);
    b.dialogs.printerAnswer = true;
    b.window->bPrintClick();
    const QStringList lines = pdfLines(pdf);
    const QString all = lines.join('\n');
    QVERIFY2(lines.contains(QStringLiteral("Instrument: QZ7732, firmware V2.07, serial 04711, "
                                           "resolution low")),
             qPrintable(all));
    QVERIFY(lines.contains(QStringLiteral("Reference: channel A")));
    QVERIFY(lines.contains(
        QStringLiteral("Set °C Reference °C sd mK Probe Ω sd mΩ Pairs Residual mK")));
    // By temperature: the ice point, the marked point read at 0 C, 200 C;
    // then the one not recorded.
    const QStringList rows = lines.filter(QRegularExpression(QStringLiteral("^\\d+\\.000 ")));
    QCOMPARE(rows.size(), 4);
    QVERIFY2(rows[0].startsWith(QStringLiteral("0.000 0.00")), qPrintable(rows.join('\n')));
    QVERIFY(rows[1].startsWith(QStringLiteral("100.000 0.00")));
    QVERIFY(rows[1].endsWith(QStringLiteral("(not fitted)")));
    QVERIFY(rows[2].startsWith(QStringLiteral("200.000 200.00")));
    QCOMPARE(rows[3], QStringLiteral("0.000 (not recorded)"));
    QVERIFY(all.contains(QStringLiteral("recorded 2026-03-02 09:00:")));
    QVERIFY(all.contains(QStringLiteral("marked: far from set point; not fitted")));
    QVERIFY(all.contains(QStringLiteral("Left out: the point at 100.000 °C (far from set point; "
                                        "not included)")));
    QVERIFY(all.contains(QStringLiteral("Valid from 0.00")));
    QVERIFY(all.contains(QStringLiteral("0 degrees of freedom: the residuals cannot show")));
    QVERIFY(!all.contains(QStringLiteral(", ,")));
    const int pages = pdfPageCount(pdf);
    QVERIFY(pages >= 1);
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(lines.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)),
                 qPrintable(all));
    // The fixed pitch: the pairs stand at one x on every row, whether the set
    // point before them is "0.000" or "200.000".
    QMap<double, QList<PdfWord>> byHeight;
    for (const PdfWord& w : pdfWords(pdf))
        byHeight[std::round(w.yMin * 10) / 10].append(w);
    QList<double> pairs;
    for (const QList<PdfWord>& row : byHeight) {
        if (row.size() >= 7 && row[0].text.endsWith(QLatin1String(".000")))
            pairs << row[5].xMin;
    }
    QCOMPARE(pairs.size(), 3);
    QVERIFY(std::fabs(pairs[0] - pairs[1]) < 0.1 && std::fabs(pairs[0] - pairs[2]) < 0.1);
}

QTEST_MAIN(TestCalRecord)
#include "tst_calrecord.moc"
