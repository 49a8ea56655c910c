/*
 * Keeps the bath controller's profile and talks to the bath over a serial port. BathProfile reads
 * and writes the profile in the registry, checks it, builds the set command and reads a number
 * from an answer line. BathController opens its own TSerialPortNG with that profile and keeps a
 * queue of asks; only the head is on the wire, and m_asked marks it. Incoming blocks collect in
 * m_received and are cut into lines, and each line answers the head ask; otherwise the single-shot
 * reply timer gives it up, and either way the next ask goes out. BathTest asks the temperature and
 * then the set point, and ends with a single finished signal.
 */
#include "BathController.h"

#include "Registry.h"
#include "TextUtils.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace {

// A line that never ends is kept this long at most (its tail).
constexpr int MaxLineBytes = 4096;

// A number as a message shows it: its shortest form ("350", "-5.5").
QString shown(double value)
{
    // Twelve significant digits: 350 gives "350" and -5.5 gives "-5.5", while 0.1+0.2 gives "0.3"
    // rather than a 17-digit tail.
    return QString::number(value, 'g', 12);
}

// Celsius as the test shows it: three decimals.
QString celsiusText(double value)
{
    // trimmed drops any blanks around FormatFixed's text, so only the number goes where "{t}"
    // stood.
    return FormatFixed(value, 3).trimmed();
}

// True for a C0 control (code below 32) or DEL; problem() uses it so that no command carries a
// line end or other control inside it.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

// An answer as a message quotes it.
QString quotedAnswer(const QByteArray& line)
{
    // Quotes at most the first 60 bytes and marks a cut with "...": a 100-byte answer shows 60
    // bytes followed by "...".
    const QByteArray cut = line.left(60);
    return VisibleText(QString::fromUtf8(cut)) + (line.size() > cut.size() ? "..." : "");
}

} // namespace

// --- BathProfile -------------------------------------------------------------

const QString BathProfile::Section = QStringLiteral("Calibration bath controller");

// Only the three known ends have a name; any other byte sequence gives empty, which problem()
// reports as a bad line end.
QString BathProfile::lineEndName(const QByteArray& lineEnd)
{
    if (lineEnd == "\r\n")
        return QStringLiteral("CR LF");
    if (lineEnd == "\r")
        return QStringLiteral("CR");
    if (lineEnd == "\n")
        return QStringLiteral("LF");
    return QString();
}

QByteArray BathProfile::lineEndFromName(const QString& name)
{
    // simplified collapses and trims the blanks and toUpper ignores case, so " cr  lf " matches
    // "CR LF"; "CRLF" is accepted as well.
    const QString n = name.simplified().toUpper();
    if (n == QLatin1String("CR LF") || n == QLatin1String("CRLF"))
        return "\r\n";
    if (n == QLatin1String("CR"))
        return "\r";
    if (n == QLatin1String("LF"))
        return "\n";
    return QByteArray();
}

