/*
 * Implements the command-line calibrate command in two stages. calibrateRequest turns the options
 * and the stored settings into a CalibrateRequest, checking everything before anything is sent.
 * runCalibration reads the instrument, creates the run file and wires a CalibrationReader,
 * PointRecorder and PlanRun together through signals. It then runs an event loop until the plan
 * run finishes, puts the instrument back and prints the results. The outcome and the first Cause
 * blamed decide the exit status.
 */
#include "CliCalibrate.h"

#include "CalibrationChecks.h"
#include "CalibrationReader.h"
#include "CalibrationSettings.h"
#include "CliBudget.h"
#include "CliOutput.h"
#include "CliReadings.h"
#include "Clock.h"
#include "Errors.h"
#include "IntegerText.h"
#include "PointRecorder.h"
#include "ReferenceCurve.h"
#include "Registry.h"
#include "TextUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace {

const QString kBathPort = QStringLiteral("bath-port");
const QString kPoints = QStringLiteral("points");
const QString kWindow = QStringLiteral("window");
const QString kPairs = QStringLiteral("pairs");
const QString kReference = QStringLiteral("reference");
const QString kReferenceCvd = QStringLiteral("reference-cvd");
const QString kReferenceIts90 = QStringLiteral("reference-its90");
const QString kRun = QStringLiteral("run");
const QString kEndPoint = QStringLiteral("end-point");
const QString kTolerance = QStringLiteral("tolerance");
const QString kPointLimit = QStringLiteral("point-limit");
const QString kSdLimit = QStringLiteral("sd-limit");
const QString kDriftLimit = QStringLiteral("drift-limit");

// The option's number (Fallback when not given): above Low (or at least Low
// when LowAllowed) and at most High, else a usage failure naming the range.
double numberOption(const QCommandLineParser& parser, const QString& name, double fallback,
                    double low, double high, const QString& what)
{
    // The fallback is returned without a range check.
    if (!parser.isSet(name))
        return fallback;
    const QString text = parser.value(name);
    double value = 0;
    // The low end is always excluded, whatever the comment above says: --window 0 fails, while
    // 86400 passes.
    if (!optionNumber(text, &value) || !(value > low && value <= high))
        throw cliUsage(QStringLiteral("--%1 needs %2 above %3 and up to %4, not \"%5\".")
                           .arg(name, what)
                           .arg(low)
                           .arg(high)
                           .arg(text));
    return value;
}

// Numbers separated by commas ("0,100,200"; blanks around each allowed).
QVector<double> numberList(const QString& text, const QString& option)
{
    QVector<double> values;
    // Splitting never gives an empty list, so an empty text or a trailing comma yields an empty
    // word and a usage failure.
    for (const QString& word : text.split(QLatin1Char(','))) {
        double value = 0;
        if (!optionNumber(word.trimmed(), &value))
            throw cliUsage(QStringLiteral("--%1: \"%2\" is no number (give numbers separated "
                                          "by commas, such as 0,100,200).")
                               .arg(option, word.trimmed()));
        values.append(value);
    }
    return values;
}

// The reference's coefficients: --reference-cvd, else the stored set-up's
// (the nominal curve when none is stored). A usage failure for coefficients
// that are not a platinum reference's.
Cvd::Coefficients referenceOption(const QCommandLineParser& parser,
                                  const CalibrationSettings& stored)
{
    Cvd::Coefficients k;
    QString from;
    if (parser.isSet(kReferenceCvd)) {
        const QVector<double> v = numberList(parser.value(kReferenceCvd), kReferenceCvd);
        // Exactly four numbers are needed, read as R0, A, B and C in that order.
        if (v.size() != 4)
            throw cliUsage(QStringLiteral("--reference-cvd takes four numbers, R0,A,B,C (such "
                                          "as 100,3.9083E-03,-5.775E-07,-4.183E-12), not %1.")
                               .arg(v.size()));
        k = {v[0], v[1], v[2], v[3]};
        if (!(k.r0 > 0 && k.a > 0))
            throw cliUsage(QStringLiteral("--reference-cvd: R0 and A must be above 0."));
        from = QStringLiteral("--reference-cvd");
    } else {
        QString why;
        if (!stored.reference(&k, &why))
            throw cliUsage(QStringLiteral("The stored Calibration set-up: %1 Give the "
                                          "reference's coefficients with --reference-cvd.")
                               .arg(why));
        from = QStringLiteral("the stored Calibration set-up");
    }
    // The same platinum check applies whether the coefficients came from the option or from the
    // stored set-up.
    const QString problem = CalChecks::referenceProblem(k);
    if (!problem.isEmpty())
        throw cliUsage(QStringLiteral("The reference's coefficients (from %1): %2 Nothing was "
                                      "sent.")
                           .arg(from, problem));
    return k;
}

