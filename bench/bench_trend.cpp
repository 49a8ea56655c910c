// Trend benchmark (figures printed, nothing asserted):
//   bench_trend [points=604800]
// A week of readings at one a second: time to append each decoded value
// (median and 99th percentile), time to redraw the whole span at 1000 x 600
// pixels (median of 20), resident memory of the series, and time to open a
// log file of as many lines.
#include "BenchSupport.h"
#include "LogPage.h"
#include "TrendChart.h"
#include "TrendLogReader.h"
#include "TrendRecorder.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;

double micros(Steady::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A slow drift with noise and a rare spike, as a thermometer in a room.
QString valueText(int i)
{
    double v = 21.5 + 0.8 * std::sin(i / 5400.0) + 0.01 * ((i * 7919) % 13 - 6);
    if (i % 86400 == 43200)
        v += 3;
    return QString::number(v, 'f', 3);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(100, atoi(argv[1])) : 604800;
    const QDateTime start(QDate(2013, 11, 6), QTime(0, 0, 1));
    std::printf("points: %d (one a second)\n", n);

    // Value texts and times made beforehand: only the append is timed.
    std::vector<QDateTime> times;
    QStringList texts;
    times.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        times.push_back(start.addSecs(i));
        texts << valueText(i);
    }
    const QString units = QStringLiteral("Celsius");

    // Touched now, so that the resident growth below is the series' alone.
    std::vector<double> appendUs(size_t(n), 0.0);
    const long before = residentKb();
    TrendRecorder recorder;
    for (int i = 0; i < n; ++i) {
        const auto t0 = Steady::now();
        recorder.addValue(times[size_t(i)], texts.at(i), units);
        appendUs[size_t(i)] = micros(Steady::now() - t0);
    }
    const long after = residentKb();
    const TrendSeries& series = recorder.series(0);
    std::printf("append: median %.3f us, 99th percentile %.3f us, max %.1f us\n",
                percentile(appendUs, 0.5), percentile(appendUs, 0.99),
                *std::max_element(appendUs.begin(), appendUs.end()));
    std::printf("series memory: %.1f bytes a point held (%.1f MB), resident growth %.1f bytes "
                "a point\n",
                double(series.memoryBytes()) / n, double(series.memoryBytes()) / 1e6,
                double(after - before) * 1024.0 / n);

    TrendChart chart;
    chart.resize(1000, 600);
    chart.show();
    chart.setSpan(0);
    chart.setSeries(&series, QStringLiteral("Measured values (Celsius)"));
    std::vector<double> redrawMs;
    for (int k = 0; k < 20; ++k) {
        const auto t0 = Steady::now();
        chart.redraw();
        redrawMs.push_back(micros(Steady::now() - t0) / 1000.0);
    }
    {
        QVector<double> t, v;
        const auto r0 = Steady::now();
        series.reduce(series.at(0).time, series.last().time, 1000, t, v);
        std::printf("reduction alone: %.1f ms\n", micros(Steady::now() - r0) / 1000.0);
    }
    std::printf("redraw of the whole span at %d x %d: median %.1f ms (max %.1f ms), %d points "
                "drawn\n",
                chart.width(), chart.height(), percentile(redrawMs, 0.5),
                *std::max_element(redrawMs.begin(), redrawMs.end()), chart.drawnPoints());

    QTemporaryDir dir;
    // As this system writes them (numeric day/month/year), in a locale with a
    // two-digit year and a 12-hour clock, and in ISO 8601 with a header.
    const std::pair<QLocale, bool> forms[] = {
        {QLocale::c(), false}, {QLocale(QStringLiteral("en_US")), false}, {QLocale::c(), true}};
    for (const auto& [locale, iso] : forms) {
        const QString name = dir.filePath(QStringLiteral("Log 20131106000001.txt"));
        QByteArray text;
        text.reserve(n * 36);
        if (iso)
            text += LogPage::headerText(QStringLiteral("QZ7732 1.30/4711"), QStringLiteral("A"),
                                        QStringLiteral("Pt100"), QStringLiteral("Kelvin"))
                        .toLatin1() +
                    "\r\n";
        for (int i = 0; i < n; ++i)
            text += ((iso ? LogPage::isoDateTimeText(times[size_t(i)])
                          : LogPage::logDateTimeText(times[size_t(i)], locale)) +
                     QLatin1Char(',') + texts.at(i))
                        .toUtf8() +
                    "\r\n";
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        file.close();
        const auto t0 = Steady::now();
        const TrendLogFile log = ReadTrendLog(name, locale);
        std::printf("open a log file of %d lines (%s, \"%s\"): %.0f ms (%lld points, %d "
                    "unreadable)\n",
                    log.lines, iso ? "ISO 8601" : qPrintable(locale.name()),
                    text.mid(iso ? text.indexOf('\n') + 1 : 0).split('\r').first().constData(),
                    micros(Steady::now() - t0) / 1000.0, static_cast<long long>(log.series->size()),
                    log.badLines);
    }
    return 0;
}
