#include "CliReadings.h"

#include "CliOutput.h"
#include "Clock.h"
#include "Errors.h"
#include "InstrumentSettings.h"
#include "LogLines.h"
#include "ReadingPacer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// The unit of the readings under State, as the Main page shows it ("°C",
// "Ω"...); the units' code when it is outside the list.
QString readingUnit(const InstrumentState& state)
{
    const QString symbol = UnitsSymbol(state);
    return symbol.isEmpty() ? QString::number(state.Units) : symbol;
}

// One reading as a JSON object: its time, its value (a number when the
// instrument gave one) and its unit.
QJsonObject readingObject(const QString& when, const QString& value, const QString& unit)
{
    return {{QStringLiteral("time"), when},
            {QStringLiteral("value"), jsonNumber(value)},
            {QStringLiteral("unit"), unit}};
}

QString secondsText(qint64 ms)
{
    return QLocale::c().toString(double(ms) / 1000, 'g', 12);
}

// Said once a run: a reading that ends after the next one's time.
void sayOverrun(const ReadingPacer& pacer, qint64 intervalMs, bool& said)
{
    if (!pacer.overran() || said)
        return;
    said = true;
    cliErr(QStringLiteral("A reading took longer than the interval of %1 s: the next one "
                          "starts at once, and the readings stand at the whole intervals "
                          "that are free.")
               .arg(secondsText(intervalMs)));
}

// The reading of "ME": the value as received.
QString takeReading(InstrumentSession& session)
{
    return fieldAt(session.exchange(QStringLiteral("ME")), 1);
}

} // namespace

InstrumentState readState(InstrumentSession& session)
{
    InstrumentState state;
    state.ModelIndex = DecodeIdReply(session.exchange(QStringLiteral("ID"))).model;
    DecodeSetupReply(session.exchange(QStringLiteral("SU")), state);
    return state;
}

int measureReadings(InstrumentSession& session, const ReadingRequest& request)
{
    const QString unit = request.json ? readingUnit(readState(session)) : QString();
    ReadingPacer pacer(appClock(), request.intervalMs);
    bool saidOverrun = false;
    qint64 n = 0;
    for (; (request.count == 0 || n < request.count) && pacer.awaitNext(cliInterrupted); ++n) {
        sayOverrun(pacer, request.intervalMs, saidOverrun);
        const QString value = takeReading(session);
        const QString when = IsoDateTimeText(appClock().now());
        if (request.json)
            cliOutJson(readingObject(when, value, unit));
        else
            cliOut(when + QLatin1Char(',') + value);
    }
    if (request.count > 0 && n < request.count)
        throw cliInterruptFailure(QStringLiteral("Stopped by %1 after %2 of %3 readings.")
                                      .arg(cliInterruptName())
                                      .arg(n)
                                      .arg(request.count));
    return CliDone;
}

namespace {

// Where a log's lines go: a file, appended to, or stdout.
class LogTarget {
public:
    explicit LogTarget(const QString& fileName)
        : m_file(fileName), m_stdout(fileName == QLatin1String("-"))
    {
        if (m_stdout)
            return;
        // An existing file is added to, never replaced.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw CliFailure(
                CliUsage, QStringLiteral("Cannot open file \"%1\" for appending. %2")
                              .arg(QFileInfo(fileName).absoluteFilePath(), m_file.errorString()));
    }
    bool toStdout() const { return m_stdout; }
    // Nothing in it yet (stdout counts as new).
    bool isNew() const { return toStdout() || m_file.size() == 0; }
    QString name() const
    {
        return toStdout() ? QStringLiteral("the standard output") : m_file.fileName();
    }
    // Empty when Bytes are in the log, else why not (a file); stdout that
    // cannot be written is a CliFailure.
    QString append(const QByteArray& bytes)
    {
        if (!toStdout())
            return AppendWholeLine(m_file, bytes);
        cliOutBytes(bytes);
        return QString();
    }
    void close()
    {
        if (m_file.isOpen())
            m_file.close();
    }

private:
    QFile m_file;
    bool m_stdout;
};

} // namespace