// The stored set-up and the bath controller's profile; settings that cannot
// be read are a usage failure.
template <typename T> T loadStored(const char* what)
{
    try {
        // Each call opens its own Registry; a RegistryError becomes a usage failure naming what
        // was read.
        Registry registry;
        return T::load(registry);
    } catch (const RegistryError& e) {
        throw cliUsage(
            QStringLiteral("The stored %1 cannot be read: %2").arg(QLatin1String(what), e.text()));
    }
}

QString runFileName(const QCommandLineParser& parser)
{
    if (!parser.isSet(kRun)) {
        // As the Calibration window names its run files.
        QString name = TimeStampName(QStringLiteral("Cal "));
        // This assumes TimeStampName ends its name with the four characters ".txt", swapped here
        // for ".csv"; the default name is checked later by checkOutputFile, not here.
        name.chop(4); // ".txt"
        return name + QStringLiteral(".csv");
    }
    const QString name = parser.value(kRun);
    // A run file is a record of measurements: never replaced.
    if (QFileInfo::exists(name))
        throw cliUsage(QStringLiteral("The run file \"%1\" exists: a run file is never "
                                      "overwritten. Give another --run FILE. Nothing was sent.")
                           .arg(name));
    return name;
}

QString celsiusText(double celsius)
{
    return QStringLiteral("%1 °C").arg(celsius);
}

// "2 h 05 min", "12 min", "40 s".
QString durationText(double seconds)
{
    // Negative times show as 0 s.
    const qint64 s = qMax<qint64>(0, qRound64(seconds));
    // Hours truncate the minutes: 7500 s gives "2 h 05 min", and 3659 s gives "1 h 00 min".
    if (s >= 3600)
        return QStringLiteral("%1 h %2 min")
            .arg(s / 3600)
            .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
    if (s >= 60)
        return QStringLiteral("%1 min").arg((s + 30) / 60);
    return QStringLiteral("%1 s").arg(s);
}

// The instrument as the run file's head names it.
void describeInstrument(Instrument& instrument, RunSetup* setup)
{
    const InstrumentId id = instrument.identity();
    // A negative model code means no identity was read; the setup's instrument fields are then
    // left untouched.
    if (id.model < 0)
        return;
    setup->model = ModelName(id.model);
    if (setup->model.isEmpty())
        setup->model = QStringLiteral("model code %1").arg(id.model);
    setup->firmware = id.firmware;
    setup->instrumentSerial = id.serial;
    // A Resolution of 0 is named "low"; any other value is named "high".
    setup->resolution = instrument.instrumentState().Resolution == 0 ? QStringLiteral("low")
                                                                     : QStringLiteral("high");
}

// What ended a run first, for the exit status.
enum class Cause { None, Refused, File, Port };

// A file failure maps to CliUsage, and a refusal to CliRefused. A port failure and no recorded
// cause both end up as CliPortFailed.
CliStatus statusOf(Cause cause)
{
    switch (cause) {
    case Cause::Refused:
        return CliRefused;
    case Cause::File:
        return CliUsage;
    case Cause::Port:
    case Cause::None:
        break;
    }
    // The controller's port went or the controller stopped answering.
    return CliPortFailed;
}

} // namespace

