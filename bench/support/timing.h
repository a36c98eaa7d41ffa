#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// The middle of the rounds' times (the upper middle for an even count).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds since the timer was started.
inline double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One line for the table ./dev bench prints at its end: the flow as docs/operations.md names it
// (its aim is read from there), our time and the baseline's from the same run.
inline void result(const char* flow, double oursMs, double baselineMs) {
    std::printf("bench-result\t%s\t%.3f\t%.3f\n", flow, oursMs, baselineMs);
    std::fflush(stdout);
}

} // namespace bench
