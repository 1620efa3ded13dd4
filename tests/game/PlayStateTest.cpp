// The play state: scoring, flow and respect, the miss window, the pending-tap queue, the restart
// position, the saved section, and the demo level's taps on the fake audio backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "core/app/GCanvas.h"
#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "debug/Debug.h"
#include "game/PlayState.h"
#include "platform/Clock.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/FakeAudioBackend.h"
#include "platform/Files.h"
#include "sound/avaudio/Sound.h"

namespace {

using game::PlayState;

constexpr int kTaps = 900;
constexpr int kBpm120 = 125829120;

// The game object as far as the play state reaches it: the actions it runs and sounds it plays.
class Recorder : public core::GCanvas {
  public:
    std::vector<int32_t> actions;
    std::vector<int32_t> sounds;
    void executeAction(int32_t word) override { actions.push_back(word); }
    void playSound(int32_t id) override { sounds.push_back(id); }
    std::vector<int32_t> params(int32_t id) const {
        std::vector<int32_t> out;
        for (int32_t w : actions)
            if (getAction(w) == id) out.push_back(getActionParam(w));
        return out;
    }
};

struct Tap {
    int beat64, lane, dragEnd = -1, state = 0;
};

class PlayStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StaticProxy::initialiseAllStatics();
        core::MainThread::setInstance(recorder);
        oldSink = debug::Debug::setSink([this](const std::string& line) { log.push_back(line); });
        track(kBpm120, 0);
    }
    void TearDown() override {
        debug::Debug::setSink(oldSink);
        core::MainThread::setInstance(nullptr);
        StaticProxy::destroyAllStatics();
    }
    void track(int32_t bpm, int32_t beat0) {
        core::RM::setResource(core::newArray<int32_t>({2240, bpm, beat0, -1}), PlayState::TRACKS, 4, 4, 1);
    }
    void taps(const std::vector<Tap>& rows) {
        std::vector<int32_t> cells;
        for (const Tap& t : rows)
            cells.insert(cells.end(), {t.beat64, t.lane, 0, t.dragEnd, -1, 0, t.state, 0, 0});
        core::RM::setResource(core::newArray<int32_t>(cells), kTaps, 4, 9, static_cast<int32_t>(rows.size()));
    }
    bool logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> log;
    debug::Debug::Sink oldSink;
};

// The demo level's taps (content/game/game.res): beats 4..23 cycling the lanes, a hold on lane 0
// from beat 24 to 26, a slide from lane 2 to 3 on beats 28 and 29.
std::vector<Tap> demoTaps() {
    std::vector<Tap> t;
    for (int i = 0; i < 20; ++i) t.push_back({256 + 64 * i, i % 4});
    t.push_back({1536, 0, 21});
    t.push_back({1664, 0});
    t.push_back({1792, 2, 23});
    t.push_back({1856, 3});
    return t;
}

}  // namespace

TEST_F(PlayStateTest, HitScoresFromHundredDownToThirtyOneTimesTheMultiplier) {
    taps({{256, 0}});
    struct Case {
        int offset, points, action;
    } cases[] = {{0, 100, 77}, {25, 100, 77}, {-25, 100, 77}, {26, 100, 75}, {-26, 100, 76},
                 {28, 99, 75}, {100, 70, 75}, {-100, 70, 76}, {199, 31, 75}, {-199, 31, 76}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        PlayState ps(0, kTaps, false, 256);
        recorder->actions.clear();
        ps.tapHit(c.offset);
        EXPECT_EQ(ps.mScore, c.points);
        EXPECT_EQ(recorder->params(c.action).size(), 1u);
        EXPECT_EQ(ps.mOffsetSum, std::max(0, std::abs(c.offset) - 25));
        EXPECT_EQ(ps.mPerfectStreak, c.action == 77 ? 1 : 0);
    }
}

