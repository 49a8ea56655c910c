// morvane-sim: a simulated thermometer on a pseudo-terminal, for trying the
// panel without an instrument. Runs until SIGINT or SIGTERM.
#include "PtySimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>

namespace {

// Finds the --fault word in a fixed table, ignoring case. On a miss it leaves *fault as it was and
// returns false, and main then exits with 2.
bool parseFault(const QString& text, PtySimulator::Fault* fault)
{
    // Static, so the table is built once and is not rebuilt on each call.
    static const struct {
        const char* name;
        PtySimulator::Fault fault;
    } names[] = {
        {"none", PtySimulator::Fault::None},           {"noreply", PtySimulator::Fault::NoReply},
        {"split", PtySimulator::Fault::SplitReply},    {"two", PtySimulator::Fault::TwoReplies},
        {"badstatus", PtySimulator::Fault::BadStatus}, {"slow", PtySimulator::Fault::SlowBytes},
        {"nocr", PtySimulator::Fault::NoCR},           {"garbled", PtySimulator::Fault::Garbled},
    };
    for (const auto& entry : names) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

// Works the same way as parseFault with a separate table. The word "garbled" is in both tables but
// maps to different enums.
bool parseControllerFault(const QString& text, PtySimulator::ControllerFault* fault)
{
    static const struct {
        const char* name;
        PtySimulator::ControllerFault fault;
    } names[] = {
        {"none", PtySimulator::ControllerFault::None},
        {"silent", PtySimulator::ControllerFault::Silent},
        {"garbled", PtySimulator::ControllerFault::Garbled},
    };
    for (const auto& entry : names) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

bool parseProbe(const QString& text, Cvd::Coefficients* probe)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    *probe = {values[0], values[1], values[2], values[3]};
    // *probe is already overwritten when this check fails. A NaN R0 or A also fails here, because
    // any comparison with NaN is false.
    return probe->r0 > 0 && probe->a > 0;
}

// "RTPW,SUB-RANGE,a[,b[,c[,d]]]", a standard thermometer's ITS-90 certificate
// (such as 25.5,water-zinc,-1.2e-4,-2.1e-5): Rtpw above 0 and exactly as many
// finite coefficients as the sub-range has. *Why says what does not read.
bool parseReferenceIts90(const QString& text, Its90::Thermometer* thermometer, QString* why)
{
    const QStringList parts = text.split(QLatin1Char(','));
    const std::optional<Its90::SubRange> range =
        parts.size() >= 2 ? Its90::subRangeFromKey(parts[1].trimmed().toStdString()) : std::nullopt;
    if (!range) {
        *why = QStringLiteral("needs RTPW,SUB-RANGE,COEFFICIENTS with a sub-range of "
                              "argon-water, mercury-gallium, water-gallium, water-indium, "
                              "water-tin, water-zinc, water-aluminium or water-silver");
        return false;
    }
    const Its90::SubRangeInfo& info = Its90::info(*range);
    // The text must have exactly 2 + count parts. For example, a sub-range with two coefficients
    // needs four parts, as in 25.5,water-zinc,-1.2e-4,-2.1e-5.
    if (parts.size() != 2 + info.coefficientCount) {
        *why = QStringLiteral("the sub-range %1 takes %2 coefficient(s)")
                   .arg(QLatin1String(info.key))
                   .arg(info.coefficientCount);
        return false;
    }
    // Slot 0 holds Rtpw, slot 1 stands for the sub-range word and stays 0, and slots 2 to 5 take
    // up to four coefficients.
    double values[6] = {};
    for (int i = 0; i < parts.size(); ++i) {
        // ok starts true only for the sub-range word, so index 1 is not parsed but still passes
        // the finite check with its zero.
        bool ok = i == 1;
        if (i != 1)
            values[i] = QLocale::c().toDouble(parts[i].trimmed(), &ok);
        if (!ok || !std::isfinite(values[i])) {
            *why = QStringLiteral("\"%1\" is no number").arg(parts[i].trimmed());
            return false;
        }
    }
    if (!(values[0] > 0)) {
        *why = QStringLiteral("its Rtpw must be above 0 ohms");
        return false;
    }
    // Built in a local variable, so *thermometer changes only when every check has passed.
    Its90::Thermometer t;
    t.rtpw = values[0];
    t.deviation.subRange = *range;
    // Maps positions after the sub-range to a, b, c, d in that order. Coefficients the sub-range
    // does not take keep the default-constructed value of Its90::Thermometer.
    double* const coefficients[] = {&t.deviation.a, &t.deviation.b, &t.deviation.c, &t.deviation.d};
    for (int i = 0; i < info.coefficientCount; ++i)
        *coefficients[i] = values[2 + i];
    *thermometer = t;
    return true;
}

// Set points typed on standard input ("bath 100"), until it ends.
void readSetPoints(PtySimulator* simulator)
{
    std::string line;
    // Runs until standard input ends or fails. Ctrl-D or a closed pipe ends the loop, and with it
    // this thread.
    while (std::getline(std::cin, line)) {
        // simplified() collapses runs of blanks, so "  bath   100 " gives two words. An empty line
        // still gives one empty word, so words[0] always exists.
        const QStringList words = QString::fromStdString(line).simplified().split(QLatin1Char(' '));
        bool ok = false;
        // Any line that is not exactly two words leaves ok false, and the celsius value of 0 is
        // then ignored.
        const double celsius = words.size() == 2 ? words[1].toDouble(&ok) : 0.0;
        if (words[0].compare(QLatin1String("bath"), Qt::CaseInsensitive) != 0 || !ok) {
            // A truly empty line is ignored quietly, but a line of only blanks is not empty and
            // gets the hint.
            if (!line.empty())
                std::printf("Type: bath <set point in C>\n");
        } else {
            // Called on this reader thread, not on the thread that answers the instrument port.
            simulator->setBathSetPoint(celsius);
            std::printf("Bath set point: %s C\n", qPrintable(QString::number(celsius)));
        }
        // Flushed on each line because a piped stdout is fully buffered and the hint or echo could
        // otherwise sit unseen.
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Blocked before any thread exists, so only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads started later inherit this mask, including the simulator's threads and the set-point
    // reader, so none of them takes SIGINT or SIGTERM.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated QZ7731/QZ7732 thermometer on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("Instrument model: QZ7731 or QZ7732."),
                                         QStringLiteral("model"), QStringLiteral("QZ7732"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Line fault: none, noreply, split, two, badstatus, slow, nocr or "
                       "garbled."),
        QStringLiteral("fault"), QStringLiteral("none"));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Print every command received as \"Command: <text>\" (the bath "
                       "controller's as \"Controller command: <text>\")."));
    const QCommandLineOption bathTauOption(
        QStringLiteral("bath-tau"),
        QStringLiteral("A bath whose temperature follows its set point with this time "
                       "constant (default 60)."),
        QStringLiteral("seconds"));
    const QCommandLineOption bathPlanOption(
        QStringLiteral("bath-plan"),
        QStringLiteral("A bath with set points at seconds since start, e.g. 0@0,100@120 "
                       "(C@s). Set points can also be typed: bath 100."),
        QStringLiteral("plan"));
    const QCommandLineOption probeOption(
        QStringLiteral("probe-cvd"),
        QStringLiteral(
            "A bath; channel B's probe curve (default "
            "100.05,3.9100E-03,-5.800E-07,-4.0E-12). Channel A is a nominal Pt100 unless "
            "--reference-its90."),
        QStringLiteral("R0,A,B,C"));
    const QCommandLineOption referenceIts90Option(
        QStringLiteral("reference-its90"),
        QStringLiteral("A bath; channel A's reference is a standard thermometer of this ITS-90 "
                       "certificate: Rtpw, the sub-range (argon-water, mercury-gallium, "
                       "water-gallium, water-indium, water-tin, water-zinc, water-aluminium, "
                       "water-silver) and its coefficients, such as "
                       "25.5,water-zinc,-1.2e-4,-2.1e-5 (default: a nominal Pt100)."),
        QStringLiteral("RTPW,SUBRANGE,COEFFS"));
    const QCommandLineOption controllerOption(
        QStringLiteral("bath-controller"),
        QStringLiteral("A bath (as --bath-tau) and its controller on a second pseudo-terminal, "
                       "printed as \"Bath controller: <port>\": lines end in CR LF (CR, LF or "
                       "CR LF accepted), 9600 baud nominal. \"SOUR:SPO <C>\" sets the set point "
                       "(no answer; it replaces the plan's from then on), \"SOUR:SPO?\" answers "
                       "the set point, \"MEAS:TEMP?\" the bath's temperature, each in C with 3 "
                       "decimals. Commands in either case; anything else gets no answer."));
    const QCommandLineOption controllerFaultOption(
        QStringLiteral("controller-fault"),
        QStringLiteral("The bath controller's fault: none, silent (no answers) or garbled "
                       "(every second digit of an answer reads as a letter). Either way it "
                       "carries out what it hears. Implies --bath-controller."),
        QStringLiteral("fault"), QStringLiteral("none"));
    parser.addOption(bathTauOption);
    parser.addOption(bathPlanOption);
    parser.addOption(probeOption);
    parser.addOption(referenceIts90Option);
    parser.addOption(controllerOption);
    parser.addOption(controllerFaultOption);
    parser.addOption(modelOption);
    parser.addOption(faultOption);
    parser.addOption(traceOption);
    // process() prints help or an error for unknown options and ends the program itself, so the
    // checks below see only known options.
    parser.process(app);

