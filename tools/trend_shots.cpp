// Screenshots of the trend window: an hour of simulated readings arriving
// through the window's "ME" decoding, a week-long log file opened, and a log
// with a header, ISO times and a pause in the readings.
//   morvane-trend-shots [out-folder]
// Run it under a display (xvfb-run -a) to see the real fonts.
#include "Clock.h"
#include "Form1.h"
#include "LogPage.h"
#include "PanelLaunch.h"
#include "PtySimulator.h"
#include "SimInstrument.h"
#include "Startup.h"
#include "TrendChart.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

namespace {
// The fields of a reply as the dispatcher splits them.
QStringList fieldsOf(const QByteArray& reply)
{
    return QString::fromLatin1(reply.trimmed()).split(QLatin1Char(','));
}

// A clock the tool moves by hand.
class ManualClock : public Clock {
public:
    QDateTime now() const override { return time; }
    void sleep(int ms) override { QThread::msleep(ulong(ms)); }
    QDateTime time;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    applyPanelFonts(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    PtySimulator sim{PtySimulator::Options()};
    if (!startSimulator(sim))
        return 1;
    PanelLaunch launch(sim.portName());
    // The readings of the last hour arrive on the tool's clock, from start-up on.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    ManualClock clock;
    clock.time = start;
    setAppClock(&clock);
    TForm1* form = &launch.openWindow();
    form->show();
    settle(*form, 800);

    // An hour of readings, one a second, decoded as replies of the instrument.
    SimInstrument instrument;
    double seconds = 0;
    instrument.setTimeSource([&seconds] { return seconds; });
    for (int i = 0; i < 3600; ++i) {
        seconds = i;
        clock.time = start.addSecs(i);
        form->channel().lastCommand = QStringLiteral("ME\r");
        form->channel().dispatchReply(instrument.respond("ME"));
    }
    form->showTrend();
    TrendWindow* window = form->trendWindow();
    window->resize(900, 520);
    settle(*form, 400);
    const QString hour = out + QStringLiteral("/trend-hour.png");
    window->grab().save(hour);
    std::printf("%s\n", qPrintable(hour));

    // A week-long log file, as the Log page writes it, opened in the window.
    const QString logName = launch.filePath(QStringLiteral("Log 20131106000000.txt"));
    {
        QByteArray text;
        const QDateTime weekStart(QDate(2013, 11, 6), QTime(0, 0));
        for (int i = 0; i < 7 * 86400; ++i) {
            seconds = i;
            const QStringList fields = fieldsOf(instrument.respond("ME"));
            text += (LogPage::logDateTimeText(weekStart.addSecs(i), QLocale::system()) +
                     QLatin1Char(',') + fields.value(1))
                        .toUtf8() +
                    "\r\n";
        }
        QFile file(logName);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    setAppClock(nullptr);
    QElapsedTimer opening;
    opening.start();
    window->openLog(logName);
    std::printf("week-long log opened in %lld ms\n", static_cast<long long>(opening.elapsed()));
    settle(*form, 400);
    const QString week = out + QStringLiteral("/trend-week.png");
    window->grab().save(week);
    window->saveImage(out + QStringLiteral("/trend-week.pdf"));
    std::printf("%s\n%s/trend-week.pdf\n", qPrintable(week), qPrintable(out));

    // A log with a header and ISO times: 20 minutes at one reading in 10 s
    // with a pause of 5 minutes, under the span "Last day".
    const QString isoName = launch.filePath(QStringLiteral("Log 20131106120000.csv"));
    {
        QByteArray text =
            LogPage::headerText(QStringLiteral("QZ7732 1.30/4711"), QStringLiteral("A"),
                                QStringLiteral("Pt100"), QStringLiteral("Kelvin"))
                .toLatin1() +
            "\r\n";
        const QDateTime logStart(QDate(2013, 11, 6), QTime(12, 0));
        for (int i = 0; i < 1200; i += 10) {
            if (i >= 500 && i < 800)
                continue;
            seconds = i;
            const QStringList fields = fieldsOf(instrument.respond("ME"));
            text += (LogPage::isoDateTimeText(logStart.addSecs(i)) + QLatin1Char(',') +
                     QString::number(fields.value(1).toDouble() + 273.15, 'f', 3))
                        .toLatin1() +
                    "\r\n";
        }
        QFile file(isoName);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    window->openLog(isoName);
    auto* span = window->findChild<QComboBox*>(QStringLiteral("cbTrendSpan"));
    span->setCurrentIndex(TrendWindow::Day);
    emit span->activated(TrendWindow::Day);
    settle(*form, 400);
    const QString gap = out + QStringLiteral("/trend-gap.png");
    window->grab().save(gap);
    std::printf("%s\n", qPrintable(gap));

    return 0;
}
