// The bath controller over a pseudo-terminal playing the controller: the
// bytes its commands put on the wire, the answers it reads, a silent, garbled
// or vanished controller, the profile's checks and its settings; and the
// one-shot test the settings dialog runs.
#include "BathController.h"
#include "ClockDoubles.h"
#include "Registry.h"
#include "TestPty.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <termios.h>

// Lets BathProfile serve as a column type in the _data tables.
Q_DECLARE_METATYPE(BathProfile)

namespace {

// A controller on a pseudo-terminal that plays the bath controller, and what
// the controller said, one line a signal.
struct Rig {
    Rig()
    {
        // Readings are formatted with 'g' and 12 significant digits, so an answer of 20.000
        // becomes "set point 20" and 20.25 stays 20.25.
        QObject::connect(&bath, &BathController::temperatureRead, &bath, [this](double c) {
            lines << QStringLiteral("temperature %1").arg(c, 0, 'g', 12);
        });
        QObject::connect(&bath, &BathController::setPointRead, &bath, [this](double c) {
            lines << QStringLiteral("set point %1").arg(c, 0, 'g', 12);
        });
        QObject::connect(&bath, &BathController::noAnswer, &bath,
                         [this](const QString& why) { lines << "no answer: " + why; });
        QObject::connect(&bath, &BathController::lost, &bath,
                         [this](const QString& why) { lines << "lost: " + why; });
    }
    // Opens Profile on the pseudo-terminal.
    bool open(BathProfile profile = {})
    {
        // The port always comes from the pty, whatever the given profile held.
        profile.port = pty.path();
        QString why;
        const bool opened = pty.ok() && bath.open(profile, &why);
        if (!opened)
            qWarning("%s", qPrintable(why));
        // An open that returns true but still sets why counts as a failure here.
        return opened && why.isEmpty();
    }
    Pty pty;
    BathController bath;
    QStringList lines;
};

// A default profile pointed at the pty, for the BathTest runs.
BathProfile profileOn(const Pty& pty)
{
    BathProfile p;
    p.port = pty.path();
    return p;
}

} // namespace

class TestBathController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Drops the settings-file override set in initTestCase.
    void cleanupTestCase() { Registry::setFileOverride(QString()); }

    void commandsGoOutWithTheLineEnd_data();
    void commandsGoOutWithTheLineEnd();
    void asksAreAnsweredInOrder();
    void dataFormatReachesTheLine();
    void answersAreRead_data();
    void answersAreRead();
    void silentControllerIsGivenUpAtTheLimit();
    void vanishedPortIsLost();
    void openFailuresSayWhy_data();
    void openFailuresSayWhy();

    void profileProblems_data();
    void profileProblems();
    void planProblems_data();
    void planProblems();
    void setPointCommands_data();
    void setPointCommands();
    void settingsRoundTrip();
    void settingsOutOfFormKeepTheDefaults();

    void testSaysWhatCameBack();

private:
    QTemporaryDir m_dir;
    QString m_iniPath;
};

void TestBathController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_iniPath = m_dir.filePath(QStringLiteral("registry.ini"));
    // Every Registry built in these tests reads and writes this temporary ini file.
    Registry::setFileOverride(m_iniPath);
}

// --- on the wire ------------------------------------------------------------

void TestBathController::commandsGoOutWithTheLineEnd_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("LF") << QByteArray("\n");
}

