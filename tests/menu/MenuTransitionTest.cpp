// Menu transitions: the progress of each effect frame by frame, the alphas and translations the
// menu left and the new menu are drawn with, their order, and the completion of a transition.
#include <algorithm>

#include "core/math/FM.h"
#include "menu/MenuFixture.h"

using namespace menutest;

namespace {

std::vector<int32_t> progressUntilDone(TestMenu& m, const std::shared_ptr<StateGraphics>& g) {
    std::vector<int32_t> p;
    while (m.isMenuTransitionActive() && p.size() < 100) {
        m.draw(g);
        p.push_back(m.getMenuTransitionTime());
    }
    return p;
}

}  // namespace

TEST_F(MenuFrames, ProgressOfEachEffectAndFrameCount) {
    struct Case {
        int effect, frames;
        std::vector<int32_t> progress;  // empty: only the frame count is checked
        size_t count;
    } cases[] = {
        {1, 15, {342, 570, 722, 823, 891, 936, 966, 986, 999, 1008, 1014, 1018, 1021, 1023, 1024}, 15},
        {2, 15, {68, 136, 204, 272, 340, 408, 476, 544, 612, 680, 748, 816, 884, 952, 1020, 1024}, 16},
        {3, 15, {}, 16},
        {4, 15, {}, 16},
        {5, 15, {}, 16},
        {9, 15, {}, 16},  // no effect: the progress still runs
        // Fewer than 2 frames (8 for the slide) complete at once.
        {1, 7, {1024}, 1},
        {1, 8, {}, 10},
        {2, 1, {1024}, 1},
        {5, 0, {1024}, 1},
        {3, -4, {1024}, 1},
        {4, 2, {512, 1024}, 2},
    };
    for (const auto& c : cases) {
        show(0);
        m->effect = c.effect;
        m->frames = c.frames;
        m->changeMenu(1, 1);
        auto p = progressUntilDone(*m, g);
        EXPECT_EQ(p.size(), c.count) << "effect " << c.effect << " frames " << c.frames;
        if (!c.progress.empty()) {
            EXPECT_EQ(p, c.progress) << "effect " << c.effect << " frames " << c.frames;
        }
        EXPECT_EQ(m->getTransitionDirection(), 0);
        EXPECT_EQ(m->getGuiLastRoot(), nullptr);
    }
}

TEST_F(MenuFrames, ExitActionAndFinishHookRunOnceInTheCompletingFrame) {
    for (int direction : {1, -1}) {
        show(0);
        m->changeMenu(1, direction);
        take();
        std::vector<std::string> last;
        int frames = 0;
        while (m->isMenuTransitionActive()) {
            m->draw(g);
            last = take();
            ++frames;
            if (m->isMenuTransitionActive()) {
                EXPECT_EQ(std::count(last.begin(), last.end(), "action 43 0"), 0) << "frame " << frames;
                EXPECT_EQ(std::count(last.begin(), last.end(), "finished 0 " + std::to_string(direction)), 0);
            }
        }
        // The completing frame still shows the menu left, then its exit action, then the hook.
        const std::vector<std::string> expected = {"predraw 0",
                                                   "draw 0 alpha=255 dx=0",
                                                   "postdraw 0",
                                                   "predraw 1",
                                                   "draw 5 alpha=255 dx=0",
                                                   "postdraw 1",
                                                   "action 43 0",
                                                   "finished 0 " + std::to_string(direction)};
        EXPECT_EQ(last, expected) << "direction " << direction;
        m->draw(g);
        EXPECT_EQ(take(), (std::vector<std::string>{"predraw 1", "draw 5 alpha=255 dx=0", "postdraw 1"}));
    }
}

