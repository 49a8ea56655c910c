// The calibration window against a host that answers its readings: the
// commands of a run and the settings put back after it, a lost port that
// pauses the run, settling and recording (by hand and when stable), the run
// file and resuming from it, a full disk, what the results become for the
// pages, and the printed report.
#include "CalibrationBench.h"
#include "CalibrationReader.h"
#include "CalibrationResults.h"
#include "FileSizeLimit.h"
#include "PdfText.h"
#include "Registry.h"
#include "TestDoubles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>
#include <QtTest>

#include <cmath>

namespace {

using Bench = CalibrationBench;
const Cvd::Coefficients kProbe = kBenchProbe;

// The set-up's lines in the head of run file Name.
int setupLines(const QString& name)
{
    return int(fileLines(name).filter(QRegularExpression(QStringLiteral("^setup,"))).size());
}

} // namespace

class TestCalWindow : public QObject {
    Q_OBJECT
private slots:
    void commandsOfARunAndSettingsPutBack();
    void lostPortPausesTheRun();
    void recordsWhenStableAndResumesFromTheFile();
    void readingsWithoutAPoint();
    void driftingBathNeverRecords();
    void bathMovingDuringARecording();
    void fullDiskStopsTheRun();
    void averagesKeepTheirPrecision();
    void tablesForThePages();
    void correctionTableOnTheInstrumentsCurve_data();
    void correctionTableOnTheInstrumentsCurve();
    void printedReport();
    void reportOfAFittedRun();
    void setUpKeptBetweenRuns();
};

void TestCalWindow::commandsOfARunAndSettingsPutBack()
{
    Bench b;
    b.host.state.Units = 2; // K
    b.host.state.Input = 2; // A-B
    b.window->bStartClick();
    QVERIFY(b.serve(2));
    // Reference, probe, probe, reference: the probe's second reading needs no switch.
    const QStringList pair{"IN A", "ME", "IN B", "ME", "ME", "IN A", "ME"};
    QCOMPARE(b.host.events.mid(0, 16), QStringList({"UN OH", "SU"}) + pair + pair);
    b.window->bStopClick();
    QCOMPARE(b.host.events.mid(b.host.events.size() - 3), QStringList({"UN K", "IN A-B", "SU"}));
    QVERIFY(!b.window->isRunning());
    // A reading that does not come is asked for again.
    b.window->bStartClick();
    QVERIFY(QTest::qWaitFor([&] { return b.host.events.last() == QLatin1String("ME"); }));
    const int sent = int(b.host.events.size());
    QTest::qWait(CalibrationReader::ReplyLimitMs + 300);
    QCOMPARE(b.host.events.mid(sent), QStringList({"IN A", "ME"}));
}

void TestCalWindow::lostPortPausesTheRun()
{
    Bench b;
    b.window->bStartClick();
    QVERIFY(b.serve(1));
    b.host.active = false;
    QVERIFY(QTest::qWaitFor([&] { return b.window->reader().paused(); }, 3000));
    QVERIFY(b.window->statusText().contains(QStringLiteral("port is closed")));
    QVERIFY(b.window->isRunning());
    const int sent = int(b.host.events.size());
    QTest::qWait(1500);
    QCOMPARE(b.host.events.size(), sent); // nothing goes out meanwhile
    b.host.active = true;
    QVERIFY(b.serve(1));
    QVERIFY(!b.window->reader().paused());
    QVERIFY(!b.window->statusText().contains(QStringLiteral("Paused")));
    // Back: the units are set again before the next reading.
    QCOMPARE(b.host.events.mid(sent, 3), QStringList({"UN OH", "SU", "IN A"}));
}

