// A reference described by its ITS-90 certificate: the command line's form
// read and refused, the run's temperatures taken from it (a recording
// against the certificate's own resistances), and the run file's head that
// keeps it and reads it back (a file without it reads as a CVD reference).
#include "CalibrationRun.h"
#include "Errors.h"
#include "PointRecorder.h"
#include "ReferenceCurve.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A standard thermometer's certificate, water to zinc (values of the size a
// laboratory's standard has).
Its90::Thermometer standard()
{
    Its90::Thermometer t;
    t.rtpw = 25.54321;
    t.deviation.subRange = Its90::SubRange::WaterToZinc;
    t.deviation.a = -1.2345e-4;
    t.deviation.b = -2.1e-5;
    return t;
}

} // namespace

class TestReferenceCurve : public QObject {
    Q_OBJECT
private slots:
    void readsTheCommandLineForm_data();
    void readsTheCommandLineForm();
    void recordsAgainstTheCertificate();
    void runFileKeepsTheCertificate();
};

void TestReferenceCurve::readsTheCommandLineForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: reads
    QTest::newRow("water-zinc") << "25.54321,water-zinc,-1.2345e-4,-2.1e-5" << QString();
    QTest::newRow("argon-water") << "25.5,argon-water,-1.5e-4,1.1e-5" << QString();
    QTest::newRow("water-indium, blanks") << " 100.01 , water-indium , 2e-5" << QString();
    QTest::newRow("water-silver") << "0.25,water-silver,-1e-4,-2e-5,1e-6,3e-7" << QString();
    QTest::newRow("too few fields") << "25.5,water-zinc"
                                    << "RTPW,SUB-RANGE,COEFFICIENTS";
    QTest::newRow("unknown sub-range") << "25.5,water-lead,1e-4"
                                       << "no ITS-90 sub-range";
    QTest::newRow("too many") << "25.5,water-gallium,1e-4,2e-5"
                              << "has 1 coefficient(s) (a11)";
    QTest::newRow("comma decimal") << "25,5,water-zinc,1e-4,2e-5"
                                   << "no ITS-90 sub-range";
    QTest::newRow("not a number") << "25.5,water-tin,1e-4,x"
                                  << "\"x\"";
    QTest::newRow("Rtpw of a Pt100 CVD probe") << "1000,water-tin,1e-4,2e-5"
                                               << "Rtpw of 1000";
    QTest::newRow("coefficient too large") << "25.5,water-indium,0.5"
                                           << "within ±0.01";
}

void TestReferenceCurve::readsTheCommandLineForm()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    Its90::Thermometer t;
    QString why;
    const bool ok = parseIts90Reference(text, &t, &why);
    QCOMPARE(ok, refusal.isEmpty());
    if (!ok) {
        QVERIFY2(why.contains(refusal), qPrintable(why));
        return;
    }
    // Its text reads back to the same certificate, to the last digit.
    Its90::Thermometer again;
    QVERIFY(parseIts90Reference(its90ReferenceText(t), &again, &why));
    QCOMPARE(its90ReferenceText(again), its90ReferenceText(t));
    QCOMPARE(again.rtpw, t.rtpw);
    QCOMPARE(again.deviation.a, t.deviation.a);
}

// A recording whose reference ohms are the certificate's own at 231.928 C
// (tin) and 419.527 C (zinc) gives those temperatures, not the CVD curve's.
void TestReferenceCurve::recordsAgainstTheCertificate()
{
    QTemporaryDir dir;
    RunSetup setup;
    setup.recorded = true;
    setup.started = QDateTime::currentDateTime();
    setup.its90 = standard();
    setup.pairs = 2;
    RunFile file;
    file.create(dir.filePath(QStringLiteral("run.csv")), setup, {});
    PointRecorder recorder(file);
    recorder.setSetup(setup);
    QSignalSpy recorded(&recorder, &PointRecorder::pointRecorded);
    int number = 0;
    for (double t : {231.928, 419.527}) {
        const double ohms = Its90::resistanceAt(standard(), t);
        QCOMPARE(referenceCelsius(setup, ohms), t);
        CalPoint point;
        point.number = ++number;
        point.setPoint = t;
        recorder.startRecording(point, false);
        const QDateTime now = QDateTime::currentDateTime().addSecs(number * 10);
        recorder.takePair(ohms, now, 100.0, now, nullptr);
        recorder.takePair(ohms, now.addSecs(2), 100.0, now.addSecs(2), nullptr);
        QCOMPARE(recorded.count(), number);
        const CalPoint p = recorded.last().at(0).value<CalPoint>();
        QVERIFY2(std::fabs(p.referenceCelsius - t) < 1e-6,
                 qPrintable(QString::number(p.referenceCelsius, 'f', 9)));
        // The CVD curve at those ohms is another temperature altogether.
        QVERIFY(std::fabs(Cvd::temperature(setup.reference, ohms) - t) > 10);
    }
}

void TestReferenceCurve::runFileKeepsTheCertificate()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("run.csv"));
    RunSetup setup;
    setup.recorded = true;
    setup.started = QDateTime::currentDateTime();
    setup.its90 = standard();
    RunFile file;
    file.create(name, setup, {});
    file.close();
    const RunFile::Contents contents = RunFile::read(name);
    QVERIFY(contents.setup.its90.has_value());
    QCOMPARE(its90ReferenceText(*contents.setup.its90), its90ReferenceText(standard()));

    // Without the line the reference is the CVD one.
    RunSetup cvd = setup;
    cvd.its90.reset();
    file.create(name, cvd, {});
    file.close();
    QVERIFY(!RunFile::read(name).setup.its90.has_value());

    // A certificate line that does not read refuses the file, naming its line.
    file.create(name, setup, {});
    file.close();
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    bytes.replace("water-zinc", "water-lead");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    try {
        RunFile::read(name);
        QFAIL("a head that does not read was taken");
    } catch (const FileError& e) {
        QVERIFY2(e.text().contains("line") && e.text().contains("water-lead"),
                 qPrintable(e.text()));
    }
}

QTEST_GUILESS_MAIN(TestReferenceCurve)
#include "tst_reference_curve.moc"