TEST_F(MenuFrames, AlphasAndOffsetsOfTheEffects) {
    struct Case {
        int effect, direction, progress;
        std::vector<std::string> draws;  // the two trees in drawing order: 0 the menu left, 5 the new
    } cases[] = {
        // Cross-fade: the old menu fades out in the first half, the new one in during the second.
        {2, 1, 0, {"draw 0 alpha=255 dx=0", "draw 5 alpha=0 dx=0"}},
        {2, 1, 68, {"draw 0 alpha=221 dx=0", "draw 5 alpha=0 dx=0"}},
        {2, 1, 511, {"draw 0 alpha=0 dx=0", "draw 5 alpha=0 dx=0"}},
        {2, 1, 512, {"draw 0 alpha=0 dx=0", "draw 5 alpha=1 dx=0"}},
        {2, 1, 1023, {"draw 0 alpha=0 dx=0", "draw 5 alpha=256 dx=0"}},
        // Fade: forwards the new menu fades in over the old; backwards it is drawn first and the
        // old one fades out over it.
        {3, 1, 0, {"draw 0 alpha=255 dx=0", "draw 5 alpha=0 dx=0"}},
        {3, 1, 512, {"draw 0 alpha=255 dx=0", "draw 5 alpha=128 dx=0"}},
        {3, -1, 0, {"draw 5 alpha=255 dx=0", "draw 0 alpha=255 dx=0"}},
        {3, -1, 512, {"draw 5 alpha=255 dx=0", "draw 0 alpha=127 dx=0"}},
        // Slide: the new menu starts one width to the side the direction names.
        {1, 1, 0, {"draw 0 alpha=255 dx=0", "draw 5 alpha=255 dx=480"}},
        {1, 1, 512, {"draw 0 alpha=255 dx=-240", "draw 5 alpha=255 dx=240"}},
        {1, -1, 256, {"draw 0 alpha=255 dx=120", "draw 5 alpha=255 dx=-360"}},
        // Slide with the cross-fade's alphas.
        {4, 1, 68, {"draw 0 alpha=221 dx=-31", "draw 5 alpha=0 dx=449"}},
        // Cut under: the old menu unchanged below the new one.
        {5, -1, 300, {"draw 0 alpha=255 dx=0", "draw 5 alpha=255 dx=0"}},
    };
    for (const auto& c : cases) {
        show(0);
        m->effect = c.effect;
        m->changeMenu(1, c.direction);
        m->setProgress(c.progress);
        g->alpha = 255;
        take();
        m->draw(g);
        std::vector<std::string> draws;
        for (const auto& line : take())
            if (line.rfind("draw ", 0) == 0) draws.push_back(line);
        EXPECT_EQ(draws, c.draws) << "effect " << c.effect << " direction " << c.direction << " at "
                                  << c.progress;
        EXPECT_TRUE(g->stack.empty()) << "the translation is popped";
        EXPECT_EQ(g->dx, 0);
        EXPECT_TRUE(m->isMenuDirty()) << "a running transition keeps the menu dirty";
    }
}

TEST_F(MenuFrames, OldSoftkeysHiddenAndLoadingBarOutsideTheTranslation) {
    show(0);
    auto oldRoot = m->getGuiRoot();
    auto area = oldRoot->findByWidgetType(T_AREA);
    ASSERT_TRUE(area && area->isVisible());
    m->effect = 1;
    m->changeMenu(1, 1);
    m->setLoading(true);
    m->draw(g);
    EXPECT_FALSE(area->isVisible());
    auto log = take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "loading bar depth=0");
}

TEST_F(MenuFrames, InstantChangeDuringATransitionCompletesTheEarlierOne) {
    show(0);
    m->changeMenu(1, 1);
    m->draw(g);
    m->changeMenu(2, 0);
    EXPECT_FALSE(m->isMenuTransitionActive());
    take();
    m->draw(g);
    // The old tree of the first change is still held; the menu now in mPreviousMenu is 1.
    auto log = take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "action 43 1"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "finished 1 0"), 1);
    m->draw(g);
    log = take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "finished 1 0"), 0);
}