void TestCalWindow::recordsWhenStableAndResumesFromTheFile()
{
    Bench b;
    b.window->findChild<QCheckBox*>()->setChecked(true); // "Record when stable"
    b.window->bStartClick();
    // Ten seconds of window: five pairs two seconds apart, then three recorded.
    QVERIFY(b.serve(4));
    QVERIFY(!b.window->isStable());
    QVERIFY(b.label(QStringLiteral("Stability"))
                ->text()
                .startsWith(QStringLiteral("Waiting for stability: 6 s of 10 s read, sd ")));
    QVERIFY(b.serve(1));
    QVERIFY(b.window->isStable());
    QVERIFY(b.serve(3));
    const CalPoint first = b.window->points()[0];
    QVERIFY(first.recorded);
    QCOMPARE(first.pairs, 3);
    QVERIFY(std::fabs(first.referenceCelsius) < 0.0005);
    QVERIFY(std::fabs(first.probeOhms - Cvd::resistance(kProbe, 0.0)) < 0.0003);
    QVERIFY(first.referenceSd > 0.0005 && first.referenceSd < 0.0015);
    QCOMPARE(first.started.secsTo(first.ended), 4);
    // On to the next point, which the bath has not reached: nothing recorded.
    QCOMPARE(b.window->currentPoint(), 1);
    QVERIFY(b.serve(12));
    QVERIFY(!b.window->points()[1].recorded);

    // By hand, on the first point again: the newest recording counts.
    b.window->findChild<QTableWidget*>()->setCurrentCell(0, 0);
    b.bath = 0.01;
    b.window->bRecordClick();
    QVERIFY(b.label(QStringLiteral("Recording progress"))->text() == "Reading 1 of 3");
    QVERIFY(b.serve(3));
    QVERIFY(std::fabs(b.window->points()[0].referenceCelsius - 0.01) < 0.0005);
    b.window->bStopClick();

    const QString file = b.window->runFileName();
    QCOMPARE(file, QStringLiteral("Cal 20260302090000.csv"));
    const QStringList lines = fileLines(file);
    QCOMPARE(lines.value(0), RunFile::header());
    QCOMPARE(lines.filter(QStringLiteral(",point,")).size(), 2);
    // The header, the set-up, the plan of two points, the readings and the
    // two recordings.
    const int head = 1 + setupLines(file) + 2;
    QCOMPARE(lines.size(), head + 2 * b.pairs + 2);
    QCOMPARE(lines.value(head - 2), QStringLiteral("plan,1,0.000"));
    // A pair's time: the middle of its readings at 0.5, 1, 1.5 and 2 s.
    QVERIFY2(lines.value(head).startsWith(QStringLiteral("2026-03-02T09:00:01.250")),
             qPrintable(lines.value(head)));
    QVERIFY2(lines.value(head).contains(QStringLiteral(",0.000,A,99.9996")),
             qPrintable(lines.value(head)));

    // A new window resumes the run: its points, the newest recording, and
    // further lines go to the same file.
    b.window.reset();
    CalibrationWindow again(b.host);
    QVERIFY(again.openRun(file));
    QCOMPARE(again.points().size(), 2);
    QVERIFY(again.points()[0].recorded && !again.points()[1].recorded);
    QVERIFY(std::fabs(again.points()[0].referenceCelsius - 0.01) < 0.0005);
    QCOMPARE(again.points()[0].pairs, 3);
    QCOMPARE(again.runFileName(), file);
}

// Readings taken while the table holds no point are kept, and make no point
// when the run is opened again.
void TestCalWindow::readingsWithoutAPoint()
{
    Bench b(QStringLiteral(" "));
    QVERIFY(b.window->points().isEmpty());
    b.window->bStartClick();
    QVERIFY(b.serve(2));
    b.window->bStopClick();
    const QStringList lines = fileLines(b.window->runFileName());
    const int head = 1 + setupLines(b.window->runFileName());
    QCOMPARE(lines.size(), head + 4);
    QVERIFY2(lines[head].contains(QStringLiteral(",,A,")), qPrintable(lines[head]));
    CalibrationWindow again(b.host);
    QVERIFY(again.openRun(b.window->runFileName()));
    QVERIFY(again.points().isEmpty());
    QVERIFY(again.statusText().contains(QStringLiteral("4 reading(s)")));
    QVERIFY2(!again.statusText().contains(QStringLiteral("left out")),
             qPrintable(again.statusText()));
}

