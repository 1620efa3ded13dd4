// The level timeline of the game object on writer-built tables: injection, cuts, ordered
// insertion, markers, scheduled actions and skipping; and level 0's list from the built data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "platform/Files.h"

namespace {

using Ev = std::vector<int32_t>;

int32_t A(int32_t id, int32_t p = 0) { return core::ActionHandler::createAction(id, p); }
constexpr int32_t C2 = 2;

class TestGame : public game3d::Game3d {
  public:
    std::vector<int32_t> ran;
    void executeAction(int32_t word) override {
        ran.push_back(word);
        if (getAction(word) == 78) game3d::Game3d::executeAction(word);
    }
    // The level tick's due-event loop and its scheduled actions.
    void runDue(int32_t levelTime) {
        mLevelTime = levelTime;
        const int32_t size = static_cast<int32_t>(mActiveTimeline->size());
        while (mNextEvent < size && mLevelTime >= getEventStart(mActiveTimeline, mNextEvent)) {
            executeTimelineAction(mActiveTimeline, mNextEvent);
            ++mNextEvent;
        }
        executeScheduledTimelineActions();
    }
    void nextTick() { ++mTickCount; }
    void setLevelTime(int32_t t) { mLevelTime = t; }
    // In a level with no menu transition running.
    void setState(int32_t s) {
        mState = s;
        mTransitionTime = core::math::FM::ONE;
    }
    void setActive(Timeline t) {
        mActiveTimeline = std::move(t);
        mNextEvent = 0;
    }
    std::vector<int32_t> ranOf(int32_t id) const {
        std::vector<int32_t> out;
        for (int32_t w : ran)
            if (getAction(w) == id) out.push_back(getActionParam(w));
        return out;
    }
};

class Timeline : public ::testing::Test {
  protected:
    void SetUp() override {
        StaticProxy::initialiseAllStatics();
        oldSink = debug::Debug::setSink([this](const std::string& line) { log.push_back(line); });
        game = std::make_shared<TestGame>();
        core::MainThread::setInstance(game);
        game->ZELTinvokeconstructor();
    }
    void TearDown() override {
        core::MainThread::setInstance(nullptr);
        game.reset();
        debug::Debug::setSink(oldSink);
        StaticProxy::destroyAllStatics();
    }
    static void table(int id, const std::vector<Ev>& rows) {
        std::vector<int32_t> cells;
        for (Ev r : rows) {
            r.resize(9, 0);
            cells.insert(cells.end(), r.begin(), r.end());
        }
        core::RM::setResource(core::newArray<int32_t>(cells), id, 4, 9, static_cast<int32_t>(rows.size()));
    }
    static std::vector<Ev> events(const game::Game::Timeline& t) {
        std::vector<Ev> out;
        for (const auto& e : *t) out.push_back(e->vec());
        return out;
    }
    static Ev ev(int start, int type, int duration, int p4 = 0, int p5 = 0) {
        return {start, type, 0, duration, p4, p5, 0, 0, 0};
    }

    std::shared_ptr<TestGame> game;
    std::vector<std::string> log;
    debug::Debug::Sink oldSink;
};

}  // namespace

TEST_F(Timeline, InjectionShiftsLaterRowsAndStretchesOpenSpans) {
    table(902, {ev(0, 10, 4000)});
    table(901, {ev(0, 2, 10000), ev(500, 2, 200), ev(2000, 6, 0, A(55, 902), C2), ev(3000, 10, 0, 7)});
    auto list = game->prepareTimeLine(901, 0, true);
    const std::vector<Ev> want = {
        ev(0, 2, 14000),     // open at the injection: 4000 ms longer
        ev(500, 2, 200),     // ended before it: unchanged
        ev(1500, 5, 1000),   // the opening cut, centred on 2000
        ev(2000, 7, 0, 0),   // the camera reset
        ev(2000, 10, 4000),  // the sub-timeline
        ev(5500, 5, 1000),   // the closing cut, centred on 6000
        ev(7000, 10, 0, 7),  // 3000 + 4000
    };
    EXPECT_EQ(events(list), want);
    EXPECT_EQ(game->extractTimelineEvents(std::make_shared<std::vector<core::IntArray>>(),
                                          core::RM::getInts(901), 4, 0, true),
              14000);
    EXPECT_EQ(game->getTimelineEnd(list), 14000);
    // A cut counts one and a half times: 1000 ms from 9 s ends at 10.5 s.
    table(903, {ev(9000, 5, 1000), ev(9500, 6, 0, A(13), C2)});
    EXPECT_EQ(game->getTimelineDuration(core::RM::getInts(903), 2), 10500);
}

