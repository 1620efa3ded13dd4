// The game's screens on the built data: the transition effects, the layouts of the menus, the
// post-transition queue, the hooks at the end of a transition, the item borders, the menu camera's
// path, and screens drawn through the device graphics and read back at probe points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/graphics/TexturePixels.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "mathf/SplineCatmulRom.h"
#include "mathf/Vector3D.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "platform/Image.h"
#include "support/GameOnData.h"

namespace {

using core::RM;
using core::math::FM;

class ScreensGame : public game3d::Game3d {
  public:
    using game::Game::mActiveItem;
    using game::Game::mMenuCameraPath;
    using game::Game::mMenuCameraPos;
    using game::Game::mMenuCameraTarget;
    using game::Game::mMenuScroll;
    using game::Game::mState;
    using game::Game::mTransformDepth;
    using menu::Menu::mTransitionTime;
    std::vector<std::string> calls;
    void checkAchievements() override { calls.push_back("checkAchievements"); }
    void checkUnlocks() override { calls.push_back("checkUnlocks"); }
    void unloadLevelData() override { calls.push_back("unloadLevelData"); }
    void postResultsOnline() override { calls.push_back("postResultsOnline"); }
    void drawGame(const GraphicsRef& g) override {
        calls.push_back(isFirstGameDrawOfPaint() ? "drawGame first" : "drawGame again");
    }
};

class Screens : public testsupport::GameOnDataTest<ScreensGame> {
  protected:
    Screens() : GameOnDataTest("screens") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGame([](ScreensGame& g) {
            g.initRMS();
            g.setViewPort(0, 0, 480, 320);
        });
        ASSERT_TRUE(bootToMenus([this] { frame(nullptr); }));
        settle(nullptr);
        clearLog();
    }
    // A paint, then a tick, as the canvas runs a frame.
    void frame(const std::shared_ptr<core::graphics::IGXGraphics>& g) { runFrame(g); }
    void settle(const std::shared_ptr<core::graphics::IGXGraphics>& g) {
        for (int i = 0; i < 40 && game->isMenuTransitionActive(); ++i) frame(g);
    }
    // A fresh 480 x 320 picture with the device graphics drawing on it.
    std::shared_ptr<core::graphics::IGXGraphics> picture() {
        image = platform::Image::createImage(480, 320);
        auto g = std::make_shared<core::graphics::MIDP20Graphics>();
        g->setGraphics(image->getGraphics());
        return g;
    }
    uint32_t at(int x, int y) const { return image->getPixel(x, y); }
    int indexOf(const std::string& prefix) {
        const std::vector<std::string> log = logLines();
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

    std::shared_ptr<platform::Image> image;
};

constexpr int kMainPanel = 2746;
constexpr int kMapBackdrop = 2747;
constexpr int kMenuBackdrop = 2769;
constexpr int kLocationButtonSprite = 86;

// Pixel (x, y) of a picture of the pack.
uint32_t sheet(int image, int x, int y) {
    int iw = 0, ih = 0;
    auto cells = core::graphics::imagePixels(image, iw, ih);
    return cells ? static_cast<uint32_t>((*cells)[y * iw + x]) : 0u;
}
// The world map's light rim, brighter than anything of the dark backdrop beside it.
bool rim(uint32_t c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 400; }

}  // namespace