TEST_F(PlayStateTest, ComboMultiplierAndFlow) {
    taps({{256, 0}});
    PlayState ps(0, kTaps, false, 256);
    std::vector<int> gains;
    for (int i = 0; i < 95; ++i) {
        const int before = ps.mScore;
        ps.tapHit(0);
        gains.push_back(ps.mScore - before);
    }
    EXPECT_EQ(gains[8], 100);    // 9th hit: multiplier 0
    EXPECT_EQ(gains[9], 200);    // the 10th already scores with multiplier 1
    EXPECT_EQ(gains[89], 1000);  // combo 90: multiplier 9
    EXPECT_EQ(gains[94], 1000);
    EXPECT_EQ(ps.mCombo, 90);
    EXPECT_EQ(ps.getMultiplier(), 9);
    EXPECT_EQ(ps.mFlow, 100 * 1024);

    // Flow from 51200 is exactly 61440 after two hits; only the third adds respect.
    PlayState fresh(0, kTaps, false, 256);
    fresh.tapHit(0);
    fresh.tapHit(0);
    EXPECT_EQ(fresh.mFlow, 61440);
    EXPECT_EQ(fresh.mRespect, 256);
    fresh.tapHit(0);
    EXPECT_EQ(fresh.mRespect, 266);
    // Errors at full flow: a miss leaves 0.8, a false tap 0.6.
    ps.tapMissed();
    EXPECT_EQ(ps.mFlow, 819 * 100);
    ps.mFlow = 102400;
    ps.tapFalse();
    EXPECT_EQ(ps.mFlow, 614 * 100);
    EXPECT_EQ(ps.mCombo, 0);
}

TEST_F(PlayStateTest, RespectGainsAndLosses) {
    taps({{256, 0}});
    struct Case {
        bool hit;
        int flow, respect, after;
    } cases[] = {
        {true, 61441, 614, 624},   {true, 61441, 1023, 1024}, {true, 61441, 1024, 1024},
        {true, 61440, 500, 500},   {false, 0x4fff, 203, 164}, {false, 0x4fff, 10, 5},
        {false, 0x4fff, 204, 164}, {false, 0x5000, 100, 100}, {false, 0x4fff, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.respect);
        PlayState ps(0, kTaps, false, c.respect);
        ps.mFlow = c.flow;
        ps.updateRespect(c.hit);
        EXPECT_EQ(ps.mRespect, c.after);
    }
}