TEST_F(Timeline, CutsAreDedupedWithin1000MsAndNeverAtZero) {
    table(902, {ev(0, 10, 4000)});
    // The second injection starts 400 ms after the first sub-timeline ends: its opening cut would
    // be within 1000 ms of the first's closing cut.
    table(901, {ev(1000, 6, 0, A(55, 902), C2), ev(1400, 6, 0, A(55, 902), C2)});
    std::vector<int32_t> cuts;
    for (const Ev& e : events(game->prepareTimeLine(901, 0, true)))
        if (e[1] == 5) cuts.push_back(e[0]);
    EXPECT_EQ(cuts, (std::vector<int32_t>{500, 4500, 8900}));

    auto list = std::make_shared<std::vector<core::IntArray>>();
    for (int t : {0, -300}) game->addCutEvent(list, t);
    EXPECT_TRUE(list->empty());
    game->addCutEvent(list, 1);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->vec(), ev(-499, 5, 1000));
}

TEST_F(Timeline, InsertKeepsStartOrderAndInsertionOrder) {
    auto list = std::make_shared<std::vector<core::IntArray>>();
    game->setActive(list);
    game->insertTimelineTrigger(1000, A(13, 1));
    game->insertTimelineTrigger(500, A(13, 2));
    game->insertTimelineTrigger(1000, A(13, 3));
    game->insertTimelineCut(600);  // starts at 100
    game->insertTimelineSkippable(2000, 2500);
    game->insertVoiceOverEvent(list, 1000, 17);
    std::vector<Ev> got = events(list);
    const std::vector<Ev> want = {ev(100, 5, 1000),
                                  ev(500, 6, 0, A(13, 2), C2),
                                  ev(1000, 6, 0, A(13, 1), C2),
                                  ev(1000, 6, 0, A(13, 3), C2),
                                  ev(1000, 1, 0, 17, C2),
                                  ev(2000, 9, 500)};
    EXPECT_EQ(got, want);
    EXPECT_EQ(game->findEventByAction(list, 9, 0)->vec(), ev(2000, 9, 500));
    EXPECT_EQ(game->findEventByAction(list, 0, 0), nullptr);
}

TEST_F(Timeline, MarkerJumpLandsOnTheLastMarkerOncePerTick) {
    table(901, {ev(0, 10, 0, 1), ev(1000, 10, 0, 1), ev(2000, 11, 0, 1, C2), ev(2500, 6, 0, A(13, 9), C2)});
    game->switchTimeline(901, 0, false);
    game->runDue(2000);
    EXPECT_EQ(game->getLevelTime(), 1000);
    EXPECT_EQ(game->getNextEvent(), 2);  // after the marker: the jump is next again
    // The jump comes due again in the same tick: refused, so the tick ends.
    game->runDue(2000);
    EXPECT_EQ(game->getNextEvent(), 3);
    game->nextTick();
    game->setActive(game->getActiveTimeline());
    game->runDue(2000);
    EXPECT_EQ(game->getLevelTime(), 1000);
}