TEST_F(Screens, TransitionEffects) {
    struct Case {
        int from, to, effect;
    } cases[] = {
        {1, 2, 3},   {2, 5, 3},   {2, 6, 3},   {5, 6, 5},  {6, 5, 5},  {23, 24, 3}, {6, 18, 3},
        {18, 19, 3}, {19, 21, 3}, {21, 19, 3}, {6, 14, 3}, {16, 7, 3}, {4, 12, 3},  {5, 3, 5},
        {6, 7, 5},   {7, 10, 5},  {13, 7, 5},  {1, 5, 5},  {8, 15, 5}, {22, 17, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game->getTransitionEffect(c.from, c.to), c.effect) << c.from << " -> " << c.to;
    // Outside the menus state no menu has a layout: every pair compares as the same.
    game->mState = game::Game::STATE_LEVEL;
    EXPECT_EQ(game->getTransitionEffect(5, 6), 3);
}

TEST_F(Screens, TheLayoutOfEachMenu) {
    const int want[25] = {-1, -1, -1, 10, -1, 1, 2,  5,  3,  17, 6, 21, -1,
                          18, -1, 4,  -1, 11, 2, -1, -1, -1, 9,  8, 8};
    for (int menu = 0; menu < 25; ++menu) {
        const auto layout = game->getLayoutForMenu(menu);
        EXPECT_EQ(layout ? layout->getId() : -1, want[menu]) << "menu " << menu;
    }
    // The popups are out of the tree; the screens' rows are in it.
    for (int row : {5, 6, 7, 17, 18, 19, 21})
        EXPECT_EQ(game->getMenuLayout()->getRegion(row), nullptr) << row;
    for (int row : {1, 2, 3, 4, 8, 9, 10, 11, 150, 151, 177, 184})
        EXPECT_NE(game->getMenuLayout()->getRegion(row), nullptr) << row;
    EXPECT_NE(game->getPopupRegion(7)->getRegion(239), nullptr);
    EXPECT_EQ(game->getMenuMargin(), 5);
    EXPECT_EQ(RM::getValue(1242, 44, 19), 5);
    EXPECT_EQ(RM::getValue(1242, 21, 16), 5);
    EXPECT_EQ(RM::getValue(1242, 45, 18), 240);
    for (int state : {game::Game::STATE_BOOT, game::Game::STATE_LEVEL, game::Game::STATE_PAUSED}) {
        game->mState = state;
        for (int menu : {5, 6, 7, 18})
            EXPECT_EQ(game->getLayoutForMenu(menu), nullptr) << state << " " << menu;
    }
}

TEST_F(Screens, ActionsQueuedDuringATransitionRunInOrderAfterIt) {
    // Into the options (22) and back: its exit action (22) runs when the way back ends.
    game->pushMenu(22);
    settle(nullptr);
    game->popMenu();
    game->postMenuTransitionAction(game->createAction(60, 5));
    game->postMenuTransitionAction(game->createAction(60, 6));
    frame(nullptr);
    EXPECT_EQ(indexOf("action 60"), -1) << "nothing runs before the transition ends";
    settle(nullptr);
    const int exit = indexOf("action 22 0"), first = indexOf("action 60 5"), second = indexOf("action 60 6");
    ASSERT_GE(exit, 0);
    EXPECT_LT(exit, first);
    EXPECT_LT(first, second);
    // An action queued between transitions waits for the end of the next one.
    clearLog();
    game->postMenuTransitionAction(game->createAction(60, 7));
    for (int i = 0; i < 5; ++i) frame(nullptr);
    EXPECT_EQ(indexOf("action 60 7"), -1);
    game->pushMenu(3);
    settle(nullptr);
    EXPECT_GE(indexOf("action 60 7"), 0);
}

TEST_F(Screens, TheEndOfATransitionByPreviousMenuAndDirection) {
    struct Case {
        int previous, direction;
        std::vector<std::string> calls;
        int popupsBefore, popupsAfter;
    } cases[] = {
        {19, -1, {"checkAchievements", "unloadLevelData"}, 0, 0},
        {14, -1, {"checkAchievements"}, 0, 0},
        {14, 1, {}, 0, 0},
        {16, -1, {"checkUnlocks"}, 0, 0},
        {13, -1, {"postResultsOnline"}, 2, 1},
        {7, -1, {}, 1, 0},
        {7, 1, {}, 1, 1},
        // A popup the tables pushed has no origin: the pointer stays at 0.
        {10, -1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        game->calls.clear();
        game::Game::mPopupPtr = c.popupsBefore;
        game->onMenuTransitionFinished(c.previous, c.direction);
        EXPECT_EQ(game->calls, c.calls) << c.previous << " " << c.direction;
        EXPECT_EQ(game::Game::mPopupPtr, c.popupsAfter) << c.previous << " " << c.direction;
    }
}

TEST_F(Screens, ItemBorders) {
    const auto list = game->getGuiRoot()->findByWidgetType(19);
    ASSERT_NE(list, nullptr) << "the main menu's items are in its button list";
    ASSERT_GE(list->getNumChildren(), 2);
    const auto item = list->getChild(0), other = list->getChild(1);
    const auto border = item->findByWidgetType(21);
    ASSERT_NE(border, nullptr);
    struct Case {
        bool enabled, active, isActiveItem;
        int font;
    } cases[] = {
        {true, false, false, 1}, {true, true, false, 2},  {true, false, true, 2},
        {false, true, false, 3}, {false, false, true, 3},
    };
    for (const Case& c : cases) {
        item->setEnabled(c.enabled);
        game->mActiveItem = c.isActiveItem ? item : other;
        game->setItemBorder(item, c.active, false);
        EXPECT_EQ(border->getFont(), c.font) << c.enabled << c.active << c.isActiveItem;
    }
    // Clicking an item plays the click sound only for a click action.
    EXPECT_NE(item->getClickAction(), 0);

    // In the language menu every frame shows the current language's item with the active border.
    game->setLanguage(1);
    game->pushMenu(3);
    settle(nullptr);
    frame(picture());
    const auto languages = game->getGuiRoot()->findByWidgetType(19);
    ASSERT_NE(languages, nullptr);
    ASSERT_GE(languages->getNumChildren(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const auto b = languages->getChild(i)->findByWidgetType(21);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->getFont(), i == 1 ? 2 : 1) << i;
    }
}

TEST_F(Screens, TheCameraPath) {
    struct Case {
        float ax, bx;
        int time;
        float scale;
    } cases[] = {
        {0, 200, 0, 1.0f},    {0, 200, 512, 1.0f},  {0, 239, 512, 1.0f},
        {0, 240, 512, 0.83f}, {0, 480, 0, 1.0f},    {0, 480, 512, 0.83f},
        {480, 0, 512, 0.83f}, {0, 480, 256, 0.85f}, {0, 480, 1023, 1.0f},
    };
    for (const Case& c : cases) {
        game->mMenuCameraPos->set(c.ax, 40.0f, 0.0f);
        game->mMenuCameraTarget->set(c.bx, 40.0f, 0.0f);
        game->mMenuCameraPath = nullptr;
        game->mTransitionTime = c.time;
        mathf::Vector3D point;
        const float scale = game->getMenuScaleAndTranslation(point, game->getCurrentMenu());
        EXPECT_NEAR(scale, c.scale, 0.002f) << c.ax << " -> " << c.bx << " at " << c.time;
        // The translation is minus the camera, on the path's five keys; time 0 is the start.
        mathf::SplineCatmulRom keys(5);
        const float dx = c.bx - c.ax;
        keys.setPoint(0, 0.0f, c.ax, 40.0f, 0.0f);
        keys.setPoint(1, 0.25f, c.ax + dx * 0.1f, 40.0f, 0.0f);
        keys.setPoint(2, 0.5f, c.ax + dx * 0.5f, 40.0f, 0.0f);
        keys.setPoint(3, 0.75f, c.ax + dx * 0.9f, 40.0f, 0.0f);
        keys.setPoint(4, 1.0f, c.bx, 40.0f, 0.0f);
        keys.setup();
        keys.eval(static_cast<float>(c.time) / 1024.0f);
        EXPECT_EQ(point.x, static_cast<float>(static_cast<int>(-(keys.getX() + 0.5f))));
        EXPECT_EQ(point.y, -40.0f);
        if (c.time == 0) {
            EXPECT_EQ(point.x, -c.ax);
        }
    }
    // Without a transition the camera sits on the target.
    game->mTransitionTime = FM::ONE;
    mathf::Vector3D point;
    EXPECT_EQ(game->getMenuScaleAndTranslation(point, game->getCurrentMenu()), 1.0f);
    EXPECT_EQ(game->getMenuCameraPos().x, game->mMenuCameraTarget->x);
}

TEST_F(Screens, TheMainMenuAndTheWorldMapReadBack) {
    auto g = picture();
    frame(g);
    // The main menu's layout lies centred in the view: its panel at (140, 92), 200 x 150.
    EXPECT_EQ(at(145, 96), sheet(kMainPanel, 5, 4));
    EXPECT_EQ(at(335, 237), sheet(kMainPanel, 195, 145));
    EXPECT_EQ(at(135, 96), sheet(kMenuBackdrop, 135, 96)) << "left of the panel: the screen's backdrop";
    EXPECT_EQ(game->mTransformDepth, 0);

    game->pushMenu(6);
    // The camera travels the 480 pixels from the main menu's layout to the world map's along the
    // five keys: each frame shows the map's backdrop (at 520 in the layout, its light rim from
    // its first column on) where the camera of that frame's transition time puts it.
    mathf::SplineCatmulRom keys(5);
    const float xs[5] = {0.0f, 48.0f, 240.0f, 432.0f, 480.0f};
    for (int k = 0; k < 5; ++k) keys.setPoint(k, 0.25f * static_cast<float>(k), xs[k], 0.0f, 0.0f);
    keys.setup();
    int frames = 0;
    while (game->isMenuTransitionActive()) {
        g = picture();
        const int time = game->getMenuTransitionTime();
        frame(g);
        int edge = -1;
        for (int x = 0; x < 480 && edge < 0; ++x)
            if (rim(at(x, 250))) edge = x;
        keys.eval(static_cast<float>(time) / 1024.0f);
        const int want = 520 - static_cast<int>(keys.getX() + 0.5f);
        EXPECT_EQ(edge, want < 480 ? want : -1) << "transition time " << time;
        ++frames;
    }
    EXPECT_EQ(frames, 16);
    g = picture();
    frame(g);
    EXPECT_EQ(at(45, 250), sheet(kMapBackdrop, 5, 210));
    // Location 0's button: a sprite region of the layout, shown (its look is the world map's).
    const auto button = game->getMenuLayout()->getRegion(23);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(core::RM::decodeSprite(button->getVisual()), kLocationButtonSprite);
    EXPECT_EQ(at(60, 300), sheet(kMenuBackdrop, 60, 300)) << "below the map: the screen's backdrop";
    EXPECT_EQ(game->getMenuCameraPos().x, 480.0f);
}

TEST_F(Screens, PauseOverTheLevelDrawsTheLevelPictureOnceAPaint) {
    game->executeAction(game->createAction(25, 0));
    for (int i = 0; i < 80 && game->getState() != game::Game::STATE_LEVEL; ++i) frame(picture());
    ASSERT_EQ(game->getState(), game::Game::STATE_LEVEL);
    settle(picture());
    game->calls.clear();
    frame(picture());
    EXPECT_EQ(game->calls, std::vector<std::string>{"drawGame first"});
    game->executeAction(game->createAction(26, 0));
    ASSERT_EQ(game->getCurrentMenu(), game::Game::MENU_PAUSE);
    game->calls.clear();
    frame(picture());
    EXPECT_EQ(game->calls, (std::vector<std::string>{"drawGame first", "drawGame again"}))
        << "both menus of the transition stand over the level";
    settle(picture());
    game->calls.clear();
    auto g = picture();
    frame(g);
    EXPECT_EQ(game->calls, std::vector<std::string>{"drawGame first"});
    // The black layer covers the picture (white here: no stage); the device graphics fill opaque.
    EXPECT_EQ(at(5, 5), 0xFF000000u);
}

TEST_F(Screens, TheBootScreenReadBack) {
    game->changeMenu(game::Game::MENU_BOOT, 0);
    game->findWidget(1)->setImage(game::Game::BOOT_IMAGE);
    auto g = picture();
    game->draw(g);
    // The boot picture centred in the view, and the loading image with its text centred as one
    // group below it: the image's height counts as its width, a quarter of it as the gap.
    const int h = RM::getImgSprHeight(2695), tw = localization::Text::getStringWidth(50, 6);
    const int x = 240 - (tw + h + h / 4) / 2, y = static_cast<int>(160 * 1.6f) + h / 2;
    EXPECT_EQ(at(240, 160), sheet(2165, 48, 48));
    EXPECT_EQ(at(x + h / 2, y), sheet(2695, h / 2, h / 2));
    EXPECT_EQ(at(x - 2, y), 0xFF000000u);
}
