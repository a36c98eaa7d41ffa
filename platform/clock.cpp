/*
 * Supplies the process-wide clock, which is the system clock by default and can be replaced
 * through setClock. makeFixedClock builds a clock that always answers the same time, for tests.
 */
#include "platform/clock.h"

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }

private:
    QDateTime at_;
};

std::unique_ptr<Clock>& current() {
    static std::unique_ptr<Clock> instance = std::make_unique<SystemClock>();
    return instance;
}

} // namespace

Clock& clock() {
    // setClock must be given a non-null clock, because this dereferences the instance without a
    // check.
    return *current();
}
void setClock(std::unique_ptr<Clock> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<Clock> makeFixedClock(const QDateTime& at) {
    return std::make_unique<FixedClock>(at);
}

} // namespace platform