void TestCalWindow::driftingBathNeverRecords()
{
    Bench b;
    b.window->findChild<QCheckBox*>()->setChecked(true);
    b.window->bStartClick();
    // 20 mK a minute: twice the drift limit.
    QVERIFY(b.serve(20, [&](int) { b.bath += 0.020 / 30.0; }));
    QVERIFY(!b.window->isStable());
    QVERIFY(!b.window->points()[0].recorded);
    QVERIFY(
        b.label(QStringLiteral("Reference settling"))->text().contains(QStringLiteral("mK/min")));
}

// A recording "Record when stable" started is dropped when the bath moves
// under it; one asked for by hand goes on, and is kept marked "unstable" and
// left out of the fit.
void TestCalWindow::bathMovingDuringARecording()
{
    Bench b;
    b.window->findChild<QCheckBox*>()->setChecked(true);
    b.window->bStartClick();
    QVERIFY(b.serve(5)); // stable: the recording starts with the next pair
    QVERIFY(b.window->isStable());
    QVERIFY(b.serve(1));
    b.bath = 0.5;
    QVERIFY(b.serve(2));
    QVERIFY(!b.window->points()[0].recorded);
    QVERIFY(b.window->statusText().contains(QStringLiteral("dropped")));
    QVERIFY(b.label(QStringLiteral("Recording progress"))->text().isEmpty());

    b.window->findChild<QCheckBox*>()->setChecked(false);
    b.window->bRecordClick();
    QVERIFY(b.serve(1));
    b.bath = 0.7;
    QVERIFY(b.serve(2));
    const CalPoint& p = b.window->points()[0];
    QVERIFY(p.recorded);
    QVERIFY(p.referenceSd > 0.1);
    QCOMPARE(p.flags, QStringList{CalChecks::Unstable});
    QVERIFY(!p.included);
    QVERIFY2(b.window->statusText().contains(QStringLiteral("Point 0 °C recorded but marked: the "
                                                            "reference's standard deviation was")),
             qPrintable(b.window->statusText()));
    QVERIFY(b.window->statusText().contains(QStringLiteral("Left out of the fit.")));
    b.window->bFitClick();
    QVERIFY(!b.window->lastFit().ok); // its only recorded point is left out
}

void TestCalWindow::fullDiskStopsTheRun()
{
    if (!FileSizeLimit::available())
        QSKIP("No file size limit here.");
    Bench b;
    b.window->bStartClick();
    QVERIFY(b.serve(1));
    const QString file = b.window->runFileName();
    const qint64 size = QFile(file).size();
    {
        FileSizeLimit limit(size + 20); // part of the next line
        b.serve(1);
    }
    QVERIFY(!b.window->isRunning());
    QVERIFY(b.dialogs.texts().join(' ').contains(QStringLiteral("Cannot write")));
    const QStringList lines = fileLines(file);
    QCOMPARE(QFile(file).size(), size); // no part of a line stays
    QCOMPARE(lines.size(), 1 + setupLines(b.window->runFileName()) + 2 + 2);
}

void TestCalWindow::averagesKeepTheirPrecision()
{
    PairAverager averager;
    CalPoint point;
    averager.fill(point);
    QVERIFY(!point.recorded);
    const double ohms[] = {390.48111, 390.48113, 390.48109, 390.48111};
    for (double o : ohms)
        averager.add(849.99, o);
    averager.fill(point);
    QVERIFY(point.recorded);
    QCOMPARE(point.pairs, 4);
    QVERIFY(std::fabs(point.probeOhms - 390.48111) < 1e-9);
    QVERIFY(std::fabs(point.probeSd - std::sqrt(8e-10 / 3)) < 1e-10);
    QCOMPARE(point.referenceSd, 0.0);
}

