// The game object's flow on the built demo data and the manual clock, driven frame by frame as the
// canvas does (timers, sound, paint, tick): boot, splash screens, main menu, the pop-in, focus
// loss and gain, and the suspended loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "core/graphics/IntGraphics.h"
#include "core/math/FM.h"
#include "debug/Debug.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "sound/IGXSound.h"
#include "support/GameOnData.h"
#include "support/RecordingGraphics.h"

namespace {

using core::math::FM;

class ProbeGame : public game3d::Game3d {
  public:
    using Game::mPopInRegions;
    int completed = 0;
    void onMenuTransitionCompleted() override {
        ++completed;
        game3d::Game3d::onMenuTransitionCompleted();
    }
};

struct Change {
    std::string kind;  // "state" or "menu"
    int from = 0, to = 0;
    int64_t t = 0;
};

class GameFlow : public testsupport::GameOnDataTest<ProbeGame> {
  protected:
    GameFlow() : GameOnDataTest("gameflow") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        changes.clear();
        createGame();
    }
    void onLogLine(const std::string& line) override {
        static const std::regex kChange(
            "^(state|menu) (-?[0-9]+) -> (-?[0-9]+)(?: dir=-?[0-9]+)? t=([0-9]+)");
        std::smatch m;
        if (std::regex_search(line, m, kChange))
            changes.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoll(m[4])});
    }

    // The frames draw into a pixel buffer of the logical screen's size.
    std::shared_ptr<core::graphics::IGXGraphics> screen =
        std::make_shared<core::graphics::IntGraphics>(480, 320);
    void frame(int64_t step) { runFrame(screen, false, step); }
    // Frames until the main menu is reached; false after the limit.
    bool runToMenus(int64_t step, int limit = 2000) {
        return bootToMenus([&] { frame(step); }, limit);
    }
    std::vector<Change> of(const std::string& kind) {
        std::lock_guard<std::mutex> lock(logLock);
        std::vector<Change> out;
        for (const Change& c : changes)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    bool musicPlaying() { return game->getSound() && game->getSound()->isPlaying(game::Game::MENU_MUSIC); }

    std::vector<Change> changes;  // under logLock
};

}  // namespace

// States 1, 4, 5, 6 with menus 0, 1, 2 (twice) and 5. Timers elapse at the first frame at or past
// their deadline, so the title splash lasts two timer periods each rounded up to the frame: 7000 ms
// exactly when the frame divides 3500 ms. With 100 ms frames the pack is read only after timer 0
// has elapsed, and the flow moves on in the tick that finishes the load.
TEST_F(GameFlow, BootsThroughTheSplashScreensToTheMainMenu) {
    for (int64_t step : {33, 35, 100}) {
        SCOPED_TRACE(step);
        if (step != 33) {
            TearDown();
            SetUp();
        }
        const int64_t start = clock.now();
        const int64_t period = (3500 + step - 1) / step * step;
        int loadedAtState = -1;
        for (int i = 0; i < 2000 && game->getState() != game::Game::STATE_MENUS; ++i) {
            const bool wasLoaded = game->isLoaded();
            frame(step);
            if (!wasLoaded && game->isLoaded()) loadedAtState = game->getState();
        }
        ASSERT_EQ(game->getState(), game::Game::STATE_MENUS);
        // Frame 1 starts the load, frames 16 to 45 read the pack (after the boot menu's transition of
        // 16 frames), and the tick of frame 46 finds it read.
        const bool loadOutlastsTimer = 46 * step >= 3500;
        EXPECT_EQ(loadedAtState, loadOutlastsTimer ? 4 : 1);

        auto states = of("state");
        ASSERT_EQ(states.size(), 4u);
        const int want[4][2] = {{0, 1}, {1, 4}, {4, 5}, {5, 6}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(states[i].from, want[i][0]);
            EXPECT_EQ(states[i].to, want[i][1]);
        }
        const int64_t boot = loadOutlastsTimer ? 46 * step : period;
        EXPECT_EQ(states[0].t, start);
        EXPECT_EQ(states[1].t - start, boot);
        EXPECT_EQ(states[2].t - states[1].t, period);
        EXPECT_EQ(states[3].t - states[2].t, period);

        auto menus = of("menu");
        ASSERT_EQ(menus.size(), 5u);
        const int wantMenus[5] = {0, 1, 2, 2, 5};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(menus[i].to, wantMenus[i]);
        EXPECT_EQ(menus[1].t, menus[2].t) << "menu 1 is replaced at once";
        EXPECT_EQ(menus[4].t - menus[2].t, 2 * period) << "the title splash";
        if (step != 33) {
            EXPECT_EQ(menus[4].t - menus[2].t, 7000);
        }
        EXPECT_NE(game->getOnlineService(), nullptr) << "the service is made by its registered name";
    }
}