bool optionNumber(const QString& text, double* value)
{
    // *value is written even for a non-finite number; only the return value says it was refused.
    if (!IsNumber(text))
        return false;
    *value = ParseReal(text);
    return std::isfinite(*value);
}

QList<QCommandLineOption> calibrateOptions()
{
    const QList<QCommandLineOption> options{
        {kBathPort,
         QStringLiteral("calibrate: the bath controller's serial port (the stored one when not "
                        "given)."),
         QStringLiteral("port")},
        {kPoints, QStringLiteral("calibrate: the set points in °C, in order, such as 0,100,200."),
         QStringLiteral("list")},
        {kWindow,
         QStringLiteral("calibrate: the stability window in seconds (300; at least two pairs' "
                        "time)."),
         QStringLiteral("s")},
        {kPairs, QStringLiteral("calibrate: reading pairs a point (10)."), QStringLiteral("n")},
        {kReference,
         QStringLiteral("calibrate: the reference's channel (the stored set-up's, else A)."),
         QStringLiteral("A|B")},
        {kReferenceCvd,
         QStringLiteral("calibrate: the reference's coefficients (the stored set-up's, else "
                        "nominal)."),
         QStringLiteral("R0,A,B,C")},
        {kReferenceIts90,
         QStringLiteral("calibrate: a standard reference by its ITS-90 certificate: Rtpw, the "
                        "sub-range (argon-water, mercury-gallium, water-gallium, water-indium, "
                        "water-tin, water-zinc, water-aluminium, water-silver) and its "
                        "coefficients, such as 25.5001,water-zinc,-1.2e-4,-2.1e-5."),
         QStringLiteral("RTPW,SUBRANGE,COEFFS")},
        {kRun, QStringLiteral("calibrate: the run file to write (a new one; \"Cal <time>.csv\")."),
         QStringLiteral("file")},
        {kEndPoint, QStringLiteral("calibrate: the bath's set point after the last point."),
         QStringLiteral("t")},
        {kTolerance,
         QStringLiteral("calibrate: the bath within this of the set point before the readings' "
                        "stability counts, K (0.5)."),
         QStringLiteral("K")},
        {kPointLimit,
         QStringLiteral("calibrate: minutes a point may take before it is left unrecorded "
                        "(30)."),
         QStringLiteral("min")},
        {kSdLimit, QStringLiteral("calibrate: the standard deviation limit, mK (10)."),
         QStringLiteral("mK")},
        {kDriftLimit, QStringLiteral("calibrate: the drift limit, mK/min (10)."),
         QStringLiteral("mK")},
    };
    // The budget and fit options are listed after the run's own options.
    return options + budgetOptions();
}