void TestCalWindow::tablesForThePages()
{
    QVector<CalPoint> points{recordedPoint(200, 200.002), CalPoint(), recordedPoint(0, 0.001),
                             recordedPoint(100, 99.998)};
    const CalResults::TableRows probe = CalResults::probeTable(points);
    QCOMPARE(probe.leftOut, 0);
    QCOMPARE(probe.rows.size(), 3);
    QCOMPARE(probe.rows[0], qMakePair(QString::number(Cvd::resistance(kProbe, 0.001), 'f', 4),
                                      QStringLiteral("0.001")));
    QCOMPARE(probe.rows[2].second, QStringLiteral("200.002"));
    // The correction: the reference minus what the instrument's curve makes of
    // the probe's ohms. With the nominal curve this probe reads about 0.13 K
    // high at 0 C; with the probe's own coefficients it reads the reference.
    const CalResults::TableRows correction = CalResults::correctionTable(points, Cvd::nominal());
    QCOMPARE(correction.rows.size(), 3);
    const double shown = Cvd::temperature(Cvd::nominal(), Cvd::resistance(kProbe, 0.001));
    QCOMPARE(correction.rows[0].first, QString::number(shown, 'f', 3));
    QCOMPARE(correction.rows[0].second, QString::number(0.001 - shown, 'f', 3));
    QVERIFY(correction.rows[0].second.startsWith(QStringLiteral("-0.12")));
    const CalResults::TableRows own = CalResults::correctionTable(points, kProbe);
    QCOMPARE(own.rows[0], qMakePair(QStringLiteral("0.001"), QStringLiteral("0.000")));
    QCOMPARE(own.rows[2], qMakePair(QStringLiteral("200.002"), QStringLiteral("0.000")));
    // Ten rows at most.
    for (int i = 0; i < 9; ++i)
        points.append(recordedPoint(300 + 10 * i, 300 + 10 * i));
    QCOMPARE(CalResults::probeTable(points).rows.size(), 10);
    QCOMPARE(CalResults::probeTable(points).leftOut, 2);
    QCOMPARE(CalResults::correctionTable(points, Cvd::nominal()).leftOut, 2);
    QCOMPARE(CalResults::probeTable(points).rows.last().second, QStringLiteral("360.000"));

    QCOMPARE(CalResults::fixedText(-0.004, 2), QStringLiteral("0.00"));
    QCOMPARE(CalResults::fixedText(-0.006, 2), QStringLiteral("-0.01"));
    QCOMPARE(CalResults::fixedText(-20.0, 0), QStringLiteral("-20"));
    QCOMPARE(CalResults::coefficientTexts(kProbe),
             QStringList({"3.910000E-03", "-5.800000E-07", "-4.000000E-12", "100.050000"}));
}

void TestCalWindow::correctionTableOnTheInstrumentsCurve_data()
{
    QTest::addColumn<int>("coeffMode");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("unanswered"); // a coefficient read that gets no reply
    QTest::addColumn<QString>("firstRow");   // empty: an error and no table
    // The reference is on A: the probe's channel is B.
    QTest::newRow("mode off: nominal curve") << 0 << true << QString() << "-0.128";
    QTest::newRow("mode A: nominal curve") << 1 << true << QString() << "-0.128";
    QTest::newRow("mode B: the instrument's coefficients") << 2 << true << QString() << "0.000";
    QTest::newRow("mode AB: the instrument's coefficients") << 3 << true << QString() << "0.000";
    QTest::newRow("port closed") << 2 << false << QString() << QString();
    QTest::newRow("Rt0 not answered") << 2 << true << "R@" << QString();
}