int logReadings(InstrumentSession& session, const ReadingRequest& request, const QString& fileName)
{
    LogTarget target(fileName);
    const LogEncoding encoding = request.iso ? LogEncoding::Utf8 : LogEncoding::EightBit;
    const bool header = request.header && !request.json && target.isNew();
    // Progress on a terminal, not mixed with the log's own lines there; it
    // shows the unit too.
    const bool progress = cliErrIsTerminal() && !(target.toStdout() && cliOutIsTerminal());
    QString unit;
    // Which instrument is logged: a port that comes back is compared with it.
    // One that does not say is read from all the same (its readings tell).
    QStringList id;
    try {
        id = session.exchange(QStringLiteral("ID"));
    } catch (const CliFailure& e) {
        if (e.status() == CliPortFailed || request.json || header || progress)
            throw;
    }
    if (request.json || header || progress) {
        const InstrumentId named = DecodeIdReply(id);
        InstrumentState state;
        state.ModelIndex = named.model;
        DecodeSetupReply(session.exchange(QStringLiteral("SU")), state);
        unit = readingUnit(state);
        if (header) {
            const QString error = target.append(LogFileLine(
                LogHeaderText(DescribeInstrument(named), InputName(state.Input),
                              SensorName(LabelSensor(state)), UnitsNames(state).value(state.Units)),
                encoding));
            if (!error.isEmpty())
                throw CliFailure(
                    CliUsage,
                    QStringLiteral("Cannot write the header to %1: %2").arg(target.name(), error));
        }
    }
    int written = 0;
    int lost = 0;
    int missed = 0;
    CliFailure lastMiss(CliDone, QString());
    const auto summary = [&] {
        QString text = QStringLiteral("%1 line(s) written to %2").arg(written).arg(target.name());
        if (lost > 0)
            text += QStringLiteral(", %1 lost").arg(lost);
        if (missed > 0)
            text += QStringLiteral(", %1 reading(s) not taken").arg(missed);
        cliErr(text);
    };
    bool saidOverrun = false;
    // A lost port is tried again every few seconds (the readings meanwhile
    // are not taken); on its return the instrument is asked who it is, and
    // another instrument ends the log: its file holds one instrument's
    // readings.
    Instrument& instrument = session.instrument();
    QString another;
    QObject watch;
    QObject::connect(&instrument, &Instrument::linkLost, &watch,
                     [&](const QDateTime&, const QString& why) {
                         cliErr(QStringLiteral("The port %1 closed (%2): no readings until it "
                                               "is back; trying it again every 3 s.")
                                    .arg(session.portName(), why));
                     });
    QObject::connect(&instrument, &Instrument::linkBack, &watch, [&] {
        cliErr(QStringLiteral("The port %1 is open again.").arg(session.portName()));
    });
    QObject::connect(&instrument, &Instrument::anotherInstrument, &watch,
                     [&](const QString& text) { another = text; });
    ReadingPacer pacer(appClock(), request.intervalMs, request.durationMs);
    try {
        while (pacer.awaitNext(cliInterrupted)) {
            sayOverrun(pacer, request.intervalMs, saidOverrun);
            if (!another.isEmpty())
                throw CliFailure(CliOtherInstrument, another + QLatin1Char('.'));
            QString value;
            try {
                if (!instrument.portActive()) {
                    ++missed;
                    continue;
                }
                value = takeReading(session);
            } catch (const CliFailure& e) {
                if (e.status() == CliPortFailed && !instrument.reopening())
                    throw;
                if (!another.isEmpty())
                    throw CliFailure(CliOtherInstrument, another + QLatin1Char('.'));
                cliErr(e.text());
                ++missed;
                lastMiss = e;
                continue;
            }
            const QDateTime now = appClock().now();
            QByteArray line;
            if (request.json)
                line = QJsonDocument(readingObject(IsoDateTimeText(now), value, unit))
                           .toJson(QJsonDocument::Compact) +
                       '\n';
            else if (request.iso)
                line = IsoLogLineBytes(now, value);
            else
                line = LogLineBytes(now, QLocale::system(), value);
            const QString error = target.append(line);
            if (error.isEmpty()) {
                ++written;
            } else {
                ++lost;
                cliErr(QStringLiteral("A line could not be written to %1: %2")
                           .arg(target.name(), error));
            }
            if (progress)
                cliProgress(QStringLiteral("%1 line(s) written, last %2 %3")
                                .arg(written)
                                .arg(value.trimmed(), unit)
                                .trimmed());
        }
    } catch (const CliFailure&) {
        // The port went, or stdout cannot be written: the log ends here.
        summary();
        throw;
    }
    target.close();
    summary();
    if (lost > 0)
        throw CliFailure(CliUsage, QStringLiteral("The log %1 is missing %2 line(s) that could "
                                                  "not be written.")
                                       .arg(target.name())
                                       .arg(lost));
    if (written > 0)
        return CliDone;
    if (lastMiss.status() != CliDone)
        throw CliFailure(lastMiss.status(),
                         QStringLiteral("No reading came: %1").arg(lastMiss.text()));
    throw cliInterruptFailure(
        QStringLiteral("Stopped by %1 before any reading came.").arg(cliInterruptName()));
}
