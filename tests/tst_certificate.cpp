// The calibration certificate: written from a small run's results and read
// back (pdftotext) for what a laboratory signs; every page numbered "Page n
// of m"; a long table carried on to the next page under its heading; no
// picture in the file; the number taken from the settings' counter only when
// the file was written whole; the details kept for the next certificate.
#include "CalibrationResults.h"
#include "CertificateDialog.h"
#include "CertificateReport.h"
#include "Registry.h"
#include "TestDoubles.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

namespace {

const QDateTime kStart(QDate(2026, 3, 10), QTime(9, 0), Qt::OffsetFromUTC, 3600);

// A probe a little off the nominal curve.
Cvd::Coefficients probeCurve()
{
    Cvd::Coefficients k;
    k.r0 = 100.0213;
    k.a = 3.90912e-3;
    k.b = -5.7931e-7;
    k.c = -4.183e-12;
    return k;
}

// Results of Count recorded points from 0 C up (each 10 readings pairs
// about 40 min apart), fitted by CVD, each with its budget, the curve's U(t)
// over the validity range and conformity to class A.
RunSetup runSetup()
{
    RunSetup s;
    s.recorded = true;
    s.model = QStringLiteral("QZ7731");
    s.instrumentSerial = QStringLiteral("IS-0042");
    s.firmware = QStringLiteral("2.1");
    s.resolution = QStringLiteral("high");
    s.referenceName = QStringLiteral("SPRT Ref-9");
    s.referenceSerial = QStringLiteral("RS-1189");
    s.reference = Cvd::nominal();
    s.probeSerial = QStringLiteral("PX-31416");
    s.started = kStart;
    return s;
}

RunResults results(int count)
{
    RunResults r;
    r.setup = runSetup();
    for (int i = 0; i < count; ++i) {
        CalPoint p;
        p.number = i + 1;
        p.setPoint = count == 3 ? 100.0 * i : 10.0 * i;
        p.recorded = true;
        p.referenceCelsius = p.setPoint + 0.0123 - 0.0005 * i;
        p.referenceSd = 0.0004;
        // A few mK off the curve, so that the residuals are not all nil.
        p.probeOhms = Cvd::resistance(probeCurve(), p.referenceCelsius + 0.002 * ((i % 3) - 1));
        p.probeSd = 0.00012;
        p.pairs = 10;
        p.started = kStart.addSecs(2400 * i);
        p.ended = p.started.addSecs(300);
        r.points << p;
    }
    r.cvdFit = CalResults::fitRun(r.points);
    r.fitted = r.cvdFit.ok;
    r.pointFits = CalResults::pointFits(r.points, r.cvdFit);
    r.fitLines = CalResults::fitLines(r.points, r.cvdFit);
    for (const CalPoint& p : r.points) {
        Uncertainty::PointInputs in;
        in.pairs = p.pairs;
        in.referenceSdK = p.referenceSd;
        in.probeSdOhms = p.probeSd;
        in.probeKPerOhm = 1.0 / Cvd::slope(r.cvdFit.coefficients, p.referenceCelsius);
        in.certificateUK = 0.010;
        in.driftK = 0.002;
        in.bathStabilityK = 0.0015;
        in.bathUniformityK = 0.003;
        in.resolutionStepOhms = 0.0001;
        in.selfHeatingK = 0.001;
        PointUncertainty u;
        u.budget = Uncertainty::pointBudget(in);
        u.ok = u.budget.ok;
        r.pointUncertainties << u;
    }
    const Uncertainty::Curve c = Uncertainty::curve(r.cvdFit, CalResults::fitPoints(r.points),
                                                    r.pointUncertainties[0].budget.combinedK);
    r.curve.ok = c.ok;
    r.curve.degreesOfFreedom = c.degreesOfFreedom;
    r.curve.residualSdK = c.residualSdK;
    r.curve.pointsUsed = count;
    r.curve.fromCelsius = r.cvdFit.coldest;
    r.curve.toCelsius = r.cvdFit.warmest;
    r.curve.overRange = Uncertainty::curveOverRange(c, Uncertainty::validityRange(r.cvdFit, 21));
    for (const auto& p : r.curve.overRange)
        r.curve.largestUK = std::max(r.curve.largestUK, p.expandedK);
    r.conformity.toleranceClass = QStringLiteral("A");
    r.conformity.fromCelsius = r.cvdFit.coldest;
    r.conformity.toCelsius = r.cvdFit.warmest;
    r.conformity.words = QStringLiteral("Largest deviation plus U: 41 mK of the 550 mK allowed.");
    return r;
}

CertificateDetails details()
{
    CertificateDetails d;
    d.laboratoryName = QStringLiteral("Harbour Thermometry Laboratory");
    d.laboratoryAddress = QStringLiteral("12 Quay Street\nPortsby");
    d.customer = QStringLiteral("Kestrel Foods Ltd");
    d.itemDescription = QStringLiteral("Pt100 probe, 4 wires, 6 mm x 300 mm");
    d.itemSerial = QStringLiteral("PX-31416");
    d.referenceCertificate = QStringLiteral("NRL-T-2025-118");
    d.referenceCalibrated = QDate(2025, 6, 2);
    d.referenceDue = QDate(2027, 6, 2);
    d.immersionMm = QStringLiteral("250");
    d.sensingCurrentMa = QStringLiteral("1.0");
    d.ambientTemperature = QStringLiteral("23 ± 2 °C");
    d.ambientHumidity = QStringLiteral("45 ± 10 %rh");
    d.operatorName = QStringLiteral("Ada Quill");
    d.approverName = QStringLiteral("Bram Oster");
    return d;
}

// Standard output of a poppler tool; empty when it fails.
QString tool(const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.start(name, arguments);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages' text as pdftotext -layout gives it.
QStringList pages(const QString& pdf)
{
    QStringList list =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    if (!list.isEmpty() && list.last().trimmed().isEmpty())
        list.removeLast();
    return list;
}

// A copy of Pdf in the folder CERTIFICATE_PDF_DIR names, if any, to look at.
void keep(const QString& pdf, const QString& name)
{
    const QString folder = qEnvironmentVariable("CERTIFICATE_PDF_DIR");
    if (folder.isEmpty())
        return;
    QFile::remove(QDir(folder).filePath(name));
    QFile::copy(pdf, QDir(folder).filePath(name));
}

QString mk(double kelvin)
{
    return CalResults::fixedText(kelvin * 1000.0, 2);
}

} // namespace

class TestCertificate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsBack();
    void its90ReferenceAndFit();
    void pagesAndTables_data();
    void pagesAndTables();
    void numberTakenOnlyWhenWritten_data();
    void numberTakenOnlyWhenWritten();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCertificate::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("poppler-utils (pdftotext, pdfimages) are not installed.");
    // Numbers keep the full stop whatever the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestCertificate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Registry::setFileOverride(m_dir->filePath(QStringLiteral("settings.ini")));
}