TEST_F(Timeline, ScheduledActionsRunStrictlyAfterTheirKey) {
    game->setActive(std::make_shared<std::vector<core::IntArray>>());
    game->scheduleTimelineAction(5000, A(13, 1));
    game->runDue(5000);
    EXPECT_TRUE(game->ranOf(13).empty());
    game->runDue(5001);
    EXPECT_EQ(game->ranOf(13), std::vector<int32_t>{1});
    // More than 32 at once: the heap grows and runs them all, earliest first.
    game->ran.clear();
    for (int i = 40; i > 0; --i) game->scheduleTimelineAction(6000 + i, A(13, i));
    game->runDue(7000);
    std::vector<int32_t> want;
    for (int i = 1; i <= 40; ++i) want.push_back(i);
    EXPECT_EQ(game->ranOf(13), want);
}

TEST_F(Timeline, SkipJumpsUnderACutAndNeverRunsTheSkippedEvents) {
    table(901, {ev(0, 9, 3000), ev(1000, 6, 0, A(13, 1), C2), ev(2999, 6, 0, A(13, 2), C2),
                ev(3000, 6, 0, A(13, 3), C2)});
    game->switchTimeline(901, 0, false);
    game->setState(game::Game::STATE_LEVEL);
    game->runDue(100);
    EXPECT_EQ(game->getSkipUntil(), 3000);
    ASSERT_TRUE(game->isSkippable());
    game->skipTimeTo(game->getSkipUntil());
    EXPECT_TRUE(game->isSkipping());
    EXPECT_FALSE(game->isSkippable());
    EXPECT_EQ(game->getCutStart(), 100);
    EXPECT_EQ(game->getCutDuration(), 3400);
    game->runDue(600);  // the jump waits until after 600
    EXPECT_EQ(game->getLevelTime(), 600);
    game->runDue(601);
    EXPECT_EQ(game->getLevelTime(), 3000);
    EXPECT_FALSE(game->isSkipping());
    EXPECT_TRUE(game->ranOf(13).empty());
    game->runDue(game->getLevelTime());
    EXPECT_EQ(game->ranOf(13), std::vector<int32_t>{3});
}

TEST_F(Timeline, CutsLengthenOnlyFromTheSameStart) {
    game->startCut(100, 1000);
    game->startCut(100, 800);
    game->startCut(200, 5000);
    EXPECT_EQ(game->getCutDuration(), 1000);
    game->startCut(100, 1500);
    EXPECT_EQ(game->getCutStart(), 100);
    EXPECT_EQ(game->getCutDuration(), 1500);
}

TEST_F(Timeline, MissingSubTimelinesAndSelfInjectionEnd) {
    // Dancer 0 has no intro list, dancer 1 an empty one; level 0's opponent is dancer 1.
    std::vector<int32_t> dancers(2 * 20, 0);
    dancers[3] = -1;
    dancers[20 + 3] = 950;
    core::RM::setResource(core::newArray<int32_t>(dancers), game::Game::DANCERS, 4, 20, 2);
    core::RM::setResource(core::newArray<int32_t>(std::vector<int32_t>{}), 950, 4, 1, 0);
    core::RM::setResource(core::newArray<int32_t>({0, 0, 1, 0, 1, 2, 3, 4, 5, 6}), game::Game::LEVELS, 4, 10,
                          1);
    EXPECT_EQ(game->getCharacterTimeline(0, 3), -1);
    EXPECT_EQ(game->getCharacterTimeline(1, 3), -1);
    EXPECT_EQ(game->getCharacterTimeline(7, 3), -1);
    EXPECT_EQ(game->getOpponentCharacter(), 1);
    table(901, {ev(1000, 6, 0, A(47), C2), ev(2000, 6, 0, A(48), C2), ev(3000, 10, 0)});
    auto list = game->prepareTimeLine(901, 0, false);
    ASSERT_FALSE(list->empty());
    EXPECT_EQ(list->back()->vec(), ev(3000, 10, 0));
    // A table that injects itself stops at the depth limit of 4.
    table(904, {ev(1000, 6, 0, A(55, 904), C2), ev(1500, 10, 0)});
    int markers = 0;
    for (const Ev& e : events(game->prepareTimeLine(904, 0, true))) markers += e[1] == 10;
    EXPECT_EQ(markers, 5);
}

