#pragma once
// The platform millisecond clock: the wall-clock epoch read once at start plus monotonic elapsed
// time, so it never runs backwards. Tests and stepped runs install a manual clock instead.
#include <atomic>
#include <cstdint>

namespace platform {

class ManualClock {
  public:
    explicit ManualClock(int64_t startMillis = 0) : mNow(startMillis) {}
    int64_t now() const { return mNow.load(); }
    void advance(int64_t ms) { mNow.fetch_add(ms); }
    void set(int64_t ms) { mNow.store(ms); }

  private:
    std::atomic<int64_t> mNow;
};

class Clock {
  public:
    // Milliseconds since 1970 at start-up plus monotonic time since then (or the manual clock).
    static int64_t currentTimeMillis();
    // Monotonic microseconds, for audio position interpolation and profiling.
    static int64_t monotonicMicros();
    // Installs a manual clock (nullptr restores the real one). The clock must outlive its use.
    static void setManual(ManualClock* clock);
    static ManualClock* manual();
};

}  // namespace platform