TEST_F(PlayStateTest, ErrorsFromTheStartExhaustRespect) {
    taps({{256, 0}});
    struct Case {
        bool miss;
        int start, errors;
    } cases[] = {{true, 256, 21}, {true, 512, 27}, {false, 256, 18}, {false, 512, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        PlayState ps(0, kTaps, false, c.start);
        int n = 0;
        while (ps.mRespect >= 1 && n < 100) {
            c.miss ? ps.tapMissed() : ps.tapFalse();
            ++n;
        }
        EXPECT_EQ(n, c.errors);
    }
}

TEST_F(PlayStateTest, ATapIsMissedMoreThan200MsBehindWithItsLane) {
    taps({{256, 2}, {320, 1}});
    PlayState ps(0, kTaps, false, 256);
    ps.update(1600);
    ps.handleTapQueue();
    ASSERT_EQ(ps.getPendingTaps()->getCount(), 2);
    ps.update(2200);  // tap 0 at 2000 ms, exactly 200 ms behind
    EXPECT_EQ(ps.mMisses, 0);
    ps.update(2201);
    EXPECT_EQ(ps.mMisses, 1);
    ps.update(2400);
    EXPECT_EQ(ps.mMisses, 1);
    EXPECT_EQ(ps.getTapInfo(0, PlayState::TAP_STATE), PlayState::STATE_MISSED);
    EXPECT_EQ(recorder->params(74), std::vector<int32_t>{2});
    EXPECT_TRUE(logged("tap lane=2 offset=201 miss t="));
}

TEST_F(PlayStateTest, QueueHoldsDragStartsAndStopsWhenFull) {
    // A drag from beat 4 to beat 12 keeps its start, and the tap behind it, queued.
    taps({{256, 0, 2}, {320, 1}, {768, 0}});
    PlayState ps(0, kTaps, false, 256);
    EXPECT_EQ(ps.getTapInfo(2, PlayState::TAP_DRAG_START), 0);
    for (int t : {2000, 4000, 6000}) {
        ps.update(t);
        ps.handleTapQueue();
    }
    EXPECT_EQ(ps.getPendingTaps()->getCount(), 3);
    ps.update(7100);  // the drag's end is more than two beats behind
    ps.handleTapQueue();
    ps.handleTapQueue();
    EXPECT_EQ(ps.getPendingTaps()->getCount(), 0);

    // 70 taps on one beat: the queue takes 64 and the rest wait.
    std::vector<Tap> dense(70, Tap{256, 0});
    taps(dense);
    PlayState full(0, kTaps, false, 256);
    full.update(1800);
    full.handleTapQueue();
    EXPECT_EQ(full.getPendingTaps()->getCount(), 64);
    EXPECT_EQ(full.mNextTap, 64);
}

TEST_F(PlayStateTest, BadTablesAreMadeSafe) {
    // An empty table lasts 0 ms; a drag end before its start or outside the table is no drag.
    taps({});
    EXPECT_EQ(PlayState::calculateDurationMS(0, kTaps), 0);
    EXPECT_EQ(PlayState(0, kTaps, false, 256).getAverageAccuracy(), -1);
    taps({{256, 0, 0}, {320, 1, 5}, {384, 1}});
    PlayState ps(0, kTaps, false, 256);
    EXPECT_EQ(ps.getTapInfo(0, PlayState::TAP_DRAG_END), -1);
    EXPECT_EQ(ps.getTapInfo(1, PlayState::TAP_DRAG_END), -1);
    EXPECT_EQ(ps.getTapInfo(2, PlayState::TAP_DRAG_START), -1);
    // A beat rate of 0 judges nothing.
    track(0, 0);
    EXPECT_EQ(PlayState(0, kTaps, false, 256).mTapCount, 0);
    EXPECT_EQ(PlayState::calculateDurationMS(0, kTaps), 0);
    EXPECT_EQ(PlayState::calculateBeatPos(0, 5000), 0.0f);
}

TEST_F(PlayStateTest, RestartPositionNeverMovesBack) {
    taps(demoTaps());
    EXPECT_EQ(PlayState::calculateDurationMS(0, kTaps), 14500);
    PlayState ps(0, kTaps, false, 256);
    struct Case {
        int trackTime;
        int64_t restart, back;
    } cases[] = {
        {1900, 0, 1900},     // inside the first four beats: back to 0
        {2100, 0, 2100},     // 4 beats + 100 ms before is 0
        {5300, 3000, 2300},  // 4 beats and the 300 ms past the last beat
        {4000, 3000, 1000},  // never earlier than the last restart position
        {9999, 7500, 2499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trackTime);
        ps.update(c.trackTime);
        EXPECT_EQ(ps.calcRestartPos(), c.back);
        EXPECT_EQ(ps.mRestartPos, c.restart);
    }
    EXPECT_EQ(ps.getHitMissRatio(), 100);
}

TEST_F(PlayStateTest, SavedSectionRoundTrips) {
    taps(demoTaps());
    PlayState ps(0, kTaps, true, 512);
    ps.update(2600);
    ps.handleTapQueue();
    ps.tapHit(30);
    ps.tapFalse();
    ps.setExternalTime(77);
    auto bytes = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(bytes);
    ps.saveState(out);
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(bytes->toByteArray()));
    PlayState back;
    back.loadState(in);
    EXPECT_EQ(back.mTrackTime, 2600);
    EXPECT_EQ(back.mScore, ps.mScore);
    EXPECT_EQ(back.mRespect, ps.mRespect);
    EXPECT_EQ(back.mFlow, ps.mFlow);
    EXPECT_EQ(back.mOffsetSum, 5);
    EXPECT_EQ(back.getExternalTime(), 77);
    EXPECT_EQ(back.mNextTap, ps.mNextTap);
    EXPECT_EQ(back.getPendingTaps()->getCount(), ps.getPendingTaps()->getCount());
    EXPECT_EQ(back.mTaps->vec(), ps.mTaps->vec());
    EXPECT_TRUE(back.mSfxEnabled);
    EXPECT_EQ(back.mPerfects, 0);
    // The first false tap plays 11, the next 12; the first miss 7.
    EXPECT_EQ(recorder->sounds, std::vector<int32_t>{11});
}

