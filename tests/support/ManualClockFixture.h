#pragma once
// Runs a test on the manual clock: sleeps advance it (and are recorded) instead of waiting.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace testsupport {

class ManualClockTest : public ::testing::Test {
  protected:
    // Far from 0: a deadline of 0 means an idle timer.
    static constexpr int64_t kStart = 400LL << 32;  // low 32 bits 0

    void SetUp() override {
        platform::Clock::setManual(&clock);
        oldHook = platform::Thread::setSleepHook([this](int64_t ms) {
            std::function<void(int64_t)> extra;
            {
                std::lock_guard<std::mutex> lock(sleepLock);
                sleeps.push_back(ms);
                extra = onSleep;
            }
            int64_t advance = ms > 0 ? ms : 0;
            if (shortenSleepsTo >= 0 && advance > shortenSleepsTo) advance = shortenSleepsTo;
            clock.advance(advance);
            if (extra) extra(ms);
        });
    }
    void TearDown() override {
        platform::Thread::setSleepHook(oldHook);
        platform::Clock::setManual(nullptr);
    }
    std::vector<int64_t> takeSleeps() {
        std::lock_guard<std::mutex> lock(sleepLock);
        std::vector<int64_t> out;
        out.swap(sleeps);
        return out;
    }

    platform::ManualClock clock{kStart};
    std::mutex sleepLock;
    std::vector<int64_t> sleeps;
    std::function<void(int64_t)> onSleep;  // runs after each recorded sleep
    int64_t shortenSleepsTo = -1;          // >= 0: a sleep ends early, after at most this long
    platform::Thread::SleepHook oldHook;
};

}  // namespace testsupport