void TestCertificate::cleanup()
{
    Registry::setFileOverride(QString());
    m_dir.reset();
}

// Every field a laboratory signs, read back from the PDF.
void TestCertificate::readsBack()
{
    const RunResults r = results(3);
    QVERIFY(r.cvdFit.ok);
    CertificateIssue issue{QStringLiteral("MCP-2026-0007"), kStart.addDays(2), details()};
    const QString pdf = m_dir->filePath(QStringLiteral("c.pdf"));
    writeCertificate(pdf, r, issue);
    keep(pdf, QStringLiteral("certificate.pdf"));

    const QStringList text = pages(pdf);
    const QString all = text.join(QLatin1Char('\n'));
    QVERIFY2(text.size() >= 2, qPrintable(all));
    const QStringList expected{
        QStringLiteral("Calibration certificate"),
        QStringLiteral("MCP-2026-0007"),
        QStringLiteral("Date of issue"),
        QStringLiteral("2026-03-12 09:00 UTC+01:00"),
        QStringLiteral("Harbour Thermometry Laboratory"),
        QStringLiteral("12 Quay Street"),
        QStringLiteral("Kestrel Foods Ltd"),
        QStringLiteral("Pt100 probe, 4 wires, 6 mm x 300 mm"),
        QStringLiteral("PX-31416"),
        QStringLiteral("SPRT Ref-9"),
        QStringLiteral("RS-1189"),
        QStringLiteral("NRL-T-2025-118, calibrated on 2025-06-02, next calibration due on "
                       "2027-06-02"),
        QStringLiteral("Callendar-Van Dusen coefficients: R0 = 100.000000 Ω"),
        QStringLiteral("Comparison with a reference thermometer in a stirred bath"),
        QStringLiteral("250 mm"),
        QStringLiteral("1.0 mA"),
        QStringLiteral("23 ± 2 °C"),
        QStringLiteral("45 ± 10 %rh"),
        // The first point's start, the last point's end.
        QStringLiteral("from 2026-03-10 09:00 UTC+01:00 to 2026-03-10 10:25 UTC+01:00"),
        QStringLiteral("0 (points fitted minus coefficients fitted)"),
        QStringLiteral("0.01 °C to 200.01 °C"),
        QStringLiteral("nominal, not fitted"),
        QStringLiteral("conforms to tolerance class A of IEC 60751 from 0.01 °C to 200.01 °C"),
        QStringLiteral("Largest deviation plus U: 41 mK of the 550 mK allowed."),
        QStringLiteral("Type A, probe (mean)"),
        QStringLiteral("Expanded uncertainty U"),
        QStringLiteral("Ada Quill"),
        QStringLiteral("Bram Oster"),
        QStringLiteral("Signature"),
        QStringLiteral("calibrated under certificate NRL-T-2025-118"),
    };
    // pdftotext -layout may break a long sentence at the column's edge.
    QString flat = all;
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const QString& e : expected)
        QVERIFY2(flat.contains(e), qPrintable(e + QStringLiteral("\n---\n") + all));

    // Each point's row: set point, reference, ohms, residual and U.
    for (int i = 0; i < r.points.size(); ++i) {
        const CalPoint& p = r.points[i];
        const QString row = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(CalResults::fixedText(p.setPoint, 2),
                                     CalResults::fixedText(p.referenceCelsius, 4),
                                     CalResults::fixedText(p.probeOhms, 5),
                                     CalResults::fixedText(r.pointFits[i].residualMk, 2),
                                     mk(r.pointUncertainties[i].budget.expandedK));
        QVERIFY2(flat.contains(row), qPrintable(row + QStringLiteral("\n---\n") + all));
    }
    // The coefficients to eight significant digits.
    const Cvd::Coefficients& k = r.cvdFit.coefficients;
    for (const QString& c : {CalResults::fixedText(k.r0, 6), QString::number(k.a, 'E', 7),
                             QString::number(k.b, 'E', 7)})
        QVERIFY2(flat.contains(c), qPrintable(c + QStringLiteral("\n---\n") + all));
    // U(t) at both ends of the validity range.
    QVERIFY(flat.contains(QStringLiteral("0.01 %1").arg(mk(r.curve.overRange.front().standardK))));
    QVERIFY(flat.contains(mk(r.curve.overRange.back().expandedK)));

    // Every page says which it is; the drawing holds no picture.
    for (int n = 0; n < text.size(); ++n)
        QVERIFY2(text[n].contains(QStringLiteral("Page %1 of %2").arg(n + 1).arg(text.size())),
                 qPrintable(text[n]));
    const QString images = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY2(images.count(QLatin1Char('\n')) == 2, qPrintable(images)); // its heading alone
}

