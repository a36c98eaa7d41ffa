#pragma once

#include <QDateTime>

#include <memory>

namespace platform {

// The local date and time; tests fix it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

Clock& clock();
void setClock(std::unique_ptr<Clock> replacement);
std::unique_ptr<Clock> makeFixedClock(const QDateTime& at);

} // namespace platform