// "Use in correction table" converts the probe's ohms as the instrument does
// now: with its own coefficients, read from it, when its coefficient mode
// covers the probe's channel; the replies to those reads reach no page.
void TestCalWindow::correctionTableOnTheInstrumentsCurve()
{
    QFETCH(int, coeffMode);
    QFETCH(bool, portOpen);
    QFETCH(QString, unanswered);
    QFETCH(QString, firstRow);
    Bench b;
    const QString file = b.folder.dir.filePath(QStringLiteral("Cal 1.csv"));
    {
        RunFile run;
        run.create(file, plainSetup(b.clock.now()), {});
        for (double t : {0.0, 100.0}) {
            CalPoint p = recordedPoint(t, t);
            p.started = p.ended = b.clock.now();
            run.appendPoint(QLatin1Char('B'), p);
        }
    }
    QVERIFY(b.window->openRun(file));
    // The instrument holds the probe's own coefficients.
    const QMap<QString, QString> stored{{QStringLiteral("X@"), QStringLiteral("3.9100E-03")},
                                        {QStringLiteral("Y@"), QStringLiteral("-5.8000E-07")},
                                        {QStringLiteral("Z@"), QStringLiteral("-4.0000E-12")},
                                        {QStringLiteral("R@"), QStringLiteral("100.0500")}};
    QStringList taken;
    b.host.answer = [&](const QString& command) {
        if (command == QLatin1String("SU"))
            b.host.state.CoeffMode = coeffMode;
        if (stored.contains(command) && command != unanswered &&
            b.window->takeCoefficient(command.at(0), {QStringLiteral("0"), stored[command]}))
            taken << command;
    };
    b.host.active = portOpen;
    b.host.events.clear();
    QVector<QPair<QString, QString>> rows;
    connect(b.window.get(), &CalibrationWindow::correctionTableReady,
            [&](const QVector<QPair<QString, QString>>& r) { rows = r; });
    b.window->bUseCorrectionTableClick();

    if (firstRow.isEmpty()) {
        QVERIFY(rows.isEmpty());
        QCOMPARE(b.dialogs.boxes.size(), 1);
        QCOMPARE(b.dialogs.boxes[0].kind, QStringLiteral("error"));
        QVERIFY2(b.dialogs.boxes[0].text.contains(portOpen ? QStringLiteral("did not answer \"R@\"")
                                                           : QStringLiteral("the port is closed")),
                 qPrintable(b.dialogs.boxes[0].text));
        return;
    }
    QVERIFY2(b.dialogs.boxes.isEmpty(), qPrintable(b.dialogs.texts().join('\n')));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].second, firstRow);
    const bool fromInstrument = coeffMode >= 2;
    const QStringList sent =
        fromInstrument ? QStringList{"SU", "X@", "Y@", "Z@", "R@"} : QStringList{"SU"};
    QCOMPARE(b.host.events, sent);
    QCOMPARE(taken.size(), fromInstrument ? 4 : 0);
    // A coefficient reply for a read the window did not send is not its own.
    QVERIFY(!b.window->takeCoefficient(QLatin1Char('X'), {QStringLiteral("0"), stored["X@"]}));
}

void TestCalWindow::printedReport()
{
    if (!pdfToolsInstalled())
        QSKIP("pdftotext is not installed.");
    Bench b(QStringLiteral("0;100;200;300"));
    QVector<CalPoint> points{recordedPoint(0, 0), recordedPoint(100, 100), recordedPoint(200, 200)};
    points[1].referenceCelsius += 0.002;
    const Cvd::Fit fit = Cvd::fit(CalResults::fitPoints(points));
    CalResults::ReportHeader header;
    header.setup.model = QStringLiteral("QZ7731");
    header.setup.firmware = QStringLiteral("2");
    header.setup.referenceName = QStringLiteral("SPRT-7");
    const QStringList lines = CalResults::reportLines(header, points, fit);
    QCOMPARE(lines.filter(QStringLiteral("Instrument: QZ7731, firmware 2")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Reference: SPRT-7, channel A")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Probe under test: channel B")).size(), 1);
    QVERIFY(lines.filter(QStringLiteral("(nominal)")).size() == 1); // C
    QVERIFY(lines.last().startsWith(QStringLiteral("Residuals of the fitted points: RMS")));
    QVERIFY(CalResults::reportLines(header, points.mid(0, 0), Cvd::fit({}))
                .last()
                .startsWith(QStringLiteral("No fit:")));

    // Through the window: the printer dialog, then the lines and the plot.
    const QString pdf = b.folder.dir.filePath(QStringLiteral("report.pdf"));
    appPrinter().setOutputFormat(QPrinter::PdfFormat);
    appPrinter().setOutputFileName(pdf);
    b.dialogs.printerAnswer = true;
    b.window->bFitClick(); // no recorded points: no fit, still a report
    b.window->bPrintClick();
    const QString text = pdfLines(pdf).join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("Probe calibration report")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("There are no points")),
             qPrintable(text)); // "No fit:" (a ligature)
    QVERIFY(text.contains(QStringLiteral("300.000 (not recorded)")));
}