    PtySimulator::Options options;
    const QString model = parser.value(modelOption);
    // QZ7731 sets the model. QZ7732 in any case leaves the model as Options sets it, and any other
    // word exits with 2.
    if (model.compare(QLatin1String("QZ7731"), Qt::CaseInsensitive) == 0) {
        options.model = SimInstrument::Model::QZ7731;
    } else if (model.compare(QLatin1String("QZ7732"), Qt::CaseInsensitive) != 0) {
        std::fprintf(stderr, "morvane-sim: unknown model \"%s\" (QZ7731 or QZ7732)\n",
                     qPrintable(model));
        return 2;
    }
    if (!parseFault(parser.value(faultOption), &options.fault)) {
        std::fprintf(stderr, "morvane-sim: unknown fault \"%s\"\n",
                     qPrintable(parser.value(faultOption)));
        return 2;
    }

    // Either option turns the controller on. The fault word is parsed even when the option is
    // unset, because its default "none" always parses.
    options.bathController = parser.isSet(controllerOption) || parser.isSet(controllerFaultOption);
    if (!parseControllerFault(parser.value(controllerFaultOption), &options.controllerFault)) {
        std::fprintf(stderr, "morvane-sim: unknown controller fault \"%s\"\n",
                     qPrintable(parser.value(controllerFaultOption)));
        return 2;
    }
    // A bath runs whenever any option that needs one is given, and the controller needs one too.
    options.bath = options.bathController || parser.isSet(bathTauOption) ||
                   parser.isSet(bathPlanOption) || parser.isSet(probeOption) ||
                   parser.isSet(referenceIts90Option);
    // Without --bath-tau, options.bathTauSeconds keeps the value Options gives it, and that value
    // is what the banner prints.
    if (parser.isSet(bathTauOption)) {
        bool ok = false;
        options.bathTauSeconds = parser.value(bathTauOption).toDouble(&ok);
        // Written as !(x > 0) so that zero, negatives and a NaN result all fail.
        if (!ok || !(options.bathTauSeconds > 0)) {
            std::fprintf(stderr, "morvane-sim: --bath-tau needs a number of seconds above 0\n");
            return 2;
        }
    }
    if (parser.isSet(bathPlanOption) &&
        !SimBath::parsePlan(parser.value(bathPlanOption), &options.bathPlan)) {
        std::fprintf(stderr, "morvane-sim: --bath-plan needs C@s items, e.g. 0@0,100@120\n");
        return 2;
    }
    if (parser.isSet(probeOption) && !parseProbe(parser.value(probeOption), &options.probe)) {
        std::fprintf(stderr, "morvane-sim: --probe-cvd needs R0,A,B,C\n");
        return 2;
    }

