// The calibration window on a host that plays the instrument: it takes the
// set-up commands of a run as an instrument does (units, input, "SU") and
// passes each reply's status to the window, and a bath whose temperature the
// test sets answers each "ME" with the ohms of the input chosen last, half a
// second after the reading before. A pinned clock and a settings file of its
// own.
#pragma once

#include "CalibrationReader.h"
#include "CalibrationWindow.h"
#include "CvdCurve.h"
#include "LivePageDoubles.h"
#include "Registry.h"
#include "TestDoubles.h"

#include <QFile>
#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

inline const Cvd::Coefficients kBenchProbe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};

// A host whose sends fail while the port is closed; Answer, when set, plays
// the instrument's reply to each command that went out.
struct CalibrationHost : FakeHost {
    bool CommsRequest(const QString& command) override
    {
        if (!active || !FakeHost::CommsRequest(command))
            return false;
        if (answer)
            answer(command);
        return true;
    }
    std::function<void(const QString&)> answer;
};

struct CalibrationBench {
    explicit CalibrationBench(const QString& setPoints = QStringLiteral("0;100"))
    {
        Registry::setFileOverride(folder.dir.filePath(QStringLiteral("settings.ini")));
        {
            Registry r;
            r.writeString(QStringLiteral("Calibration"), QStringLiteral("SetPoints"), setPoints);
            r.writeInteger(QStringLiteral("Calibration"), QStringLiteral("WindowSeconds"), 10);
            r.writeInteger(QStringLiteral("Calibration"), QStringLiteral("Pairs"), 3);
            r.flush();
        }
        window = std::make_unique<CalibrationWindow>(host);
        QObject::connect(&window->reader(), &CalibrationReader::pairRead, [this] { ++pairs; });
        host.answer = [this](const QString& command) { playInstrument(command); };
    }
    ~CalibrationBench() { Registry::setFileOverride(QString()); }

    // The instrument's side of a set-up command: its state, then the reply's
    // status to the window ("3" for a command in Refused).
    void playInstrument(const QString& command)
    {
        const bool accepted = !refused.contains(command);
        if (accepted && command.startsWith(QLatin1String("UN "))) {
            static const QStringList units{"OH", "C", "K", "F"};
            host.state.Units = std::max(0, int(units.indexOf(command.mid(3))));
        }
        if (accepted && command.startsWith(QLatin1String("IN ")))
            host.state.Input = command == QLatin1String("IN A")   ? 0
                               : command == QLatin1String("IN B") ? 1
                                                                  : 2;
        if (accepted && command == QLatin1String("SU") && onSetup)
            onSetup();
        if (window && !silent.contains(command))
            window->takeReply(command, accepted ? QStringLiteral("0") : QStringLiteral("3"),
                              accepted);
    }

    // Serves readings until Count more pairs were read (false when they do not
    // come). BeforePair runs once a pair, after a reading of input A.
    bool serve(int count, const std::function<void(int)>& beforePair = {})
    {
        const int target = pairs + count;
        int fired = pairs; // the pair under way keeps its bath
        QElapsedTimer timer;
        timer.start();
        while (pairs < target && timer.elapsed() < 5000 + 500 * count) {
            QTest::qWait(1);
            if (!answerReading())
                continue;
            if (host.state.Input == 0 && beforePair && fired != pairs) {
                fired = pairs;
                beforePair(pairs);
            }
        }
        return pairs >= target;
    }
    // Answers a "ME" not yet answered; false when there is none.
    bool answerReading()
    {
        if (host.events.isEmpty() || host.events.last() != QLatin1String("ME") ||
            host.events.size() == answered)
            return false;
        answered = int(host.events.size());
        const bool a = host.state.Input == 0;
        clock.set(clock.now().addMSecs(500));
        if (ramp)
            bath = ramp(clock.now());
        const double noise = (pairs % 2 ? 1 : -1) * noiseCelsius;
        const double ohms = a ? Cvd::resistance(Cvd::nominal(), bath + noise)
                              : Cvd::resistance(kBenchProbe, bath + noise);
        window->takeMeasurement({QStringLiteral("0"), QString::number(ohms, 'f', decimals)});
        return true;
    }
    QLabel* label(const QString& name) const
    {
        for (QLabel* l : window->findChildren<QLabel*>()) {
            if (l->accessibleName() == name)
                return l;
        }
        return nullptr;
    }

    InFolder folder;
    PinnedClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    CalibrationHost host;
    std::unique_ptr<CalibrationWindow> window;
    double bath = 0.0;
    // When set, the bath's temperature at each reading's time.
    std::function<double(const QDateTime&)> ramp;
    double noiseCelsius = 0.001;
    int decimals = 4;              // of the ohms the instrument answers
    QStringList refused;           // commands the instrument refuses
    QStringList silent;            // commands whose reply never comes
    std::function<void()> onSetup; // runs at each "SU" (the settings it reports)
    int pairs = 0;
    int answered = 0;
};

inline QStringList fileLines(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The lines of a run file that hold readings or recorded points (each begins
// with its time), without the head, the plan and the inclusions.
inline QStringList readingLines(const QString& name)
{
    QStringList lines = fileLines(name);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) { return l.isEmpty() || !l.at(0).isDigit(); }),
                lines.end());
    return lines;
}

// A point recorded at SetPoint, the reference at Celsius and the bench's
// probe at the same temperature, of 10 pairs.
inline CalPoint recordedPoint(double setPoint, double celsius)
{
    CalPoint p;
    p.setPoint = setPoint;
    p.recorded = true;
    p.referenceCelsius = celsius;
    p.probeOhms = Cvd::resistance(kBenchProbe, celsius);
    p.pairs = 10;
    return p;
}

// A set-up as a run of the window writes it, started at Started.
inline RunSetup plainSetup(const QDateTime& started)
{
    RunSetup setup;
    setup.recorded = true;
    setup.started = started;
    return setup;
}