// A run file of three points opened, fitted and printed: coefficients,
// residuals and the plot after the lines.
void TestCalWindow::reportOfAFittedRun()
{
    if (!pdfToolsInstalled())
        QSKIP("pdftotext is not installed.");
    Bench b;
    const QString file = b.folder.dir.filePath(QStringLiteral("Cal 1.csv"));
    {
        RunFile run;
        run.create(file, plainSetup(b.clock.now()), {});
        for (double t : {0.0, 100.0, 200.0}) {
            CalPoint p = recordedPoint(t, t + (t == 100.0 ? 0.002 : 0.0));
            p.probeOhms = Cvd::resistance(kProbe, t);
            p.started = p.ended = b.clock.now();
            run.appendPoint(QLatin1Char('B'), p);
        }
    }
    QVERIFY(b.window->openRun(file));
    b.window->bFitClick();
    QVERIFY(b.window->lastFit().ok);
    const QString pdf = b.folder.dir.filePath(QStringLiteral("fitted.pdf"));
    appPrinter().setOutputFormat(QPrinter::PdfFormat);
    appPrinter().setOutputFileName(pdf);
    b.dialogs.printerAnswer = true;
    b.window->bPrintClick();
    const QString text = pdfLines(pdf).join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("Residuals of the fitted points: RMS 0.00 mK")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("0 degrees of freedom: the residuals cannot show the "
                                          "fit's quality")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("R0 100.050000")));
    // The plot follows the lines as a picture.
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(images.waitForFinished(10000));
    const QStringList rows = QString::fromLatin1(images.readAllStandardOutput()).split('\n');
    QVERIFY2(rows.filter(QStringLiteral(" image ")).size() == 1, qPrintable(rows.join('\n')));
}

void TestCalWindow::setUpKeptBetweenRuns()
{
    Bench b;
    auto edit = [&](CalibrationWindow& w, const char* name) {
        for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
            if (e->accessibleName() == QLatin1String(name))
                return e;
        }
        return static_cast<QLineEdit*>(nullptr);
    };
    edit(*b.window, "Reference name")->setText(QStringLiteral("SPRT 25"));
    edit(*b.window, "Reference R0")->setText(QStringLiteral("25.5021"));
    b.window->findChild<QComboBox*>(QStringLiteral("referenceChannel"))->setCurrentIndex(1);
    b.window->bAddPointClick();
    b.window->close();
    {
        // Freed while open (with the main window): the set-up is kept as well.
        CalibrationWindow open(b.host);
        open.show();
        edit(open, "Reference serial")->setText(QStringLiteral("S-9"));
    }
    CalibrationWindow again(b.host);
    QCOMPARE(edit(again, "Reference serial")->text(), QStringLiteral("S-9"));
    QCOMPARE(edit(again, "Reference name")->text(), QStringLiteral("SPRT 25"));
    QCOMPARE(edit(again, "Reference R0")->text(), QStringLiteral("25.5021"));
    QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("referenceChannel"))->currentText(),
             QStringLiteral("B"));
    QCOMPARE(again.points().size(), 3);
    QCOMPARE(again.points()[2].setPoint, 150.0);
}

QTEST_MAIN(TestCalWindow)
#include "tst_calwindow.moc"
