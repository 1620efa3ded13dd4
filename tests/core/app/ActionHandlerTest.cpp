/*
 * Checks the two halves of ActionHandler: the packing of an id and its parameters into one 32-bit
 * word, and the queues that run such words frame by frame. Conditions share the packing of
 * actions, so both are read back from the same word. Words may be posted from any thread into one
 * of two queues, plain or with a byte payload, and runOnce takes one from each after the frame's
 * own tick. The queue tests drive runOnce by hand on a manual clock, so no frame or timer moves by
 * itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app/ActionHandler.h"
#include "support/ManualClockFixture.h"

using core::ActionHandler;

// The id takes the low 10 bits and the parameter the 22 above them, with its sign. That gives the
// edges used here: 1023 for the id, and -2097152 to 2097151 for the parameter.
TEST(ActionWords, EncodeAndDecodeAtTheEdges) {
    struct One {
        int32_t id, param;
    } singles[] = {{7, -1}, {0, -2}, {1023, 0}, {12, 2097151}, {12, -2097152}, {3, 40}};
    for (const auto& c : singles) {
        int32_t w = ActionHandler::createAction(c.id, c.param);
        EXPECT_EQ(ActionHandler::getAction(w), c.id) << c.id << "," << c.param;
        EXPECT_EQ(ActionHandler::getActionParam(w), c.param) << c.id << "," << c.param;
        EXPECT_EQ(ActionHandler::createCondition(c.id, c.param), w);
        EXPECT_EQ(ActionHandler::getCondition(w), c.id);
        EXPECT_EQ(ActionHandler::getConditionParam(w), c.param);
    }

    ActionHandler h;
    // With two parameters the upper 22 bits are split into two unsigned fields of 11. For 5, 3,
    // 2047 the word is 5 + (3 << 10) + (2047 << 21), which is -2094075 as a signed number.
    struct Two {
        int32_t id, first, second, word, p0, p1;
    } pairs[] = {
        {5, 3, 2047, -2094075, 3, 2047},
        {9, 0, 0, 9, 0, 0},
        {9, 2047, 0, 9 | (2047 << 10), 2047, 0},
        {9, 0, 2047, static_cast<int32_t>(9u | (2047u << 21)), 0, 2047},
        {9, 2047, 2047, static_cast<int32_t>(0xFFFFFC09u), 2047, 2047},
        {1, 2048, 4095, static_cast<int32_t>(1u | (2047u << 21)), 0, 2047},  // parameters keep 11 bits
    };
    for (const auto& c : pairs) {
        int32_t w = ActionHandler::createAction2(c.id, c.first, c.second);
        EXPECT_EQ(w, c.word) << c.id << "," << c.first << "," << c.second;
        EXPECT_EQ(ActionHandler::getAction(w), c.id);
        EXPECT_EQ(h.getActionParam0(w), c.p0);
        EXPECT_EQ(h.getActionParam1(w), c.p1);
        EXPECT_EQ(h.getConditionParam0(w), c.p0);
        EXPECT_EQ(h.getConditionParam1(w), c.p1);
    }
    // The same word read as having a single parameter: the upper field's set bits count as the
    // sign, so the result is -2048 + 3 = -2045. A word must be read in the form in which it was
    // made.
    EXPECT_EQ(ActionHandler::getActionParam(-2094075), -2045);
    // -1, "none" in the tables
    EXPECT_EQ(ActionHandler::getAction(-1), 1023);
    EXPECT_EQ(ActionHandler::getActionParam(-1), -1);
    EXPECT_EQ(h.getActionParam0(-1), 2047);
    EXPECT_EQ(h.getActionParam1(-1), 2047);
}

namespace {
// Records what each queue runs and lets a test hook into the frame and into an action. The word is
// recorded before the hook and the throw, so a failing action still shows up in ran.
class QueueProbe : public ActionHandler {
  public:
    using ActionHandler::executeAction;
    void executeAction(int32_t word) override {
        ran.push_back(word);
        if (onAction) onAction(word);
        if (word == kThrows) throw core::Exception("action failure");
    }
    void executeAction(int32_t word, core::ByteArray payload) override {
        payloads.push_back({word, payload});
    }
    void internalTick() override {
        ++frame;
        if (onFrame) onFrame();
    }
    static constexpr int32_t kThrows = 999;
    int frame = 0;
    std::vector<int32_t> ran;
    std::vector<std::pair<int32_t, core::ByteArray>> payloads;
    std::function<void(int32_t)> onAction;
    std::function<void()> onFrame;
};

class ActionQueueTest : public testsupport::ManualClockTest {
  protected:
    std::shared_ptr<QueueProbe> probe = std::make_shared<QueueProbe>();
};
}  // namespace

// Order is promised per posting thread, not between threads. Each thread posts 50 words with a
// rising first parameter under its own id, 100 + t or 200 + t, so the id tells the producer apart
// and the parameter must count up from 0 without a gap.
TEST_F(ActionQueueTest, WordsFromSeveralThreadsRunOnePerFrameInTheirOrder) {
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                probe->postAction(ActionHandler::createAction2(100 + t, i, 0));
                probe->executeAsyncAction(ActionHandler::createAction2(200 + t, i, 0),
                                          core::newArray<int8_t>(1));
            }
        });
    for (auto& p : posters) p.join();
    for (int f = 1; f <= kThreads * kEach; ++f) {
        probe->runOnce();
        ASSERT_EQ(probe->ran.size(), static_cast<std::size_t>(f));  // exactly one of each per frame
        ASSERT_EQ(probe->payloads.size(), static_cast<std::size_t>(f));
    }
    // One more frame with both queues empty must run nothing.
    probe->runOnce();
    EXPECT_EQ(probe->ran.size(), static_cast<std::size_t>(kThreads * kEach));
    std::map<int, int> next;
    for (int32_t w : probe->ran) {
        int producer = ActionHandler::getAction(w) - 100;
        EXPECT_EQ(probe->getActionParam0(w), next[producer]++);
    }
    std::map<int, int> nextPayload;
    for (auto& [w, bytes] : probe->payloads) {
        int producer = ActionHandler::getAction(w) - 200;
        EXPECT_EQ(probe->getActionParam0(w), nextPayload[producer]++);
    }
}

// In frame 1 the tick posts 11, which runs at the end of that same frame. Action 11 then posts 13,
// which has to wait for frame 2; if it ran at once, an action that posts itself again would never
// let the frame end.
TEST_F(ActionQueueTest, PostsDuringAFrameAndFromActionsRunAtTheEndOfThatFrameOrLater) {
    auto bytes = core::newArray<int8_t>({1, 2, 3});
    probe->onFrame = [&] {
        if (probe->frame == 1) {
            probe->postAction(11);
            probe->executeAsyncAction(12, bytes);
        }
    };
    probe->onAction = [&](int32_t w) {
        if (w == 11) probe->postAction(13);  // runs in a later frame
    };
    probe->runOnce();
    EXPECT_EQ(probe->ran, std::vector<int32_t>{11});
    ASSERT_EQ(probe->payloads.size(), 1u);
    EXPECT_EQ(probe->payloads[0].second, bytes);  // the array itself
    probe->runOnce();
    EXPECT_EQ(probe->ran, (std::vector<int32_t>{11, 13}));

    // A failing action is dropped; the payload queue still runs that frame.
    probe->postAction(QueueProbe::kThrows);
    probe->executeAsyncAction(14, nullptr);
    probe->runOnce();
    EXPECT_EQ(probe->payloads.size(), 2u);
    probe->postAction(15);
    probe->runOnce();
    EXPECT_EQ(probe->ran.back(), 15);
}

// Condition 2 holds whatever its parameter. Condition 3 holds once the timer named by its
// parameter has run out: timer 1 is started with 100, the clock moves by 100 and a frame runs.
// Starting the timer again makes it false at once, and timers never started or unknown count as
// not run out.
TEST_F(ActionQueueTest, BuiltInConditions) {
    EXPECT_TRUE(probe->evaluateCondition(ActionHandler::createCondition(2, 0)));
    EXPECT_TRUE(probe->evaluateCondition(ActionHandler::createCondition(2, -77)));
    int32_t timer1 = ActionHandler::createCondition(3, 1);
    EXPECT_FALSE(probe->evaluateCondition(timer1));
    probe->timerStart(1, 100);
    clock.advance(100);
    probe->runOnce();
    EXPECT_TRUE(probe->evaluateCondition(timer1));
    EXPECT_FALSE(probe->evaluateCondition(ActionHandler::createCondition(3, 0)));
    probe->timerStart(1, 100);
    EXPECT_FALSE(probe->evaluateCondition(timer1));
    EXPECT_FALSE(probe->evaluateCondition(ActionHandler::createCondition(3, 7)));  // no such timer
    for (int32_t w : {-1, 0, 1, 4, 38, 1023}) EXPECT_FALSE(probe->evaluateCondition(w)) << w;
}
