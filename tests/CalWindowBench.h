// The calibration window's tests: the window on a host that answers its
// readings, a pinned clock and a settings file of its own, and a bath whose
// temperature the test sets.
#pragma once

#include "CalibrationReader.h"
#include "CalibrationWindow.h"
#include "LivePageDoubles.h"
#include "Registry.h"
#include "TestDoubles.h"

#include <QFile>
#include <QLabel>
#include <QtTest>

#include <functional>
#include <memory>

inline const Cvd::Coefficients kProbe{100.05, 3.9100E-03, -5.800E-07, -4.0E-12};

// A host whose sends fail while the port is closed; Answer, when set, plays
// the instrument's reply to each command that went out.
struct Host : FakeHost {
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

// The window on a host, a pinned clock and a settings file of its own, with
// a bath whose temperature the test sets: each "ME" is answered with the ohms
// of the channel chosen last, two seconds after the reading before.
struct Bench {
    explicit Bench(const QString& setPoints = QStringLiteral("0;100"))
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
    }
    ~Bench() { Registry::setFileOverride(QString()); }

    // Serves readings until Count more pairs were read (false when they do not come).
    bool serve(int count, const std::function<void(int)>& beforePair = {})
    {
        const int target = pairs + count;
        QElapsedTimer timer;
        timer.start();
        while (pairs < target && timer.elapsed() < 5000 + 500 * count) {
            QTest::qWait(1);
            if (host.events.isEmpty() || host.events.last() != QLatin1String("ME") ||
                host.events.size() == answered)
                continue;
            answered = int(host.events.size());
            const bool a = host.events.lastIndexOf(QStringLiteral("IN A")) >
                           host.events.lastIndexOf(QStringLiteral("IN B"));
            if (a && beforePair)
                beforePair(pairs);
            clock.set(clock.now().addSecs(1));
            const double noise = (pairs % 2 ? 1 : -1) * noiseCelsius;
            const double ohms = a ? Cvd::resistance(Cvd::nominal(), bath + noise)
                                  : Cvd::resistance(kProbe, bath + noise);
            window->takeMeasurement({QStringLiteral("0"), QString::number(ohms, 'f', 4)});
        }
        return pairs >= target;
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
    Host host;
    std::unique_ptr<CalibrationWindow> window;
    double bath = 0.0;
    double noiseCelsius = 0.001;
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

// A set-up as a run of the window writes it, started at Started.
inline RunSetup plainSetup(const QDateTime& started)
{
    RunSetup setup;
    setup.recorded = true;
    setup.started = started;
    return setup;
}