bool BathProfile::parseDataFormat(const QString& format, int& dataBits, int& parity, int& stopBits)
{
    // Exactly three characters: "7e2" gives 7 data bits, parity 2 (even) and 2 stop bits. The
    // expression is static, so it is built once.
    static const QRegularExpression form(QStringLiteral("^([5-8])([NEO])([12])$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(format.trimmed());
    if (!m.hasMatch())
        return false;
    dataBits = m.captured(1).toInt();
    const QChar p = m.captured(2).at(0).toUpper();
    // N maps to 0, O to 1 and E to 2; open passes this value straight to setParityType.
    parity = p == u'N' ? 0 : p == u'O' ? 1 : 2;
    stopBits = m.captured(3).toInt();
    return true;
}

bool BathProfile::parseAnswer(const QByteArray& line, double& celsius)
{
    QByteArray text = line.trimmed();
    // Trace: " 20.5 °C" is trimmed, loses "C", then the two UTF-8 degree bytes, and is trimmed
    // again to "20.5". A line without the "C" suffix goes to the number check as it stands.
    if (text.endsWith('C')) {
        text.chop(1);
        if (text.endsWith("\xC2\xB0")) // a degree sign in UTF-8
            text.chop(2);
        else if (text.endsWith('\xB0')) // in Latin-1
            text.chop(1);
        text = text.trimmed();
    }
    // Latin-1 maps each byte to one character, so any leftover non-ASCII byte simply fails
    // IsNumber.
    const QString number = QString::fromLatin1(text);
    if (number.isEmpty() || !IsNumber(number))
        return false;
    celsius = StrToFloat(number);
    return true;
}

BathProfile BathProfile::load(Registry& registry)
{
    BathProfile p;
    // Each lookup passes the current field as its default, so a missing key keeps the built-in
    // value.
    const auto text = [&](const char* name, const QString& def) {
        return registry.readString(Section, QString::fromLatin1(name), def);
    };
    const auto real = [&](const char* name, double def) {
        // A stored value that is no number, blank included, keeps the default.
        const QString t = text(name, QString()).trimmed();
        return IsNumber(t) ? StrToFloat(t) : def;
    };
    p.port = text("Port", p.port).trimmed();
    p.baud = registry.readInteger(Section, QStringLiteral("Baud"), p.baud);
    p.dataFormat = text("DataFormat", p.dataFormat).trimmed();
    // The default passed is the current end's name; an unknown stored name gives empty and so
    // keeps the current end.
    const QByteArray lineEnd = lineEndFromName(text("LineEnd", lineEndName(p.lineEnd)));
    if (!lineEnd.isEmpty())
        p.lineEnd = lineEnd;
    p.setCommand = text("SetCommand", p.setCommand);
    p.readSetPointCommand = text("ReadSetPointCommand", p.readSetPointCommand);
    p.readTemperatureCommand = text("ReadTemperatureCommand", p.readTemperatureCommand);
    p.lowest = real("LowestSetPoint", p.lowest);
    p.highest = real("HighestSetPoint", p.highest);
    p.replyLimitMs = registry.readInteger(Section, QStringLiteral("ReplyLimitMs"), p.replyLimitMs);
    return p;
}

void BathProfile::save(Registry& registry) const
{
    const auto text = [&](const char* name, const QString& value) {
        registry.writeString(Section, QString::fromLatin1(name), value);
    };
    text("Port", port);
    registry.writeInteger(Section, QStringLiteral("Baud"), baud);
    text("DataFormat", dataFormat);
    text("LineEnd", lineEndName(lineEnd));
    text("SetCommand", setCommand);
    text("ReadSetPointCommand", readSetPointCommand);
    text("ReadTemperatureCommand", readTemperatureCommand);
    // Seventeen significant digits let a double read back exactly in load.
    text("LowestSetPoint", QString::number(lowest, 'g', 17));
    text("HighestSetPoint", QString::number(highest, 'g', 17));
    registry.writeInteger(Section, QStringLiteral("ReplyLimitMs"), replyLimitMs);
}

QString BathProfile::problem() const
{
    // The checks run in order and the first that fails is the one reported.
    int dataBits = 0, parity = 0, stopBits = 0;
    if (!parseDataFormat(dataFormat, dataBits, parity, stopBits))
        return QStringLiteral("The bath controller's data format \"%1\" is not one such as 8N1 "
                              "(data bits 5 to 8, parity N, E or O, stop bits 1 or 2).")
            .arg(dataFormat);
    if (baud < 1 || baud > 4000000)
        return QStringLiteral("The bath controller's baud rate %1 is not one from 1 to 4000000.")
            .arg(baud);
    if (lineEndName(lineEnd).isEmpty())
        return QStringLiteral("The bath controller's line end is none of CR LF, CR and LF.");
    // The entries refer to this profile's own strings; their order sets which command is named
    // when several are bad.
    const struct {
        const QString& text;
        const char* what;
    } commands[] = {{setCommand, "set command"},
                    {readSetPointCommand, "command that reads the set point"},
                    {readTemperatureCommand, "command that reads the temperature"}};
    for (const auto& c : commands) {
        if (c.text.trimmed().isEmpty())
            return QStringLiteral("The bath controller's %1 is empty.").arg(c.what);
        if (hasControlCharacter(c.text))
            return QStringLiteral("The bath controller's %1 \"%2\" holds a control character.")
                .arg(c.what, VisibleText(c.text));
    }
    // setPointCommand puts the set point where "{t}" stands; without it the set command would
    // carry no temperature.
    if (!setCommand.contains(QLatin1String("{t}")))
        return QStringLiteral("The bath controller's set command \"%1\" has no {t} where the set "
                              "point goes.")
            .arg(setCommand);
    // The negated comparison also fails equal limits (lowest 20, highest 20) and any NaN, since
    // comparisons with NaN are false.
    if (!std::isfinite(lowest) || !std::isfinite(highest) || !(lowest < highest))
        return QStringLiteral("The bath controller's lowest allowed set point (%1 °C) must lie "
                              "below its highest (%2 °C).")
            .arg(shown(lowest), shown(highest));
    if (replyLimitMs < 100 || replyLimitMs > 600000)
        return QStringLiteral("The bath controller's reply limit %1 ms is not one from 100 ms to "
                              "600000 ms.")
            .arg(replyLimitMs);
    return QString();
}

QString BathProfile::planProblem(const QVector<double>& setPoints, double endSetPoint) const
{
    // The finiteness test comes first because NaN passes both range comparisons.
    const auto check = [this](double t, const QString& which) -> QString {
        if (!std::isfinite(t))
            return QStringLiteral("%1 is no number.").arg(which);
        if (t > highest)
            return QStringLiteral("%1 %2 °C is above the bath controller's highest allowed set "
                                  "point, %3 °C.")
                .arg(which, shown(t), shown(highest));
        if (t < lowest)
            return QStringLiteral("%1 %2 °C is below the bath controller's lowest allowed set "
                                  "point, %3 °C.")
                .arg(which, shown(t), shown(lowest));
        return QString();
    };
    for (const double t : setPoints) {
        const QString why = check(t, QStringLiteral("The plan's set point"));
        if (!why.isEmpty())
            return why;
    }
    // NaN means no end set point was given; an infinite one is still checked and reported as no
    // number.
    if (!std::isnan(endSetPoint))
        return check(endSetPoint, QStringLiteral("The end set point"));
    return QString();
}

QByteArray BathProfile::setPointCommand(double celsius) const
{
    // Every "{t}" is replaced: "SOUR:SPO {t}" with 100 gives "SOUR:SPO 100.000".
    QString command = setCommand;
    command.replace(QLatin1String("{t}"), celsiusText(celsius));
    return command.toUtf8();
}

// --- BathController ----------------------------------------------------------

BathController::BathController(QObject* parent) : QObject(parent)
{
    // One timeout per ask; sendNextAsk restarts the timer for each command it sends.
    m_replyLimit.setSingleShot(true);
    connect(&m_replyLimit, &ClockTimer::timeout, this, &BathController::replyLimitReached);
    connect(&m_port, &SerialLink::OnRxClusterEvent, this, &BathController::takeBlocks);
    connect(&m_port, &TSerialPortNG::portLost, this, &BathController::portLost);
}

BathController::~BathController()
{
    close();
}

bool BathController::open(const BathProfile& profile, QString* why)
{
    // Closing first means a reopened controller starts with no queued asks and no leftover bytes.
    close();
    const auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QString problem = profile.problem();
    if (!problem.isEmpty())
        return fail(problem);
    if (profile.port.trimmed().isEmpty())
        return fail(QStringLiteral("No port is set up for the bath controller."));
    int dataBits = 8, parity = 0, stopBits = 1;
    // The result is ignored because problem() has already accepted the format.
    BathProfile::parseDataFormat(profile.dataFormat, dataBits, parity, stopBits);
    m_profile = profile;
    m_port.setCommPort(profile.port.trimmed());
    m_port.setBaudRate(profile.baud);
    m_port.setDataBits(dataBits);
    m_port.setParityType(parity);
    // One stop bit is passed as 0 and two as 2.
    m_port.setStopBits(stopBits == 2 ? 2 : 0);
    m_port.setFlowControl(0);
    // A block closes soon after the bytes stop: lines are joined here.
    m_port.setXTOAuto(true);
    m_port.setRTOExtraDelayTime(10);
    m_port.setActive(true);
    // setActive does not report failure itself, so Active() is read back to find out.
    if (!m_port.Active()) {
        QString text = m_port.lastOpenFailureText();
        const QString plain = QStringLiteral("Cannot open port ");
        // "Cannot open port X…" becomes "Cannot open the bath controller's port X…", so the
        // message says which device failed.
        if (text.startsWith(plain))
            text.replace(0, plain.size(),
                         QStringLiteral("Cannot open the bath controller's port "));
        return fail(text);
    }
    if (why)
        why->clear();
    return true;
}

void BathController::close()
{
    // The exchange is reset before the port closes, so no reply timeout fires afterwards and no
    // signal follows.
    resetExchange();
    m_port.setActive(false);
}

bool BathController::isOpen() const
{
    return m_port.Active();
}

const BathProfile& BathController::profile() const
{
    return m_profile;
}

void BathController::resetExchange()
{
    m_replyLimit.stop();
    m_asks.clear();
    m_asked = false;
    m_received.clear();
}

void BathController::send(const QString& command)
{
    // The profile's line end follows every command: "MEAS:TEMP?" goes out as "MEAS:TEMP?" followed
    // by CR LF by default.
    m_port.SendText(command.toUtf8() + m_profile.lineEnd);
}

bool BathController::setSetPoint(double celsius)
{
    // The limits are checked again here, so a value outside lowest..highest sends nothing even
    // when no plan was checked.
    if (!isOpen() || !std::isfinite(celsius) || celsius < m_profile.lowest ||
        celsius > m_profile.highest)
        return false;
    m_port.SendText(m_profile.setPointCommand(celsius) + m_profile.lineEnd);
    return true;
}

void BathController::askTemperature()
{
    ask(Ask::Temperature);
}

void BathController::askSetPoint()
{
    ask(Ask::SetPoint);
}

bool BathController::waiting() const
{
    return !m_asks.isEmpty();
}

QString BathController::commandOf(Ask what) const
{
    return what == Ask::Temperature ? m_profile.readTemperatureCommand
                                    : m_profile.readSetPointCommand;
}

void BathController::ask(Ask what)
{
    if (!isOpen())
        return;
    // An ask is queued even while another is outstanding; sendNextAsk then does nothing until the
    // head is answered or given up.
    m_asks.enqueue(what);
    sendNextAsk();
}

void BathController::sendNextAsk()
{
    // m_asked keeps one command at a time on the wire, so each answer line matches the queue's
    // head.
    if (m_asked || m_asks.isEmpty() || !isOpen())
        return;
    // What came before the question cannot answer it (a late answer to one
    // given up).
    m_received.clear();
    m_asked = true;
    send(commandOf(m_asks.head()));
    m_replyLimit.start(m_profile.replyLimitMs);
}

void BathController::takeBlocks()
{
    // Takes every pending cluster; a negative pending length means none is left.
    while (m_port.PendingClusterLength() >= 0)
        m_received += m_port.TakeCluster();
    // takeLine emits signals whose receivers may close or delete this controller, so the loop
    // stops when either happens.
    const QPointer<BathController> alive(this);
    // CR LF, a lone CR and a lone LF each end a line; a blank line is no
    // answer (a CR LF cut between two blocks gives one). The bytes as Latin-1
    // text: one character a byte.
    for (;;) {
        const QString text = QString::fromLatin1(m_received);
        qsizetype next = 0;
        // An end at or past the text's length means no line end has come yet. Otherwise the line
        // runs up to end and next is where the following line starts; because Latin-1 gives one
        // character per byte, these indexes are byte offsets into m_received.
        const qsizetype end = LineEnd(text, 0, next);
        if (end >= text.size())
            break; // a line not yet ended
        const QByteArray line = m_received.left(end);
        m_received.remove(0, next);
        if (line.trimmed().isEmpty())
            continue;
        takeLine(line);
        if (!alive || !isOpen())
            return;
    }
    // Keeps only the last 4096 bytes of an unended line, so a device that never sends a line end
    // cannot grow the buffer without bound.
    if (m_received.size() > MaxLineBytes)
        m_received = m_received.right(MaxLineBytes);
}

void BathController::takeLine(const QByteArray& line)
{
    // A line that comes when nothing is asked is dropped.
    if (!m_asked)
        return; // nothing asked: not an answer
    // The timer stops before any signal, so a slow receiver cannot also set off a timeout for this
    // ask.
    m_replyLimit.stop();
    const Ask what = m_asks.dequeue();
    m_asked = false;
    const QPointer<BathController> alive(this);
    double celsius = 0.0;
    if (!BathProfile::parseAnswer(line, celsius))
        emit noAnswer(QStringLiteral("The bath controller answered %1 with \"%2\", which is no "
                                     "number.")
                          .arg(commandOf(what), quotedAnswer(line)));
    else if (what == Ask::Temperature)
        emit temperatureRead(celsius);
    else
        emit setPointRead(celsius);
    // The next ask is sent only if the controller survived the signal; if the receiver closed it,
    // sendNextAsk finds the port shut.
    if (alive)
        sendNextAsk();
}

void BathController::replyLimitReached()
{
    // Guards against a timeout that comes after the ask was already answered or reset.
    if (!m_asked || m_asks.isEmpty())
        return;
    const Ask what = m_asks.dequeue();
    m_asked = false;
    const QPointer<BathController> alive(this);
    emit noAnswer(QStringLiteral("The bath controller did not answer %1 within %2 s.")
                      .arg(commandOf(what), shown(m_profile.replyLimitMs / 1000.0)));
    if (alive)
        sendNextAsk();
}

void BathController::portLost(const QString& reason)
{
    // Reset and closed before lost is emitted, so its receiver sees a closed controller with no
    // asks.
    resetExchange();
    m_port.setActive(false);
    const QString port = m_port.CommPort();
    emit lost(reason.trimmed().isEmpty()
                  ? QStringLiteral("The bath controller's port %1 went away.").arg(port)
                  : QStringLiteral("The bath controller's port %1 went away (%2).")
                        .arg(port, reason.trimmed()));
}

// --- BathTest ----------------------------------------------------------------

BathTest::BathTest(QObject* parent) : QObject(parent)
{
    // The temperature is only stored; it is asked first, so setPointRead, which comes second, ends
    // the test with both values.
    connect(&m_controller, &BathController::temperatureRead, this,
            [this](double celsius) { m_temperature = celsius; });
    connect(&m_controller, &BathController::setPointRead, this, [this](double celsius) {
        end(true, QStringLiteral("The bath controller on %1 reads %2 °C (set point %3 °C).")
                      .arg(m_controller.profile().port, celsiusText(m_temperature),
                           celsiusText(celsius)));
    });
    connect(&m_controller, &BathController::noAnswer, this, [this](const QString& why) {
        // A NaN temperature means the first ask itself failed, so its reason is the whole message.
        if (std::isnan(m_temperature)) {
            end(false, why);
            return;
        }
        end(false, QStringLiteral("The bath controller on %1 reads %2 °C, but its set point "
                                  "did not come: %3")
                       .arg(m_controller.profile().port, celsiusText(m_temperature), why));
    });
    connect(&m_controller, &BathController::lost, this,
            [this](const QString& why) { end(false, why); });
}

BathTest::~BathTest()
{
    cancel();
}

void BathTest::start(const BathProfile& profile)
{
    cancel();
    // Cleared so a reading from an earlier run is not reported.
    m_temperature = NAN;
    QString why;
    if (!m_controller.open(profile, &why)) {
        emit finished(false, why);
        return;
    }
    // The queue keeps this order, so the answers come as temperature and then set point.
    m_controller.askTemperature();
    m_controller.askSetPoint();
}

void BathTest::cancel()
{
    // close emits nothing, so a cancelled test sends no finished.
    m_controller.close();
}

void BathTest::end(bool ok, const QString& words)
{
    // The port is closed before finished is emitted, so a receiver that checks running() sees
    // false.
    m_controller.close();
    emit finished(ok, words);
}