// The set command carries the number with three decimals and a full stop; a
// set point outside the allowed ones or no number never leaves.
void TestBathController::commandsGoOutWithTheLineEnd()
{
    QFETCH(QByteArray, lineEnd);
    SkippingClock clock;
    // The clock double stays installed until the scope object is destroyed at the end of the test.
    const ScopedClock useClock(&clock);
    Rig rig;
    BathProfile profile;
    profile.lineEnd = lineEnd;
    QVERIFY(rig.open(profile));

    QVERIFY(rig.bath.setSetPoint(-5.5));
    // With the default limits of -80 and 300, 300.5 is above and -80.001 below. They and NaN
    // return false and put nothing on the wire.
    QVERIFY(!rig.bath.setSetPoint(300.5));
    QVERIFY(!rig.bath.setSetPoint(-80.001));
    QVERIFY(!rig.bath.setSetPoint(qQNaN()));
    // The limits themselves are allowed: 300.0 goes out as 300.000.
    QVERIFY(rig.bath.setSetPoint(300.0));
    // The ask is written straight after both set commands without any answer, so set commands wait
    // for none.
    rig.bath.askTemperature();
    const QByteArray expected =
        "SOUR:SPO -5.500" + lineEnd + "SOUR:SPO 300.000" + lineEnd + "MEAS:TEMP?" + lineEnd;
    QCOMPARE(rig.pty.takeAtLeast(int(expected.size()), 3000), expected);
    // After a pause nothing more is on the wire, which shows that the refused set points were
    // never sent.
    QTest::qWait(100);
    QCOMPARE(rig.pty.take(), QByteArray());

    rig.bath.close();
    QVERIFY(!rig.bath.isOpen());
    // A closed controller refuses set points.
    QVERIFY(!rig.bath.setSetPoint(20.0));
}