TEST_F(Timeline, LevelZeroFromTheBuiltData) {
    const std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
    if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
    const std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(data);
    core::RM::reset();
    core::RM::loadPack(0);
    for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
    }
    ASSERT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
    game->switchTimeline(core::RM::getValue(game::Game::LEVELS, 0, 1), 0, true);
    auto list = game->getActiveTimeline();
    const int32_t taps = 2613;  // level0_taps
    // The level's name over the dimmed stage and the battle overlay, the set-up camera, the
    // opponent's intro spliced in (its camera reset, dancer 1's move 1117 taking no time, and a
    // cheer 16 to 20), a camera cut, the intro sequence (1124 from start position 1126, one row
    // per dancer: the player's plays), the name and then the overlay gone, the tap section and the
    // dance through it (1131).
    const int32_t opponent = game->getOpponentCharacter();
    ASSERT_EQ(opponent, 1);
    std::vector<Ev> want{ev(0, 6, 0, A(67, 540), C2), ev(0, 6, 0, A(69, 1), C2), {0, 7, 0, 0, 0, 0, 0, 0, 0}};
    want.push_back({0, 7, 0, 0, 0, 0, 0, 0, 0});
    want.push_back({0, 4, 0, 0, 1117, opponent, 0, 0, 0});
    want.push_back({0, 1, 0, 0, 16, 2, 0, 0, 0});
    want.push_back({400, 7, 0, 0, 1, 0, 0, 0, 0});
    for (int d = 0; d < 3; ++d) want.push_back({500, 3, 0, 0, 1124, 1126, d, 0, 1});
    want.push_back(ev(600, 6, 0, A(68), C2));
    want.push_back(ev(1000, 6, 0, A(69, 0), C2));
    want.push_back({1000, 0, 0, 0, taps, 0, -1, 0, 0});
    for (int d = 0; d < 3; ++d) want.push_back({1000, 3, 0, 0, 1131, 1126, d, 0, 1});
    std::vector<Ev> got = events(list);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_GE(got[5][4], 16);
    EXPECT_LE(got[5][4], 20);
    got[5][4] = 16;
    EXPECT_EQ(got, want);
    core::IntArray tapline = game->findEventByAction(list, 0, 0);
    ASSERT_NE(tapline, nullptr);
    game->insertTimelineTrigger(
        (*tapline)[0] + 2000 + game::PlayState::calculateDurationMS((*tapline)[5], (*tapline)[4]), A(59));
    EXPECT_EQ(list->back()->vec(), ev(17500, 6, 0, A(59), C2));
    for (int id : {2573, 2603, 2523}) {
        SCOPED_TRACE(id);
        // Each outro dances its own sequence (the player's row plays); the won medal's outro
        // cranes back to its sparks; then the player's own move of the outcome (win, fail,
        // lose) is injected as an animation event, for his picture and the battle result.
        const int32_t sequence = id == 2573 ? 1128 : id == 2603 ? 1129 : 1130;
        const int32_t move = id == 2573 ? 1119 : id == 2603 ? 1113 : 1120;
        // The lost outro is a second longer, for its line.
        std::vector<Ev> want{ev(0, 10, id == 2523 ? 5000 : 4000)};
        for (int d = 0; d < 3; ++d) want.push_back({0, 3, 0, 0, sequence, 1126, d, 0, 1});
        if (id == 2573) want.push_back(ev(0, 7, 1500, 12));
        want.push_back({0, 4, 0, 0, move, game->getPlayerCharacter(), 0, 0, 0});
        // The lost outro says why the level ended (text 341) while the dancer hangs his head.
        if (id == 2523) want.insert(want.end(), {ev(0, 6, 0, A(67, 341), C2), ev(2500, 6, 0, A(68), C2)});
        EXPECT_EQ(events(game->prepareTimeLine(id, 0, false)), want);
    }
    core::RM::reset();
    platform::Files::setResourceRoot(oldRoot);
}
