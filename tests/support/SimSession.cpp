/*
 * Drives one test of the main window against a simulated instrument. The simulator starts first,
 * and its port name is preset into the fixture's settings. The fixture then starts the window,
 * which is expected to open that port. Only openWindow sets form, so idle, find and click need
 * openWindow or start to have run first. awaitStartup polls until the simulator has logged three
 * commands and the window's channel awaits no reply.
 */
#include "SimSession.h"

#include <QPushButton>

QStringList received(const PtySimulator& sim)
{
    QStringList out;
    for (const QByteArray& c : sim.commands())
        out << QString::fromLatin1(c);
    return out;
}

void addModelRows()
{
    QTest::addColumn<int>("model");
    QTest::newRow("QZ7732") << int(SimInstrument::Model::QZ7732);
    QTest::newRow("QZ7731") << int(SimInstrument::Model::QZ7731);
}

namespace {
PtySimulator::Options optionsFor(SimInstrument::Model model)
{
    PtySimulator::Options o;
    o.model = model;
    return o;
}
} // namespace

SimSession::SimSession(SimInstrument::Model model) : SimSession(optionsFor(model)) {}

SimSession::SimSession(const PtySimulator::Options& options) : sim(options) {}

bool SimSession::startSimulator()
{
    if (!sim.start())
        return false;
    fx.preset("Comms", "CommPort", sim.portName());
    return true;
}

TForm1& SimSession::openWindow()
{
    form = &fx.start();
    return *form;
}

bool SimSession::start()
{
    // The && short-circuits: if the simulator fails to start, no window is opened and form stays
    // null.
    return startSimulator() && openWindow().SerialPortNG1().Active();
}

bool SimSession::awaitStartup(int timeoutMs)
{
    // Both conditions are needed, because three commands logged with a reply still pending is not
    // a finished exchange.
    const bool ok =
        QTest::qWaitFor([this] { return sim.commands().size() == 3 && idle(); }, timeoutMs);
    if (!ok)
        qWarning() << "start-up exchange unfinished:" << received(sim) << "awaiting reply"
                   << !idle();
    return ok;
}

void SimSession::click(const char* name)
{
    auto* button = find<QPushButton>(name);
    QVERIFY2(button, name);
    button->click();
}