// After a menu change the pop-in counts the ticks without a transition: above ONE at tick 1, 960
// at tick 8 (the cosine of half a turn), ONE from tick 12, and the transition completes once.
TEST_F(GameFlow, PopInScaleAfterTheMainMenuTransition) {
    ASSERT_TRUE(runToMenus(33));
    game->completed = 0;
    std::vector<int32_t> scales(16, -1);
    for (int i = 0; i < 40; ++i) {
        frame(33);
        const int32_t t = game->getTransitionTicks();
        if (t >= 1 && t < 16) scales[static_cast<std::size_t>(t)] = game->getPopScale();
    }
    EXPECT_GT(scales[1], FM::ONE);
    EXPECT_EQ(scales[8], 960);
    EXPECT_GT(scales[11], 960);
    EXPECT_LT(scales[11], FM::ONE + 64);
    for (int t : {12, 13, 15}) EXPECT_EQ(scales[static_cast<std::size_t>(t)], FM::ONE) << t;
    EXPECT_EQ(game->completed, 1);
}

// The world map's location buttons are its pop-in regions: after the transition into it each is
// drawn at the tick's pop scale, 960 at tick 8, and at its own size again from tick 12 on.
TEST_F(GameFlow, TheWorldMapsButtonsPopInAfterTheTransition) {
    game->onGameloopStart();  // the options record, for option 2
    ASSERT_TRUE(runToMenus(33));
    game->setOption(2, 1);  // the tutorial was played: it does not start on the world map
    for (int i = 0; i < 20; ++i) frame(33);
    game->executeAction(core::ActionHandler::createAction(18, game::Game::MENU_WORLD_MAP));
    ASSERT_TRUE(
        framesUntil([&] { frame(33); },
                    [&] { return !game->isMenuTransitionActive() && game->getTransitionTicks() >= 1; }, 200));
    ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_WORLD_MAP);
    ASSERT_EQ(game->getTransitionTicks(), 1);
    const std::vector<game::Game::RegionRef> popIn = *game->mPopInRegions;
    ASSERT_EQ(popIn.size(), 7u) << "the seven location buttons";
    for (int t = 1; t <= 13; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(game->getTransitionTicks(), t);
        const int scale = game->getPopScale();
        if (t == 8) {
            EXPECT_EQ(scale, 960);
        }
        if (t >= game::Game::POP_TICKS) {
            EXPECT_EQ(scale, FM::ONE);
        }
        for (const auto& r : popIn) EXPECT_EQ(r->getDrawingScale(), scale);
        auto g = std::make_shared<RecordingGraphics>();
        runFrame(g, false, 33);
        // The buttons' sprite 86, drawn at its centre scaled, or plainly at its own size.
        const auto scaled = std::count_if(g->calls.begin(), g->calls.end(), [](const std::string& c) {
            return c.rfind("drawSpriteScaled 86,", 0) == 0;
        });
        const auto plain = std::count_if(g->calls.begin(), g->calls.end(), [](const std::string& c) {
            return c.rfind("drawSprite 86,", 0) == 0;
        });
        if (scale == FM::ONE) {
            EXPECT_EQ(scaled, 0);
            EXPECT_EQ(plain, 7);
        } else {
            EXPECT_EQ(plain, 0);
            EXPECT_EQ(std::count_if(g->calls.begin(), g->calls.end(),
                                    [&](const std::string& c) {
                                        return c.rfind("drawSpriteScaled 86,", 0) == 0 && c.size() > 4 &&
                                               c.substr(c.rfind(',')) == "," + std::to_string(scale);
                                    }),
                      7);
        }
    }
    for (const auto& r : popIn) EXPECT_EQ(r->getDrawingScale(), FM::ONE);
    EXPECT_TRUE(game->mPopInRegions->empty());

    // The location popup's slots pop in; closed in the middle of that, they are left at their size.
    game->executeAction(core::ActionHandler::createAction2(36, 23, 0));
    ASSERT_TRUE(
        framesUntil([&] { frame(33); },
                    [&] { return !game->isMenuTransitionActive() && game->getTransitionTicks() == 5; }, 200));
    ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_LOCATION);
    const std::vector<game::Game::RegionRef> slots = *game->mPopInRegions;
    ASSERT_FALSE(slots.empty());
    ASSERT_NE(slots[0]->getDrawingScale(), FM::ONE);
    game->executeAction(core::ActionHandler::createAction(19, 0));
    ASSERT_TRUE(
        framesUntil([&] { frame(33); },
                    [&] { return !game->isMenuTransitionActive() && game->getTransitionTicks() >= 1; }, 200));
    ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_WORLD_MAP);
    for (const auto& r : slots) EXPECT_EQ(r->getDrawingScale(), FM::ONE);
}