CalibrateRequest calibrateRequest(const QCommandLineParser& parser, const QStringList& args)
{
    // Exactly one positional argument is accepted; more are reported as arguments to calibrate.
    if (args.size() != 1)
        throw cliUsage(QStringLiteral("\"calibrate\" takes no arguments, only options."));
    if (!parser.isSet(kPoints))
        throw cliUsage(QStringLiteral("\"calibrate\" needs --points, such as --points "
                                      "0,100,200."));
    CalibrateRequest r;
    r.json = parser.isSet(QStringLiteral("json"));
    int number = 0;
    // Points are numbered from 1 in the order given; whether duplicates or their order pass is
    // left to planProblem.
    for (const double setPoint : numberList(parser.value(kPoints), kPoints)) {
        CalPoint point;
        point.number = ++number;
        point.setPoint = setPoint;
        r.points.append(point);
    }

    const auto stored = loadStored<CalibrationSettings>("Calibration set-up");
    RunSetup& s = r.setup;
    s.referenceChannel = stored.referenceChannel;
    if (parser.isSet(kReference)) {
        // Upper-casing accepts "a" and "b" as well.
        const QString channel = parser.value(kReference).toUpper();
        if (channel != QLatin1String("A") && channel != QLatin1String("B"))
            throw cliUsage(
                QStringLiteral("--reference is A or B, not \"%1\".").arg(parser.value(kReference)));
        s.referenceChannel = channel.at(0);
    }
    // There are three ways to describe the reference. --reference-its90 cannot be combined with
    // --reference-cvd. A stored ITS-90 reference is used only when neither option is given.
    // Otherwise a CVD reference comes from the option or the stored set-up.
    if (parser.isSet(kReferenceIts90)) {
        if (parser.isSet(kReferenceCvd))
            throw cliUsage(QStringLiteral("Give --reference-cvd or --reference-its90, not both."));
        Its90::Thermometer t;
        QString why;
        if (!parseIts90Reference(parser.value(kReferenceIts90), &t, &why))
            throw cliUsage(QStringLiteral("--reference-its90: %1 Nothing was sent.").arg(why));
        s.its90 = t;
    } else if (!parser.isSet(kReferenceCvd) &&
               stored.referenceKind == CalibrationSettings::ReferenceKind::Its90) {
        // The stored set-up describes the reference by its ITS-90 certificate.
        Its90::Thermometer t;
        QString why;
        if (!stored.its90Reference(&t, &why))
            throw cliUsage(QStringLiteral("The stored Calibration set-up: %1 Give the reference "
                                          "with --reference-its90 or --reference-cvd.")
                               .arg(why));
        s.its90 = t;
    } else {
        s.reference = referenceOption(parser, stored);
    }
    // The stored names belong to the stored reference.
    if (!parser.isSet(kReferenceCvd) && !parser.isSet(kReferenceIts90)) {
        s.referenceName = stored.referenceName;
        s.referenceSerial = stored.referenceSerial;
    }
    s.probeSerial = stored.probeSerial;
    s.windowSeconds = numberOption(parser, kWindow, 300, 0, 86400, QStringLiteral("seconds"));
    const QString pairsText = parser.value(kPairs);
    // When --pairs is not given, 10 is used without parsing pairsText.
    int32_t pairs = 10;
    if (parser.isSet(kPairs) &&
        (!ParseIntegerText(pairsText, pairs, IntegerSyntax::Stored) || pairs < 1 || pairs > 1000))
        throw cliUsage(QStringLiteral("--pairs needs a whole number from 1 to 1000, not \"%1\".")
                           .arg(pairsText));
    s.pairs = pairs;
    s.sdLimitMk = numberOption(parser, kSdLimit, 10, 0, 1000, QStringLiteral("mK"));
    s.driftLimitMk = numberOption(parser, kDriftLimit, 10, 0, 1000, QStringLiteral("mK/min"));

    PlanRun::Options& plan = r.plan;
    plan.toleranceK =
        numberOption(parser, kTolerance, plan.toleranceK, 0, 100, QStringLiteral("kelvin"));
    // The limit is entered in minutes and kept in seconds: --point-limit 45 gives 2700 s, and at
    // most 7 days (10080 min) is accepted.
    plan.pointLimitSeconds = 60 * numberOption(parser, kPointLimit, plan.pointLimitSeconds / 60, 0,
                                               7 * 24 * 60, QStringLiteral("minutes"));
    if (parser.isSet(kEndPoint)) {
        double end = 0;
        if (!optionNumber(parser.value(kEndPoint), &end))
            throw cliUsage(QStringLiteral("--end-point needs a temperature in °C, not \"%1\".")
                               .arg(parser.value(kEndPoint)));
        // The end point may be any finite temperature; no range is checked here.
        plan.endSetPoint = end;
    }

    r.bath = loadStored<BathProfile>("bath controller settings");
    if (parser.isSet(kBathPort))
        r.bath.port = parser.value(kBathPort);
    // A port made only of blanks counts as none.
    if (r.bath.port.trimmed().isEmpty())
        throw cliUsage(QStringLiteral("No bath controller port is set up: give --bath-port "
                                      "PORT. Nothing was sent."));
    const QString problem = PlanRun::planProblem(r.points, plan, r.bath);
    if (!problem.isEmpty())
        throw cliUsage(problem + QStringLiteral(" Nothing was sent."));
    // This runs after the plan check, so the ITS-90 plan check gets the final tolerance.
    readBudgetOptions(parser, loadStored<BudgetInputs>("Calibration budget"), r.points,
                      plan.toleranceK, &s);

    // The run file is chosen last, so every other problem is reported before the file name is
    // checked.
    r.runFile = runFileName(parser);
    checkOutputFile(r.runFile, QStringLiteral("Nothing was sent."));
    return r;
}