// Asks made together go out one at a time, each after the answer before it;
// a line nobody asked for is no answer.
void TestBathController::asksAreAnsweredInOrder()
{
    SkippingClock clock;
    const ScopedClock useClock(&clock);
    Rig rig;
    QVERIFY(rig.open());
    Pty& pty = rig.pty;

    // A line that arrives before any ask must raise no signal; at the end, lines holds only the
    // three asked answers.
    pty.send("99.9\r\n"); // unasked
    QTest::qWait(100);
    rig.bath.askTemperature();
    rig.bath.askSetPoint();
    rig.bath.askTemperature();
    // Three asks are queued, and only the first is written until its answer arrives.
    QVERIFY(rig.bath.waiting());
    QCOMPARE(pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    QTest::qWait(100);
    QCOMPARE(pty.take(), QByteArray()); // the next waits for the answer
    pty.send("20.25\r\n");
    QCOMPARE(pty.takeAtLeast(11, 3000), QByteArray("SOUR:SPO?\r\n"));
    pty.send("20.000\r\n");
    QCOMPARE(pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    pty.send("20.5\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.lines.size(), 3, 3000);
    // Answers are paired with asks in order: 20.000, answering the set-point ask, gives "set point
    // 20".
    QCOMPARE(rig.lines, (QStringList{"temperature 20.25", "set point 20", "temperature 20.5"}));
    QVERIFY(!rig.bath.waiting());
}

void TestBathController::dataFormatReachesTheLine()
{
    Rig rig;
    BathProfile profile;
    profile.baud = 19200;
    profile.dataFormat = QStringLiteral("7e2");
    QVERIFY(rig.open(profile));
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told:
    // those two are read from the component.
    const termios t = rig.pty.slaveTermios();
    // Speed and the two-stop-bit flag are read from the terminal, and CRTSCTS must be off, meaning
    // no hardware flow control.
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QVERIFY((t.c_cflag & CSTOPB) != 0);
    QVERIFY((t.c_cflag & CRTSCTS) == 0);
    // The lowercase "7e2" is accepted and gives 7 data bits, even parity and 2 stop bits on the
    // component.
    QCOMPARE(rig.bath.port().DataBits(), 7);
    QCOMPARE(rig.bath.port().ParityType(), 2); // even
    QCOMPARE(rig.bath.port().StopBits(), 2);
}

void TestBathController::answersAreRead_data()
{
    QTest::addColumn<QList<QByteArray>>("answer"); // written one part at a time
    QTest::addColumn<QString>("said");
    // %1 is the answer in quotes, with control characters shown as <U+XXXX>.
    const QString garbled =
        QStringLiteral("no answer: The bath controller answered MEAS:TEMP? with %1, which is "
                       "no number.");
    QTest::newRow("plain") << QList<QByteArray>{"100.000\r\n"} << QStringLiteral("temperature 100");
    QTest::newRow("blanks, sign, exponent")
        << QList<QByteArray>{" +1.5e2 \r\n"} << QStringLiteral("temperature 150");
    // A unit after the number is dropped.
    QTest::newRow("unit") << QList<QByteArray>{"20.1 C\r\n"} << QStringLiteral("temperature 20.1");
    QTest::newRow("degree sign") << QList<QByteArray>{"-20.1\xC2\xB0"
                                                      "C\r\n"}
                                 << QStringLiteral("temperature -20.1");
    QTest::newRow("lone CR") << QList<QByteArray>{"-5.5\r"} << QStringLiteral("temperature -5.5");
    QTest::newRow("lone LF") << QList<QByteArray>{"7\n"} << QStringLiteral("temperature 7");
    // The answer may arrive in pieces: "10", "0.5\r" and "\n" give exactly one reading, 100.5.
    QTest::newRow("in pieces") << QList<QByteArray>{"10", "0.5\r", "\n"}
                               << QStringLiteral("temperature 100.5");
    // A blank line before the answer is skipped rather than taken as the answer.
    QTest::newRow("blank line first")
        << QList<QByteArray>{"\r\n", "42\r\n"} << QStringLiteral("temperature 42");
    // Letters O in place of zeros make it no number, reported as a garbled answer.
    QTest::newRow("garbage") << QList<QByteArray>{"1O0.0O3\r\n"}
                             << garbled.arg(QStringLiteral("\"1O0.0O3\""));
    QTest::newRow("control characters") << QList<QByteArray>{"\x01\x7F"
                                                             "5\r\n"}
                                        << garbled.arg(QStringLiteral("\"<U+0001><U+007F>5\""));
    // Two numbers on one line are refused as a whole; the first is not taken.
    QTest::newRow("two numbers") << QList<QByteArray>{"20.1 20.2\r\n"}
                                 << garbled.arg(QStringLiteral("\"20.1 20.2\""));
    // 1e400 overflows a double, so it counts as no number.
    QTest::newRow("out of range") << QList<QByteArray>{"1e400\r\n"}
                                  << garbled.arg(QStringLiteral("\"1e400\""));
    // An empty line is skipped, so this ask ends only by the 2 s time-out.
    QTest::newRow("empty line")
        << QList<QByteArray>{"\r\n"}
        << QStringLiteral("no answer: The bath controller did not answer MEAS:TEMP? within 2 s.");
}

void TestBathController::answersAreRead()
{
    QFETCH(QList<QByteArray>, answer);
    QFETCH(QString, said);
    SkippingClock clock;
    const ScopedClock useClock(&clock);
    Rig rig;
    QVERIFY(rig.open());
    rig.bath.askTemperature();
    QCOMPARE(rig.pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    for (const QByteArray& part : answer) {
        rig.pty.send(part);
        QTest::qWait(50);
    }
    // A controller that has said all it will: its time runs out.
    QTest::qWait(200);
    // The clock is skipped by 2000 ms, the default reply limit, only when no line came, which
    // forces the time-out the "empty line" row expects.
    if (rig.lines.isEmpty())
        clock.skip(2000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lines, QStringList{said}, 3000);
    // Whatever the outcome, the ask is finished.
    QVERIFY(!rig.bath.waiting());
}

// A silent controller is given up exactly at the reply limit, and the ask
// queued behind it goes out then.
void TestBathController::silentControllerIsGivenUpAtTheLimit()
{
    // Time moves here through advance: 1490 ms leaves the ask waiting, and 10 more reach the 1500
    // ms limit exactly.
    SteppedClock clock;
    const ScopedClock useClock(&clock);
    Rig rig;
    BathProfile profile;
    profile.replyLimitMs = 1500;
    QVERIFY(rig.open(profile));
    rig.bath.askTemperature();
    rig.bath.askSetPoint();
    QCOMPARE(rig.pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    clock.advance(1490);
    QTest::qWait(50);
    QCOMPARE(rig.lines, QStringList());
    QCOMPARE(rig.pty.take(), QByteArray());
    clock.advance(10);
    // The time-out is checked straight after advance with no wait, and the limit is shown as 1.5
    // s.
    QCOMPARE(rig.lines, QStringList{"no answer: The bath controller did not answer MEAS:TEMP? "
                                    "within 1.5 s."});
    // The queued set-point ask is written once the first ask is given up.
    QCOMPARE(rig.pty.takeAtLeast(11, 3000), QByteArray("SOUR:SPO?\r\n"));
    QVERIFY(rig.bath.waiting());
    rig.pty.send("25\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.lines.size(), 2, 3000);
    QCOMPARE(rig.lines.last(), QStringLiteral("set point 25"));
    // Nothing outstanding: the limit says nothing more.
    clock.advance(5000);
    // Advancing 5000 ms with nothing outstanding adds no line.
    QCOMPARE(rig.lines.size(), 2);
}

// A port that goes away (a USB adapter pulled) while an answer is awaited:
// lost once, closed, and the ask outstanding ends there without a time-out.
void TestBathController::vanishedPortIsLost()
{
    SteppedClock clock;
    const ScopedClock useClock(&clock);
    Rig rig;
    QVERIFY(rig.open());
    rig.bath.askTemperature();
    QCOMPARE(rig.pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    // Closing the master end takes the line away from the slave the controller holds open.
    rig.pty.closeMaster(); // as a pulled USB adapter
    QTRY_COMPARE_WITH_TIMEOUT(rig.lines.size(), 1, 3000);
    QVERIFY2(rig.lines.first().startsWith("lost: The bath controller's port " + rig.pty.path() +
                                          " went away"),
             qPrintable(rig.lines.first()));
    QVERIFY(!rig.bath.isOpen());
    QVERIFY(!rig.bath.waiting());
    // Once lost, the controller is closed: set points are refused, and a new ask neither goes out
    // nor times out.
    QVERIFY(!rig.bath.setSetPoint(20.0));
    rig.bath.askTemperature();
    clock.advance(5000);
    QTest::qWait(100);
    QCOMPARE(rig.lines.size(), 1);
}

void TestBathController::openFailuresSayWhy_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("dataFormat");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "/dev/ttyNoSuchBathPort"
                             << "8N1"
                             << "Cannot open the bath controller's port /dev/ttyNoSuchBathPort: "
                                "not found.";
    // A port of only blanks counts as none set up.
    QTest::newRow("none set up") << " "
                                 << "8N1"
                                 << "No port is set up for the bath controller.";
    // The data format is checked before the port is opened, since the reason given is the format
    // and not the missing port.
    QTest::newRow("bad profile")
        << "/dev/ttyNoSuchBathPort"
        << "9N1"
        << "The bath controller's data format \"9N1\" is not one such as 8N1 (data bits 5 to 8, "
           "parity N, E or O, stop bits 1 or 2).";
}

void TestBathController::openFailuresSayWhy()
{
    QFETCH(QString, port);
    QFETCH(QString, dataFormat);
    QFETCH(QString, why);
    BathProfile profile;
    profile.port = port;
    profile.dataFormat = dataFormat;
    BathController bath;
    // The preset text shows that open replaced the reason.
    QString said = QStringLiteral("unchanged");
    QVERIFY(!bath.open(profile, &said));
    QCOMPARE(said, why);
    QVERIFY(!bath.isOpen());
    // Asking on an unopened controller leaves nothing waiting.
    bath.askTemperature();
    QVERIFY(!bath.waiting());
}

// --- the profile ------------------------------------------------------------

void TestBathController::profileProblems_data()
{
    QTest::addColumn<BathProfile>("profile");
    QTest::addColumn<QString>("problem");
    const BathProfile good;
    QTest::newRow("defaults") << good << QString();
    BathProfile p = good;
    p.dataFormat = QStringLiteral("8O2");
    p.lineEnd = "\n";
    // {t} may appear more than once in the set command.
    p.setCommand = QStringLiteral("S {t} {t}");
    p.lowest = 10;
    // Any strict gap between the limits is enough, here 10 to 10.5.
    p.highest = 10.5;
    QTest::newRow("other good") << p << QString();
    p = good;
    p.dataFormat = QStringLiteral("8M1");
    QTest::newRow("mark parity")
        << p
        << "The bath controller's data format \"8M1\" is not one such "
           "as 8N1 (data bits 5 to 8, parity N, E or O, stop bits 1 or 2).";
    p = good;
    // LF followed by CR is not an accepted line end.
    p.lineEnd = "\n\r";
    QTest::newRow("line end") << p
                              << QStringLiteral(
                                     "The bath controller's line end is none of CR LF, CR and LF.");
    p = good;
    p.setCommand = QStringLiteral("SOUR:SPO 20");
    QTest::newRow("no {t}") << p
                            << "The bath controller's set command \"SOUR:SPO 20\" has no {t} "
                               "where the set point goes.";
    p = good;
    p.readTemperatureCommand = QStringLiteral("  ");
    QTest::newRow("empty read")
        << p << "The bath controller's command that reads the temperature is empty.";
    p = good;
    // A CR inside a command is refused and shown as <U+000D>.
    p.readSetPointCommand = QStringLiteral("SOUR:SPO?\rRST");
    QTest::newRow("two commands in one")
        << p
        << "The bath controller's command that reads the set point \"SOUR:SPO?<U+000D>RST\" "
           "holds a control character.";
    p = good;
    // Equal limits fail, because lowest must lie strictly below highest.
    p.lowest = 300;
    QTest::newRow("lowest not below highest")
        << p
        << "The bath controller's lowest allowed set point (300 °C) must lie below its "
           "highest (300 °C).";
    p = good;
    // A NaN highest fails the same check and is shown as nan.
    p.highest = qQNaN();
    QTest::newRow("highest no number")
        << p
        << "The bath controller's lowest allowed set point (-80 °C) must lie below its "
           "highest (nan °C).";
    p = good;
    p.baud = 0;
    QTest::newRow("baud") << p << "The bath controller's baud rate 0 is not one from 1 to 4000000.";
    p = good;
    p.replyLimitMs = 0;
    QTest::newRow("reply limit")
        << p << "The bath controller's reply limit 0 ms is not one from 100 ms to 600000 ms.";
}

void TestBathController::profileProblems()
{
    QFETCH(BathProfile, profile);
    QFETCH(QString, problem);
    QCOMPARE(profile.problem(), problem);
}

void TestBathController::planProblems_data()
{
    QTest::addColumn<QVector<double>>("points");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("problem");
    // Both limits, -80 and 300, are themselves allowed; a NaN end means there is no end set point
    // to check.
    QTest::newRow("within, limits included")
        << QVector<double>{-80, 0, 300, 0} << 25.0 << QString();
    QTest::newRow("no end") << QVector<double>{0, 100} << double(NAN) << QString();
    // Only the first point out of range is named: 350, not 400.
    QTest::newRow("above")
        << QVector<double>{0, 350, 400} << double(NAN)
        << "The plan's set point 350 °C is above the bath controller's highest allowed set "
           "point, 300 °C.";
    QTest::newRow("below")
        << QVector<double>{0, -80.5} << double(NAN)
        << "The plan's set point -80.5 °C is below the bath controller's lowest allowed set "
           "point, -80 °C.";
    QTest::newRow("end above")
        << QVector<double>{0, 100} << 300.25
        << "The end set point 300.25 °C is above the bath controller's highest allowed set "
           "point, 300 °C.";
    // An infinite set point counts as no number.
    QTest::newRow("infinite") << QVector<double>{0, qInf()} << double(NAN)
                              << "The plan's set point is no number.";
}

void TestBathController::planProblems()
{
    QFETCH(QVector<double>, points);
    QFETCH(double, end);
    QFETCH(QString, problem);
    QCOMPARE(BathProfile().planProblem(points, end), problem);
}

void TestBathController::setPointCommands_data()
{
    QTest::addColumn<QString>("setCommand");
    QTest::addColumn<double>("celsius");
    QTest::addColumn<QByteArray>("command");
    const QString def = BathProfile().setCommand;
    QTest::newRow("whole") << def << 100.0 << QByteArray("SOUR:SPO 100.000");
    QTest::newRow("negative") << def << -5.5 << QByteArray("SOUR:SPO -5.500");
    // 0.0625 goes out with three decimals as 0.063.
    QTest::newRow("rounded half up") << def << 0.0625 << QByteArray("SOUR:SPO 0.063");
    // -0.0001 rounds to zero and loses its sign, giving 0.000 rather than -0.000.
    QTest::newRow("tiny negative") << def << -0.0001 << QByteArray("SOUR:SPO 0.000");
    QTest::newRow("other template")
        << QStringLiteral("out_sp_00 {t};go") << 37.25 << QByteArray("out_sp_00 37.250;go");
}

void TestBathController::setPointCommands()
{
    QFETCH(QString, setCommand);
    QFETCH(double, celsius);
    QFETCH(QByteArray, command);
    // A German default locale writes a decimal comma; the command must still use a full stop.
    QLocale::setDefault(QLocale(QLocale::German));
    BathProfile p;
    p.setCommand = setCommand;
    QCOMPARE(p.setPointCommand(celsius), command);
    QLocale::setDefault(QLocale::c());
}

void TestBathController::settingsRoundTrip()
{
    // With no file present, load returns the defaults: no port, CR LF and a highest of 300.
    QFile::remove(m_iniPath);
    {
        Registry registry;
        const BathProfile fresh = BathProfile::load(registry);
        QCOMPARE(fresh.port, QString());
        QCOMPARE(fresh.lineEnd, QByteArray("\r\n"));
        QCOMPARE(fresh.highest, 300.0);
    }
    BathProfile p;
    p.port = QStringLiteral("/dev/ttyUSB7");
    p.baud = 19200;
    p.dataFormat = QStringLiteral("7E2");
    p.lineEnd = "\r";
    p.setCommand = QStringLiteral("out_sp_00 {t}");
    p.readSetPointCommand = QStringLiteral("in_sp_00");
    p.readTemperatureCommand = QStringLiteral("in_pv_00");
    p.lowest = -40.125;
    p.highest = 0.1 + 0.2; // kept to the last bit
    p.replyLimitMs = 750;
    {
        Registry registry;
        p.save(registry);
        registry.flush();
    }
    // Reads the file directly to check the stored forms: the line end as the name CR and numbers
    // written with a full stop.
    QSettings raw(m_iniPath, QSettings::IniFormat);
    raw.beginGroup(BathProfile::Section);
    QCOMPARE(raw.value("LineEnd").toString(), QStringLiteral("CR"));
    QCOMPARE(raw.value("LowestSetPoint").toString(), QStringLiteral("-40.125"));
    raw.endGroup();

    // Loading under a German locale must still read back -40.125 and the exact bits of 0.1 + 0.2.
    QLocale::setDefault(QLocale(QLocale::German));
    Registry registry;
    const BathProfile back = BathProfile::load(registry);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(back.port, p.port);
    QCOMPARE(back.baud, p.baud);
    QCOMPARE(back.dataFormat, p.dataFormat);
    QCOMPARE(back.lineEnd, p.lineEnd);
    QCOMPARE(back.setCommand, p.setCommand);
    QCOMPARE(back.readSetPointCommand, p.readSetPointCommand);
    QCOMPARE(back.readTemperatureCommand, p.readTemperatureCommand);
    QCOMPARE(back.lowest, p.lowest);
    QCOMPARE(back.highest, p.highest);
    QCOMPARE(back.replyLimitMs, p.replyLimitMs);
}

// Values edited by hand into something else keep their defaults.
void TestBathController::settingsOutOfFormKeepTheDefaults()
{
    QFile::remove(m_iniPath);
    {
        QSettings raw(m_iniPath, QSettings::IniFormat);
        raw.beginGroup(BathProfile::Section);
        // Two line-end names in one value are refused, and the default is kept.
        raw.setValue("LineEnd", "CRLF LF");
        // A decimal comma is out of form, so the default lowest is kept.
        raw.setValue("LowestSetPoint", "-40,5");
        raw.setValue("HighestSetPoint", "hot");
        raw.setValue("Baud", "fast");
        raw.endGroup();
    }
    Registry registry;
    const BathProfile back = BathProfile::load(registry);
    const BathProfile def;
    QCOMPARE(back.lineEnd, def.lineEnd);
    QCOMPARE(back.lowest, def.lowest);
    QCOMPARE(back.highest, def.highest);
    QCOMPARE(back.baud, def.baud);
}

// --- the Test button's look -----------------------------------------------------

void TestBathController::testSaysWhatCameBack()
{
    SkippingClock clock;
    const ScopedClock useClock(&clock);
    Pty pty;
    QVERIFY(pty.ok());
    BathTest test;
    QStringList said;
    // Each finished signal becomes one line in said: "ok" or "failed", then the words.
    connect(&test, &BathTest::finished, this, [&said](bool ok, const QString& words) {
        said << QStringLiteral("%1 %2").arg(ok ? "ok" : "failed", words);
    });

    // The test reads the temperature first and then the set point, each as its own ask.
    test.start(profileOn(pty));
    QVERIFY(test.running());
    QCOMPARE(pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    pty.send("20.0034\r\n");
    QCOMPARE(pty.takeAtLeast(11, 3000), QByteArray("SOUR:SPO?\r\n"));
    pty.send("+2.0E1\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(said.size(), 1, 3000);
    // Both values are shown with three decimals: 20.0034 as 20.003 and +2.0E1 as 20.000.
    QCOMPARE(said.first(),
             "ok The bath controller on " + pty.path() + " reads 20.003 °C (set point 20.000 °C).");
    QVERIFY(!test.running());

    // The temperature comes, the set point does not.
    test.start(profileOn(pty));
    QCOMPARE(pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    pty.send("19.5\r\n");
    QCOMPARE(pty.takeAtLeast(11, 3000), QByteArray("SOUR:SPO?\r\n"));
    // Skipping 2000 ms lets the set-point ask time out, and the temperature already read is still
    // reported.
    clock.skip(2000);
    QTRY_COMPARE_WITH_TIMEOUT(said.size(), 2, 3000);
    QCOMPARE(said.last(), "failed The bath controller on " + pty.path() +
                              " reads 19.500 °C, but its set point did not come: The bath "
                              "controller did not answer SOUR:SPO? within 2 s.");
    QVERIFY(!test.running());

    // Silent from the start; then a port that does not open.
    test.start(profileOn(pty));
    QCOMPARE(pty.takeAtLeast(12, 3000), QByteArray("MEAS:TEMP?\r\n"));
    clock.skip(2000);
    QTRY_COMPARE_WITH_TIMEOUT(said.size(), 3, 3000);
    QCOMPARE(said.last(),
             QStringLiteral("failed The bath controller did not answer MEAS:TEMP? within 2 s."));
    BathProfile missing;
    missing.port = QStringLiteral("/dev/ttyNoSuchBathPort");
    test.start(missing);
    // A port that does not open finishes within start itself, since said has grown with no wait.
    QCOMPARE(said.size(), 4);
    QVERIFY(said.last().startsWith("failed Cannot open the bath controller's port"));
    QVERIFY(!test.running());
}

QTEST_GUILESS_MAIN(TestBathController)
#include "tst_bathcontroller.moc"