// A standard thermometer as the reference (its ITS-90 certificate) and under
// test (fitted by a sub-range's deviation function), through the run's
// results as computeResults gives them: the certificate names both, and the
// probe's coefficients are those its readings were made from.
void TestCertificate::its90ReferenceAndFit()
{
    RunSetup s = runSetup();
    s.its90 = Its90::Thermometer{25.4912, {Its90::SubRange::WaterToZinc, -1.2e-4, -2.1e-5}};
    s.fitChoice.kind = ProbeFitChoice::Kind::Its90;
    s.fitChoice.subRange = Its90::SubRange::WaterToZinc; // Rtpw from the water point
    s.budget.certificateUMk = 1.0;
    s.budget.driftMk = 0.5;
    s.budget.bathUniformityMk = 0.3;
    s.budget.referenceFunctionMk = 0.1;
    const Its90::Thermometer probe{25.5163, {Its90::SubRange::WaterToZinc, -1.9e-4, 1.1e-5}};
    QVector<CalPoint> points;
    for (double t : {0.01, 156.5985, 231.928, 419.527}) {
        CalPoint p;
        p.number = points.size() + 1;
        p.setPoint = std::round(t);
        p.recorded = true;
        p.referenceCelsius = t;
        p.referenceSd = 0.0002;
        p.probeOhms = Its90::resistanceAt(probe, t);
        p.probeSd = 0.00002;
        p.pairs = 10;
        p.started = kStart.addSecs(3600 * p.number);
        p.ended = p.started.addSecs(600);
        points << p;
    }
    const RunResults r = computeResults(s, points);
    QVERIFY2(r.fitted, qPrintable(r.fitError));
    const QString pdf = m_dir->filePath(QStringLiteral("its90.pdf"));
    writeCertificate(pdf, r, {QStringLiteral("MCP-2026-0031"), kStart.addDays(1), details()});
    keep(pdf, QStringLiteral("certificate-its90.pdf"));
    const QStringList text = pages(pdf);
    QString flat = text.join(QLatin1Char('\n'));
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const QStringList expected{
        QStringLiteral("ITS-90 certificate: Rtpw = 25.491200 Ω; sub-range triple point of water "
                       "to freezing point of zinc"),
        QStringLiteral("a8 = -1.2000000E-04, b8 = -2.1000000E-05"),
        // The probe's Rtpw from its water point, and its coefficients as made.
        QStringLiteral("Rtpw 25.516300 Ω from point 1"),
        QStringLiteral("a8 -1.9000000E-04"),
        QStringLiteral("b8 1.100000"), // to 1e-12
        QStringLiteral("0.01 °C to 419.53 °C, the triple point of water"),
        QStringLiteral("1 (points fitted minus coefficients fitted)"),
        QStringLiteral("Reference function"),
        r.conformity.words,
        QStringLiteral("Page %1 of %1").arg(text.size()),
    };
    for (const QString& e : expected)
        QVERIFY2(flat.contains(e), qPrintable(e + QStringLiteral("\n---\n") + flat));
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY(r.pointUncertainties[i].ok);
        const QString u = mk(r.pointUncertainties[i].budget.expandedK);
        QVERIFY2(flat.contains(CalResults::fixedText(points[i].probeOhms, 5)), qPrintable(flat));
        QVERIFY2(flat.contains(u), qPrintable(u));
    }
}

