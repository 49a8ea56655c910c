// The main window started against the simulated instrument on a
// pseudo-terminal (settings in a temporary file, boxes recorded).
#pragma once

#include "CommandChannel.h"
#include "Form1.h"
#include "PanelFixture.h"
#include "PtySimulator.h"

#include <QStringList>
#include <QtTest>

// The commands the simulator received so far, as text.
QStringList received(const PtySimulator& sim);

// A "model" column (an int) with a row for each instrument model, for the
// _data() function of a test run against both.
void addModelRows();

// The window against a simulated instrument of one model.
struct SimSession {
    explicit SimSession(SimInstrument::Model model = SimInstrument::Model::QZ7732);
    explicit SimSession(const PtySimulator::Options& options);

    // Starts the simulator and names its port in the settings file.
    bool startSimulator();
    // Starts the window; its start-up exchange begins.
    TForm1& openWindow();
    // Both; true when the window has the port open.
    bool start();
    // Waits until the three start-up commands went out and were answered.
    bool awaitStartup(int timeoutMs = 10000);
    // Every command sent so far has had its reply handled.
    bool idle() const { return !form->channel().awaitingReply; }
    template <typename T> T* find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name);

    PtySimulator sim;
    PanelFixture fx;
    TForm1* form = nullptr;
};
