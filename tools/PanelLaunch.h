// The main window started against an instrument's port with a settings file
// of its own in a temporary folder, for the developer tools and benchmarks.
#pragma once

#include "CommandChannel.h"
#include "Form1.h"
#include "PtySimulator.h"
#include "Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

// Starts the simulated instrument; says so on stderr when it cannot.
inline bool startSimulator(PtySimulator& sim)
{
    if (sim.start())
        return true;
    std::fprintf(stderr, "cannot start the simulated instrument\n");
    return false;
}

// Runs the event loop for at least ms and until the window awaits no reply
// (20 s at the most).
inline void settle(TForm1& form, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms || form.channel().awaitingReply) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (timer.elapsed() > 20000)
            break;
    }
}

// The settings file ("[Comms]" naming the port, then `extra` as it stands) is
// in use while this lives; the window it opens is freed with it.
class PanelLaunch {
public:
    explicit PanelLaunch(const QString& port, const QString& extra = QString())
        : m_settings(m_dir.filePath(QStringLiteral("panel.ini")))
    {
        QFile f(m_settings);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("[Comms]\nCommPort=%1\n%2").arg(port, extra).toUtf8());
        Registry::setFileOverride(m_settings);
    }
    ~PanelLaunch()
    {
        closeWindow();
        Registry::setFileOverride(QString());
    }
    PanelLaunch(const PanelLaunch&) = delete;
    PanelLaunch& operator=(const PanelLaunch&) = delete;

    TForm1& openWindow()
    {
        closeWindow();
        m_form = new TForm1;
        return *m_form;
    }
    void closeWindow()
    {
        if (!m_form)
            return;
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        delete m_form;
        m_form = nullptr;
    }
    // A path in the temporary folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_settings;
    TForm1* m_form = nullptr;
};