// A table too long for a page goes on under its heading on the next.
void TestCertificate::pagesAndTables_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("one point") << 1;
    QTest::newRow("forty points") << 40;
}

void TestCertificate::pagesAndTables()
{
    QFETCH(int, points);
    const RunResults r = results(points);
    const QString pdf = m_dir->filePath(QStringLiteral("long.pdf"));
    writeCertificate(pdf, r, {QStringLiteral("N-1"), kStart, details()});
    keep(pdf, QStringLiteral("certificate-%1-points.pdf").arg(points));
    const QStringList text = pages(pdf);
    QVERIFY(!text.isEmpty());
    for (int n = 0; n < text.size(); ++n)
        QVERIFY2(text[n].contains(QStringLiteral("Page %1 of %2").arg(n + 1).arg(text.size())),
                 qPrintable(text[n]));
    // Each point's row once; a page with rows of the points' table has its
    // heading above them.
    int rows = 0;
    for (const QString& page : text) {
        const QStringList lines = page.split(QLatin1Char('\n'));
        int heading = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(QStringLiteral("Reference °C")))
                heading = i;
            if (lines[i].contains(QStringLiteral("2026-03-")) &&
                lines[i].trimmed().contains(QRegularExpression(QStringLiteral("^\\d+ ")))) {
                QVERIFY2(heading >= 0 && heading < i, qPrintable(page));
                ++rows;
            }
        }
    }
    QCOMPARE(rows, points);
}

// OK writes the file and takes the next number; a failed write, or details
// a certificate cannot be issued with, show one box, leave the dialog open
// and take no number. The details are kept for the next certificate.
void TestCertificate::numberTakenOnlyWhenWritten_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("words");
    QTest::newRow("written") << QString() << QString();
    QTest::newRow("folder is a file") << QStringLiteral("folder") << QStringLiteral("Cannot");
    QTest::newRow("reference overdue")
        << QStringLiteral("overdue") << QStringLiteral("was due on 2026-03-01");
    QTest::newRow("no approver") << QStringLiteral("approver") << QStringLiteral("approver");
    QTest::newRow("date unreadable") << QStringLiteral("date") << QStringLiteral("yyyy-mm-dd");
}