int runCalibration(InstrumentSession& session, const CalibrateRequest& request)
{
    Instrument& instrument = session.instrument();
    readState(session); // "ID" and "SU": the instrument object keeps both
    RunSetup setup = request.setup;
    describeInstrument(instrument, &setup);
    // This refusal comes before the run file is created, so a channel that gives no ohms leaves no
    // file behind.
    const QString noOhms =
        CalibrationReader::ohmsRefusal(instrument.instrumentState(), setup.referenceChannel);
    if (!noOhms.isEmpty())
        throw CliFailure(CliUsage, noOhms + QStringLiteral(" Nothing was sent to the bath."));

    CalibrateResult result;
    result.points = request.points;
    setup.recorded = true;
    setup.started = appClock().now();
    result.setup = setup;
    RunFile file;
    // The file is created with the setup as it stands, including the recorded flag and start time
    // just set.
    file.create(request.runFile, setup, request.points);
    result.runFile = QFileInfo(request.runFile).absoluteFilePath();
    cliErr(QStringLiteral("Run file: %1").arg(result.runFile));

    PointRecorder recorder(file);
    recorder.setSetup(setup);
    CalibrationReader reader(instrument);
    // Which part ended the run: said before the plan run hears it.
    Cause cause = Cause::None;
    // Only the first cause is kept; later failures that follow from it do not change the exit
    // status.
    const auto blame = [&cause](Cause c) {
        if (cause == Cause::None)
            cause = c;
    };
    // The lambdas capture locals by reference; connecting them through context disconnects them
    // when context goes out of scope.
    QObject context;
    QObject::connect(&reader, &CalibrationReader::failed, &context, [&] { blame(Cause::Refused); });
    QObject::connect(&reader, &CalibrationReader::pausedChanged, &context, [&](const QString& why) {
        if (!why.isEmpty())
            blame(Cause::Port);
    });
    QObject::connect(&recorder, &PointRecorder::failed, &context, [&] { blame(Cause::File); });
    // The point recorded is said before the plan run goes on to the next.
    const int count = int(request.points.size());
    QObject::connect(
        &recorder, &PointRecorder::pointRecorded, &context,
        [&](const CalPoint& point, const QString& verdict) {
            // The recorded point replaces the entry with the same number in the result.
            for (CalPoint& p : result.points)
                if (p.number == point.number)
                    p = point;
            cliErr(QStringLiteral("Point %1 of %2, %3: recorded, reference %4 °C, "
                                  "probe %5 Ω%6")
                       .arg(point.number)
                       .arg(count)
                       .arg(celsiusText(point.setPoint))
                       .arg(point.referenceCelsius, 0, 'f', 4)
                       .arg(point.probeOhms, 0, 'f', 5)
                       .arg(verdict.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(verdict)));
        });
    PlanRun plan(reader, recorder);
    QObject::connect(&reader, &CalibrationReader::pairRead, &context,
                     [&](double a, const QDateTime& ta, double b, const QDateTime& tb) {
                         // Each pair is tagged with the plan's current point, so the plan must
                         // exist before the reader emits pairs.
                         recorder.takePair(a, ta, b, tb, plan.currentPoint());
                     });
    reader.takeReplies();

    // Progress: on a terminal one line rewritten at most once a second;
    // elsewhere a line when the point or its step changes, or a minute on.
    const bool terminal = cliErrIsTerminal();
    QElapsedTimer sinceShown;
    int shownIndex = -1;
    PlanRun::Step shownStep = PlanRun::Step::Idle;
    QObject::connect(
        &plan, &PlanRun::progress, &context, [&](const QString& text, double secondsLeft) {
            const bool changed = plan.pointIndex() != shownIndex || plan.step() != shownStep;
            const qint64 ms = sinceShown.isValid() ? sinceShown.elapsed() : -1;
            // The first call always shows its line, because ms is -1. Later, a terminal line waits
            // at least 1 s. Elsewhere, a change of point or step waits 1 s and an unchanged one 60
            // s; for example, the same step 30 s on is skipped.
            if (ms >= 0 && ms < (terminal || changed ? 1000 : 60000))
                return;
            sinceShown.start();
            shownIndex = plan.pointIndex();
            shownStep = plan.step();
            const QString line =
                QStringLiteral("%1; about %2 left").arg(text, durationText(secondsLeft));
            terminal ? cliProgress(line) : cliErr(line);
        });
    QObject::connect(&plan, &PlanRun::pointLeft, &context,
                     [&](const CalPoint& point, const QString& why) {
                         result.notRecorded.insert(point.number, QStringLiteral("left: ") + why);
                         cliErr(QStringLiteral("Point %1 of %2, %3: left unrecorded, %4.")
                                    .arg(point.number)
                                    .arg(count)
                                    .arg(celsiusText(point.setPoint), why));
                     });
    // finished may come during plan.start, so ended lets the loop be skipped instead of waiting
    // for a signal already sent.
    bool ended = false;
    PlanRun::Outcome outcome = PlanRun::Outcome::Done;
    QString words;
    QEventLoop loop;
    QObject::connect(&plan, &PlanRun::finished, &context,
                     [&](PlanRun::Outcome how, const QString& text) {
                         ended = true;
                         outcome = how;
                         words = text;
                         loop.quit();
                     });

    const CliInterruptNotice notice("\nStopping: the bath is left where it is; the instrument's "
                                    "units and input are put back.\n");
    reader.start(setup.referenceChannel);
    QString why;
    if (!plan.start(request.points, request.plan, request.bath, &why)) {
        // The reader is stopped so the instrument is put back even though the plan never ran.
        reader.stop();
        throw CliFailure(CliPortFailed, why + QStringLiteral(" Nothing was sent to the bath."));
    }
    // Ctrl+C and SIGTERM are looked for between events.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &context, [&] {
        if (cliInterrupted() && plan.running())
            plan.stop();
    });
    // Every 50 ms the timer checks for an interrupt, and stops the plan only while it is still
    // running.
    watch.start(50);
    if (!ended)
        loop.exec();
    watch.stop();

    // stop() reports whether the instrument's units and input were put back.
    const bool restored = reader.stop();
    // Points neither recorded nor left by the plan run get a reason of their own, so every missing
    // point is explained.
    for (const CalPoint& p : result.points)
        if (!p.recorded && !result.notRecorded.contains(p.number))
            result.notRecorded.insert(p.number, QStringLiteral("the run ended before it was "
                                                               "recorded"));
    cliErr(words);
    if (!restored)
        cliErr(QStringLiteral("The instrument's units and input could not be put back (its port "
                              "is closed)."));
    // The results are printed before any failure is thrown, so a stopped or failed run still shows
    // what it recorded.
    const bool fitted = printCalibration(result, request.json);
    switch (outcome) {
    case PlanRun::Outcome::Stopped:
        throw cliInterruptFailure(QStringLiteral("Stopped by %1.").arg(cliInterruptName()));
    case PlanRun::Outcome::Failed:
        // A failed run's status comes from the first cause blamed; with none blamed, it is a port
        // failure.
        throw CliFailure(statusOf(cause), words);
    case PlanRun::Outcome::Done:
        break;
    }
    // Even a run that ends as Done fails when any point was left unrecorded.
    if (plan.left() > 0)
        throw CliFailure(CliPointNotStable,
                         QStringLiteral("%1 point(s) never became stable and were left "
                                        "unrecorded.")
                             .arg(plan.left()));
    if (!fitted)
        throw CliFailure(CliPointNotStable,
                         QStringLiteral("No fit: the points recorded do not make one."));
    return CliDone;
}
