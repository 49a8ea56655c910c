// Benchmarks: one line of figures for a set of times in milliseconds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// "<what> n=.. min=.. median=.. p95=.. max=.. mean=.. ms", What padded to Width.
inline void printStats(const char* what, std::vector<double> ms, int width = 44)
{
    if (ms.empty()) {
        std::printf("%-*s no samples\n", width, what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%-*s n=%zu min=%.1f median=%.1f p95=%.1f max=%.1f mean=%.1f ms\n", width, what,
                ms.size(), ms.front(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(),
                sum / double(ms.size()));
}