// ---------------------------------------------------------------------- on the built demo data

namespace {

class DemoTaps : public PlayStateTest {
  protected:
    void SetUp() override {
        const std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
        if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
        PlayStateTest::SetUp();
        platform::Clock::setManual(&clock);
        oldRoot = platform::Files::resourceRoot();
        platform::Files::setResourceRoot(data);
        core::RM::reset();
        core::RM::loadPack(0);
        for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
        }
        ASSERT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
    }
    void TearDown() override {
        if (oldRoot.empty()) return;
        sound->shutDown();
        platform::AudioBackend::install(nullptr);
        core::RM::reset();
        platform::Files::setResourceRoot(oldRoot);
        platform::Clock::setManual(nullptr);
        PlayStateTest::TearDown();
    }
    // Runs level 0's section frame by frame from its music start; `press` hits every pending
    // tap at its exact time.
    PlayState run(bool press, int frames = 600) {
        platform::AudioBackend::install(backend);
        sound = std::make_shared<sound::avaudio::Sound>();
        sound->initialize(563);
        int32_t row = 0;  // the tapline event
        while (core::RM::getValue(2612, row, 1) != 0) ++row;
        const int32_t tapsTable = core::RM::getValue(2612, row, 4);
        PlayState ps(core::RM::getValue(2612, row, 5), tapsTable, false, 256);
        ps.restart(sound, clock.now());
        for (int f = 0; f < frames; ++f) {
            clock.advance(33);
            sound->tick();
            ps.update(sound, clock.now(), true);
            if (!press) continue;
            for (int i = 0; i < ps.getPendingTaps()->getCount(); ++i) {
                core::IntArray rec = ps.getPendingTaps()->peek(i).as<core::Array<int32_t>>();
                if ((*rec)[PlayState::TAP_STATE] == 0 && (*rec)[PlayState::TAP_TIME] <= ps.mTrackTime) {
                    ps.setTapState(rec, PlayState::STATE_HIT);
                    ps.tapHit(0);
                }
            }
        }
        return ps;
    }

    platform::ManualClock clock{1000000};
    std::shared_ptr<platform::FakeAudioBackend> backend = std::make_shared<platform::FakeAudioBackend>(true);
    std::shared_ptr<sound::avaudio::Sound> sound;
    std::string oldRoot;
};

}  // namespace

TEST_F(DemoTaps, PressesAtTheTapTimesHitEveryTap) {
    PlayState ps = run(true);
    EXPECT_EQ(ps.mTapCount, 42);
    EXPECT_EQ(ps.mHits, 42);
    EXPECT_EQ(ps.mMisses, 0);
    EXPECT_EQ(ps.mPerfects, 42);
    EXPECT_GT(ps.getBeatPos(), 29.0f);
}

TEST_F(DemoTaps, NoPressesMissEveryTapLaneByLane) {
    PlayState ps = run(false);
    EXPECT_EQ(ps.mMisses, 42);
    // One lane a beat, then two at once from beat 8 (the second two lanes on), then the drags.
    std::vector<int32_t> lanes;
    for (int beat = 4; beat < 24; ++beat) {
        lanes.push_back(beat % 4);
        if (beat >= 8) lanes.push_back((beat + 2) % 4);
    }
    lanes.insert(lanes.end(), {0, 0, 0, 2, 2, 3});
    EXPECT_EQ(recorder->params(74), lanes);
}

TEST_F(DemoTaps, MissingMusicFallsBackToTheGameClock) {
    backend = std::make_shared<platform::FakeAudioBackend>(false);
    PlayState ps = run(true);
    EXPECT_EQ(ps.mHits, 42);
    EXPECT_GT(ps.mTrackTime, 19000);
    EXPECT_TRUE(logged("music /r2240.bin"));
}
