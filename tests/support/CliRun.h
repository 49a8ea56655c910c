// morvane-cli as the tests run it: the simulated instrument on a
// pseudo-terminal and a settings file naming its port, the program started
// with that file, its exit status and both outputs.
#pragma once

#include "PtySimulator.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#ifndef MORVANE_CLI
#error "MORVANE_CLI names the morvane-cli program under test"
#endif

using Fault = PtySimulator::Fault;

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// The simulator and a settings file of its own naming the simulator's port.
struct CliFixture {
    explicit CliFixture(Fault fault = Fault::None, const QString& model = QStringLiteral("QZ7732"))
        : CliFixture(options(fault, model))
    {
    }
    // A simulator of Options (a bath and its controller, say).
    explicit CliFixture(const PtySimulator::Options& simOptions) : sim(simOptions)
    {
        started = sim.start() && dir.isValid();
        settings = dir.filePath(QStringLiteral("settings.ini"));
        QFile file(settings);
        started = started && file.open(QIODevice::WriteOnly) &&
                  file.write("[Comms]\nCommPort=" + sim.portName().toLatin1() + "\n") > 0;
    }
    static PtySimulator::Options options(Fault fault, const QString& model)
    {
        PtySimulator::Options o;
        o.fault = fault;
        o.model = model == QLatin1String("QZ7731") ? SimInstrument::Model::QZ7731
                                                   : SimInstrument::Model::QZ7732;
        return o;
    }
    // Starts morvane-cli with the fixture's settings file first, in the "C"
    // locale; InChild runs in the new process before the program starts
    // (limits, signal dispositions).
    void start(QProcess& process, const QStringList& args,
               const std::function<void()>& inChild = {}) const
    {
        // Log lines in the "C" locale's form.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        process.setProcessEnvironment(env);
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.start(QStringLiteral(MORVANE_CLI),
                      QStringList{QStringLiteral("--settings"), settings} + args);
    }
    // Runs morvane-cli as start does, until it ends.
    CliRun run(const QStringList& args, int timeoutMs = 30000,
               const std::function<void()>& inChild = {}) const
    {
        QProcess process;
        start(process, args, inChild);
        return finish(process, timeoutMs);
    }
    // Waits for the process to end: its status (-1 when it did not end in
    // time or a signal ended it) and both outputs.
    static CliRun finish(QProcess& process, int timeoutMs = 30000)
    {
        CliRun result;
        const bool ended = process.waitForFinished(timeoutMs);
        if (ended && process.exitStatus() == QProcess::NormalExit)
            result.status = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    // Writes Bytes into file Name of the fixture's folder; its path, empty
    // when it could not be written.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // The instrument answers with Fault from the first command on for which
    // Matches holds (asked on the simulator's thread as each command comes).
    void faultAfter(const std::function<bool(const QByteArray&)>& matches,
                    Fault fault = Fault::NoReply)
    {
        QObject::connect(
            &sim, &PtySimulator::commandReceived, &sim,
            [this, matches, fault](const QByteArray& line) {
                if (matches(line))
                    sim.setFault(fault);
            },
            Qt::DirectConnection);
    }
    QStringList commands() const
    {
        QStringList list;
        for (const QByteArray& c : sim.commands())
            list << QString::fromLatin1(c);
        return list;
    }

    PtySimulator sim;
    QTemporaryDir dir;
    QString settings;
    bool started = false;
};