// Focus loss stops every sound and suspends the loop; focus gain resumes it and, in the menus,
// plays the menu music. During the boot it only pauses, and the boot then goes on.
TEST_F(GameFlow, FocusLossAndGainInTheBootAndInTheMenus) {
    for (int i = 0; i < 3; ++i) frame(33);
    game->externalPause();
    EXPECT_TRUE(game->isSuspended());
    game->externalPauseResume();
    EXPECT_FALSE(game->isSuspended());
    EXPECT_FALSE(musicPlaying()) << "no menu music before the menus";
    ASSERT_TRUE(runToMenus(33));

    game->playSound(game::Game::MENU_MUSIC);
    ASSERT_TRUE(musicPlaying());
    game->externalPause();
    EXPECT_TRUE(game->isSuspended());
    EXPECT_FALSE(musicPlaying());
    game->externalPauseResume();
    EXPECT_FALSE(game->isSuspended());
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(game->getState(), game::Game::STATE_MENUS);
}

// The real loop while suspended sleeps in 100 ms steps and runs no frame; once resumed it paces
// frames again and ends through the game's exit.
TEST_F(GameFlow, SuspendedLoopSleepsInHundredMillisecondSteps) {
    ASSERT_TRUE(runToMenus(33));
    const int ticks = game->getTicks();
    game->externalPause();
    takeSleeps();
    int suspendedSleeps = 0, frames = 0;
    {
        std::lock_guard<std::mutex> lock(sleepLock);
        onSleep = [&](int64_t ms) {
            if (ms == core::MainThread::SUSPENDED_SLEEP && ++suspendedSleeps == 5) {
                EXPECT_EQ(game->getTicks(), ticks);
                game->externalPauseResume();
            } else if (ms == core::MainThread::FRAME_PERIOD && ++frames == 3) {
                game->stop();
            }
        };
    }
    std::thread loop([g = game] { g->run(); });
    loop.join();
    {
        std::lock_guard<std::mutex> lock(sleepLock);
        onSleep = nullptr;
    }
    auto sleeps = takeSleeps();
    ASSERT_GE(sleeps.size(), 8u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sleeps[static_cast<std::size_t>(i)], 100) << i;
    EXPECT_EQ(sleeps[5], 33);
    EXPECT_EQ(game->getTicks(), ticks + 3);
    EXPECT_TRUE(game->hasExited());
}

// The level clock's step is the game-clock time since the last level tick, never below 0 and
// never above 250 ms.
TEST_F(GameFlow, LevelDeltaIsClampedToAQuarterSecond) {
    struct Probe : ProbeGame {
        int32_t delta() { return takeLevelDelta(); }
        void setLast(int64_t t) { mLastTickTime = t; }
    };
    auto probe = std::make_shared<Probe>();
    const int64_t now = clock.now();
    const struct {
        int64_t last;
        int32_t want;
    } cases[] = {{now - 33, 33}, {now, 0}, {now - 250, 250}, {now - 251, 250}, {now + 5000, 0}, {0, 250}};
    for (const auto& c : cases) {
        probe->setLast(c.last);
        EXPECT_EQ(probe->delta(), c.want) << c.last - now;
    }
}