    // referenceIts90 stays empty unless the certificate parses, and only then does the banner
    // print the Channel A line.
    if (parser.isSet(referenceIts90Option)) {
        Its90::Thermometer reference;
        QString why;
        if (!parseReferenceIts90(parser.value(referenceIts90Option), &reference, &why)) {
            std::fprintf(stderr, "morvane-sim: --reference-its90: %s\n", qPrintable(why));
            return 2;
        }
        options.referenceIts90 = reference;
    }

    // Built only after every option has been checked, so a bad option never opens a
    // pseudo-terminal.
    PtySimulator simulator(options);
    if (parser.isSet(traceOption)) {
        // Runs on the simulator's thread; this thread only waits for a signal.
        QObject::connect(
            &simulator, &PtySimulator::commandReceived, &simulator,
            [](const QByteArray& line) {
                std::printf("Command: %s\n", line.constData());
                std::fflush(stdout);
            },
            Qt::DirectConnection);
        QObject::connect(
            &simulator, &PtySimulator::controllerCommandReceived, &simulator,
            [](const QByteArray& line) {
                std::printf("Controller command: %s\n", line.constData());
                std::fflush(stdout);
            },
            Qt::DirectConnection);
    }
    // start() comes after the trace connections, so commands from the first one on are printed.
    // perror adds the text of errno as it stands after start().
    if (!simulator.start()) {
        std::perror("morvane-sim: cannot open a pseudo-terminal");
        return 1;
    }
    // Kept in a named QByteArray so constData() stays valid for both printf calls below.
    const QByteArray port = simulator.portName().toLocal8Bit();
    std::printf("Port: %s\n", port.constData());
    if (options.bathController)
        std::printf("Bath controller: %s\n", qPrintable(simulator.controllerPortName()));
    // socat's "cr" turns the terminal's LF into the instrument's CR and back.
    std::printf("Talk to it with: socat - %s,raw,echo=0,cr  (type ID, SU, ME ...; Ctrl-D quits)\n",
                port.constData());
    if (options.bath)
        std::printf("Bath: tau %s s; type \"bath 100\" and Enter for a new set point.\n",
                    qPrintable(QString::number(options.bathTauSeconds)));
    if (options.referenceIts90)
        std::printf("Channel A: a standard thermometer, Rtpw %s ohm, sub-range %s.\n",
                    qPrintable(QString::number(options.referenceIts90->rtpw)),
                    Its90::info(options.referenceIts90->deviation.subRange).key);
    if (options.bathController)
        std::printf("Talk to the bath controller with: socat - %s,raw,echo=0,crnl  (type "
                    "SOUR:SPO 100, SOUR:SPO?, MEAS:TEMP?)\n",
                    qPrintable(simulator.controllerPortName()));
    std::printf("Stop with Ctrl-C.\n");
    std::fflush(stdout);
    // The reader thread is made only when there is a bath, since it only sets bath set points. It
    // is detached so main can return while the thread still blocks in getline.
    if (options.bath) {
        // Blocks in a read until the input ends; the process may end meanwhile.
        std::thread(readSetPoints, &simulator).detach();
    }

    int received = 0;
    // Waits for one of the blocked signals. received gets its number, which is not used, and
    // either signal ends the program the same way.
    sigwait(&stopSignals, &received);
    // Stopped here, before main returns and the simulator and application are destroyed.
    simulator.stop();
    std::printf("Stopped.\n");
    return 0;
}
