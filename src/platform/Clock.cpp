/*
 * Answers from the installed manual clock if there is one, otherwise from the steady clock. The
 * millisecond reading adds steady elapsed time to a wall time captured once, so later changes of
 * the system time do not move it. The microsecond reading has the steady clock's own origin, so
 * the two cannot be compared.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

namespace {
std::atomic<ManualClock*> gManual{nullptr};

struct Epoch {
    int64_t wallMillis;
    std::chrono::steady_clock::time_point start;
    Epoch()
        : wallMillis(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count()),
          start(std::chrono::steady_clock::now()) {}
};
const Epoch& epoch() {
    // Captured by the first call that gets here; initialisation of a local static is thread-safe.
    static const Epoch e;
    return e;
}
}  // namespace

int64_t Clock::currentTimeMillis() {
    if (ManualClock* m = gManual.load()) return m->now();
    const Epoch& e = epoch();
    auto elapsed = std::chrono::steady_clock::now() - e.start;
    return e.wallMillis + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t Clock::monotonicMicros() {
    if (ManualClock* m = gManual.load()) return m->now() * 1000;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Clock::setManual(ManualClock* clock) { gManual.store(clock); }
ManualClock* Clock::manual() { return gManual.load(); }

}  // namespace platform