void TestCertificate::numberTakenOnlyWhenWritten()
{
    QFETCH(QString, fault);
    QFETCH(QString, words);
    PinnedClock clock(kStart.addDays(1));
    ScopedClock useClock(&clock);
    RecordingDialogs boxes;
    ScopedDialogs useBoxes(&boxes);
    const RunResults r = results(3);
    {
        Registry registry;
        details().save(registry);
        CertificateNumbering::used(registry, QStringLiteral("MCP-2026-"), 6);
    }

    Registry registry;
    CertificateDialog dialog(registry, r);
    QCOMPARE(dialog.number(), QStringLiteral("MCP-2026-0007"));
    QCOMPARE(dialog.details().itemSerial, QStringLiteral("PX-31416")); // the run's
    auto edit = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    QString file = m_dir->filePath(QStringLiteral("out/MCP-2026-0007.pdf"));
    QDir(m_dir->path()).mkdir(QStringLiteral("out"));
    if (fault == QLatin1String("folder")) {
        QFile blocker(m_dir->filePath(QStringLiteral("notafolder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        file = m_dir->filePath(QStringLiteral("notafolder/c.pdf"));
    } else if (fault == QLatin1String("overdue")) {
        edit("eReferenceDue")->setText(QStringLiteral("2026-03-01"));
    } else if (fault == QLatin1String("approver")) {
        edit("eApprover")->clear();
    } else if (fault == QLatin1String("date")) {
        edit("eReferenceCalibrated")->setText(QStringLiteral("2.6.2025"));
    }
    edit("eFile")->setText(file);
    dialog.findChild<QPlainTextEdit*>("eCustomer")
        ->setPlainText(QStringLiteral("Kestrel Foods Ltd\nMill Lane"));

    if (fault.isEmpty()) {
        // A new prefix: the number and the file named after it follow.
        edit("ePrefix")->selectAll();
        QTest::keyClicks(edit("ePrefix"), QStringLiteral("HTL-"));
        QCOMPARE(dialog.number(), QStringLiteral("HTL-0007"));
        QCOMPARE(dialog.fileName(), m_dir->filePath(QStringLiteral("out/HTL-0007.pdf")));
        file = dialog.fileName();
    }
    if (fault.isEmpty() && !qEnvironmentVariableIsEmpty("CERTIFICATE_PDF_DIR"))
        dialog.grab().save(QDir(qEnvironmentVariable("CERTIFICATE_PDF_DIR"))
                               .filePath(QStringLiteral("dialog.png")));
    dialog.accept();
    if (!fault.isEmpty()) {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, QStringLiteral("error"));
        QVERIFY2(boxes.boxes[0].text.contains(words), qPrintable(boxes.boxes[0].text));
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(!QFile::exists(file));
        QVERIFY(dialog.writtenFile().isEmpty());
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), 0);
        QCOMPARE(CertificateNumbering::load(registry, QDate()).last, 6);
        return;
    }
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('\n')));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.writtenNumber(), QStringLiteral("HTL-0007"));
    QCOMPARE(dialog.writtenFile(), file);
    QVERIFY(
        pages(file).join(QString()).contains(QStringLiteral("Calibration certificate HTL-0007")));
    QCOMPARE(CertificateNumbering::load(registry, QDate()).last, 7);

    // The next certificate starts from the details kept and the next number.
    CertificateDialog next(registry, r);
    QCOMPARE(next.number(), QStringLiteral("HTL-0008"));
    QCOMPARE(next.fileName(), m_dir->filePath(QStringLiteral("out/HTL-0008.pdf")));
    const CertificateDetails kept = next.details();
    QCOMPARE(kept.customer, QStringLiteral("Kestrel Foods Ltd\nMill Lane"));
    QCOMPARE(kept.laboratoryAddress, details().laboratoryAddress);
    QCOMPARE(kept.referenceDue, details().referenceDue);
    QCOMPARE(kept.approverName, details().approverName);
    QCOMPARE(kept.traceabilityText(), details().traceabilityText());
}

QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
