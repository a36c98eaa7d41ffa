#pragma once

#include <QElapsedTimer>

#include <algorithm>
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

} // namespace bench
