// The tutorial's lessons and the screen builders on the real game object over the built demo
// data: the pass rules of the four lessons, the explanation widgets, the feedback marks and words,
// the tutorial run from its own start to its end, and the widgets each builder makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/RecordingGraphics.h"
#include "app/ClassRegistrations.h"
#include "app/StaticProxy.h"
#include "connected/HighscoreService.h"
#include "core/graphics/IntGraphics.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "support/GameOnData.h"

namespace {

using core::ActionHandler;
using game::Game;
using WidgetRef = std::shared_ptr<gui::Widget>;

// Packs an action id and its parameter into the one word the game passes around, so a test can run
// an action or compare a widget's click action against it, as in A(74, 3).
int32_t A(int32_t id, int32_t p = 0) { return ActionHandler::createAction(id, p); }

// The real game with its inner state opened to the tests. The accessors return references, so a
// test can put the game straight into a state, say a level time of 5999, without playing up to it,
// and read the same field afterwards.
class TutorialGame : public game3d::Game3d {
  public:
    std::vector<int32_t> actions;
    // Notes the id before the base class handles the word, so actions started while handling it
    // land behind it in the list. The parameter is dropped here, which is why count() takes bare
    // ids.
    void executeAction(int32_t word) override {
        actions.push_back(getAction(word));
        game3d::Game3d::executeAction(word);
    }
    using Game::drawTutorialFeedback;
    // Builds a new play state on each call, so no counter from an earlier case leaks into the next
    // one, then sets the four counters the lesson rules are tested with.
    void setPlayState(int32_t taps, int32_t hits, int32_t perfects, int32_t held) {
        mPlayState = std::make_shared<game::PlayState>(0, 2614, false, 512);
        mPlayState->mTapCount = taps, mPlayState->mHits = hits;
        mPlayState->mPerfects = perfects, mPlayState->mHeldTime = held;
    }
    bool& passed() { return mTutorialPassed; }
    bool& tutorial() { return mTutorial; }
    int32_t& triedSteps() { return mTutorialTriedSteps; }
    int32_t& phase() { return mTutorialPhase; }
    int32_t& step() { return mTutorialStep; }
    int32_t& missedButton() { return mTutorialMissedButton; }
    int32_t& feedbackText() { return mTutorialFeedbackText; }
    int32_t& levelTime() { return mLevelTime; }
    int32_t& margin() { return mMenuMargin; }
    int64_t& achieved() { return mAchieved; }
    int32_t& selectedUnlock() { return mSelectedUnlock; }
    int32_t& detailCharacter() { return mDetailCharacter; }
    std::shared_ptr<connected::HighscoreService>& online() { return mOnlineService; }
    RegionRef hud(int32_t id) { return hudRegion(id); }
    RegionRef hintPanel() { return mHintPanel; }
    RegionRef characterPopup() { return mCharacterPopup; }
};

// A service that reports itself as supported, needed to get the second text line in the reset
// panel.
class SupportedService : public connected::HighscoreService {
  public:
    bool isSupported() override { return true; }
};

class Tutorial : public testsupport::GameOnDataTest<TutorialGame> {
  protected:
    Tutorial() : GameOnDataTest("tutorial") {}
    // The base class comes first, and a skip or fatal failure there ends the set-up before a game
    // is created. Afterwards the game has booted to its menus, which is where each test starts.
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGame();
        game->onGameloopStart();
        ASSERT_TRUE(bootToMenus([this] { frame(); }, 2000));
        // The language index outlives the statics of an earlier test: switching forces the load.
        localization::Text::setLocale(1);
        localization::Text::setLocale(0);
    }
    void frame() { runFrame(screen); }
    template <typename F>
    bool runUntil(F done, int limit = 3000) {
        // Runs frames until done() holds or the limit is used up. The result tells the two apart,
        // so callers wrap it in ASSERT_TRUE. The default is too tight a bound to rely on for a
        // whole tutorial run, so those tests pass their own.
        return framesUntil([this] { frame(); }, done, limit);
    }
    // The tutorial level running in menu 19, past the transition into it.
    void startTutorial() {
        // Calls doStartGame directly after action 63, so the state can be checked at once without
        // running frames first. The helper has to stay void because the ASSERT macros leave it
        // with a plain return.
        game->executeAction(A(63));
        game->doStartGame();
        ASSERT_EQ(game->getState(), Game::STATE_LEVEL);
        ASSERT_TRUE(runUntil([&] { return !game->isMenuTransitionActive(); }));
        ASSERT_EQ(game->getCurrentMenu(), Game::MENU_IN_LEVEL);
    }
    // Adds up the comparisons as 0 or 1 over all actions recorded since the game was created,
    // whatever parameter each one carried.
    int count(int32_t action) {
        int n = 0;
        for (int32_t a : game->actions) n += a == action;
        return n;
    }

    std::shared_ptr<core::graphics::IGXGraphics> screen =
        std::make_shared<core::graphics::IntGraphics>(480, 320);
};

}  // namespace

TEST_F(Tutorial, LessonPassRules) {
    // One row of the rule table: the lesson, the counters it is judged on, the steps already tried
    // and the expected verdict. The tried field is a bit mask with bit n for step n, so 2 means
    // lesson 1 was judged before and 1 means lesson 0 was.
    struct Case {
        const char* what;
        int32_t step, taps, hits, perfects, held, tried;
        bool passed;
    };
    // The rows sit on both sides of each limit. 4 hits of 10 taps are exactly 40 % and fail while
    // 41 of 100 pass; 8000 ms held fails lesson 2 and 8001 passes; lesson 3 turns at 5000 in the
    // same way.
    const Case cases[] = {
        {"0: 4 of 10 is not above 40 %", 0, 10, 4, 0, 0, 0, false},
        {"0: 5 of 10", 0, 10, 5, 0, 0, 0, true},
        {"0: 41 of 100", 0, 100, 41, 0, 0, 0, true},
        {"0: a section without taps fails", 0, 0, 0, 0, 0, 0, false},
        {"1: no perfect", 1, 10, 10, 0, 0, 0, false},
        {"1: one perfect", 1, 10, 1, 1, 0, 0, true},
        {"1: a second attempt", 1, 10, 0, 0, 0, 2, true},
        {"1: another step tried", 1, 10, 0, 0, 0, 1, false},
        {"2: 8000 ms held", 2, 8, 8, 0, 8000, 0, false},
        {"2: 8001 ms held", 2, 8, 8, 0, 8001, 0, true},
        {"3: 5000 ms held", 3, 6, 6, 0, 5000, 0, false},
        {"3: 5001 ms held", 3, 6, 6, 0, 5001, 0, true},
        {"4: no such lesson", 4, 10, 10, 10, 99999, 0, false},
    };
    for (const Case& c : cases) {
        game->setPlayState(c.taps, c.hits, c.perfects, c.held);
        game->triedSteps() = c.tried;
        // Starts from the opposite of the expected verdict, so a row can succeed only if
        // evaluateTutorial writes the flag itself. For step 4 it starts true and has to come back
        // false.
        game->passed() = !c.passed;
        game->evaluateTutorial(c.step);
        EXPECT_EQ(game->passed(), c.passed) << c.what;
        // Judging adds the step's bit to the mask, whether the lesson passed or not. With tried 1
        // and step 1 the result is 1 | 2 = 3, and even the unknown step 4 leaves 16 behind.
        EXPECT_EQ(game->triedSteps(), c.tried | (1 << c.step)) << c.what;
    }
}

// Nothing is reset between the two calls, so the counters are the same both times. The first call
// sets bit 1 in the mask, and that bit alone lets the second call pass without a perfect.
TEST_F(Tutorial, TimingLessonFailsOnceThenPasses) {
    game->setPlayState(8, 8, 0, 0);
    game->triedSteps() = 0;
    game->evaluateTutorial(1);
    EXPECT_FALSE(game->passed());
    game->evaluateTutorial(1);
    EXPECT_TRUE(game->passed());
}

// The explanation: the text of column 0, column 1 once judged; at the bottom's middle without a
// picture, bottom left beside the bottom-right picture with one; hidden again by action 65.
TEST_F(Tutorial, ExplanationWidgets) {
    startTutorial();
    game->showTutorial(0);
    frame();
    WidgetRef root = game->getGuiRoot();
    ASSERT_TRUE(root);
    // The widgets are looked up once and kept for the second showTutorial call, which therefore
    // has to change these same widgets for the later checks to hold.
    WidgetRef box = root->findByID(28), text = root->findByWidgetType(15),
              picture = root->findByWidgetType(12);
    ASSERT_TRUE(box && text && picture);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(text->getText(), core::RM::getValue(2019, 0, 0));
    // Anchors are sums of bits: 33 is bottom (32) plus horizontal centre (1), 36 is bottom plus
    // left (4), and 40 is bottom plus right (8).
    EXPECT_EQ(text->getAnchor(), 33);
    EXPECT_EQ(picture->getImage(), -1);
    EXPECT_EQ(game->phase(), 0);

    // Sets the bit of step 2, as if that lesson had been judged once, so showTutorial(2) takes its
    // text from column 1 instead of column 0.
    game->triedSteps() = 1 << 2;
    game->showTutorial(2);
    EXPECT_EQ(text->getText(), core::RM::getValue(2019, 2, 1)) << "a judged step shows its second text";
    EXPECT_EQ(text->getAnchor(), 36);
    EXPECT_EQ(picture->getImage(), core::RM::getValue(2019, 2, 2));
    EXPECT_EQ(picture->getAnchor(), 40);

    game->executeAction(A(65));
    frame();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(game->phase(), 2) << "the phase stays at the last step shown";
}

// Phase 0 marks a missed button for 1000 ms of level time; phase 1 shows the hit words.
TEST_F(Tutorial, FeedbackMarksAndWords) {
    startTutorial();
    RecordingGraphics g;
    game->phase() = 0;
    // The level time is written by hand and no frame runs from here on, so the age of each mark or
    // word is exact to the millisecond.
    game->levelTime() = 5000;
    // The parameter of action 74 is the button that was missed, and it is kept as it is. Action 77
    // is a hit and must leave the word at -1 in this phase.
    game->executeAction(A(74, 3));
    game->executeAction(A(77));
    EXPECT_EQ(game->missedButton(), 3);
    EXPECT_EQ(game->feedbackText(), -1) << "hits give no word in phase 0";
    // The miss was at 5000, so at 5999 it is 999 ms old and still drawn. At 6000 it reaches 1000
    // ms and is gone.
    game->levelTime() = 5999;
    // The recorder lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // default one would delete an object that was never allocated with new.
    game->drawTutorialFeedback(std::shared_ptr<RecordingGraphics>(&g, [](RecordingGraphics*) {}));
    // The bounds of region 15 are relative to the hint panel, so the panel's own offset is added
    // to get the place on the screen. Anchor 40 puts the picture's bottom right corner there.
    const auto own = game->hud(15)->getBounds();
    const auto panel = game->hintPanel()->getBounds();
    const std::string mark = "drawImageAligned 2803," + std::to_string(own->left + panel->left) + "," +
                             std::to_string(own->top + panel->top) + ",40";
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), mark), 1);
    g.calls.clear();
    game->levelTime() = 6000;
    game->drawTutorialFeedback(std::shared_ptr<RecordingGraphics>(&g, [](RecordingGraphics*) {}));
    EXPECT_TRUE(g.calls.empty());
    // No frame ran in between, so it is the drawing call itself that clears an expired mark.
    EXPECT_EQ(game->missedButton(), -1);

    game->phase() = 1;
    game->executeAction(A(74, 0));
    EXPECT_EQ(game->missedButton(), -1) << "a miss marks nothing in phase 1";
    // Each hit action has its own word: 75 gives text 213, 76 gives 214 and 77 gives 215. Only the
    // first entry names std::pair, which fixes the element type for the other two.
    for (auto [action, word] : {std::pair{75, 213}, {76, 214}, {77, 215}}) {
        // Set again in every round because the previous one ended at 8000. The word is then 999 ms
        // old at 7999 and expires at 8000.
        game->levelTime() = 7000;
        game->executeAction(A(action));
        EXPECT_EQ(game->feedbackText(), word);
        game->levelTime() = 7999;
        g.calls.clear();
        game->drawTutorialFeedback(std::shared_ptr<RecordingGraphics>(&g, [](RecordingGraphics*) {}));
        const std::string& last = g.calls.back();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The start and the end of the call are compared and the coordinates between them
        // are left open.
        EXPECT_EQ(last.rfind("drawString " + std::to_string(word) + ",", 0), 0u) << last;
        EXPECT_EQ(last.substr(last.size() - 2), ",3") << "centred";
        game->levelTime() = 8000;
        game->drawTutorialFeedback(std::shared_ptr<RecordingGraphics>(&g, [](RecordingGraphics*) {}));
        EXPECT_EQ(game->feedbackText(), -1);
    }

    // With the tutorial flag off, action 77 gives no word although the phase is still 1, where it
    // would otherwise show text 215.
    game->tutorial() = false;
    game->executeAction(A(77));
    game->executeAction(A(74, 1));
    EXPECT_EQ(game->feedbackText(), -1);
    EXPECT_EQ(game->missedButton(), -1);
}

// With autoplay every lesson passes at its first attempt; the end leaves the level through action
// 29 and marks the tutorial played.
TEST_F(Tutorial, AutoplayedRunPassesEveryLessonAndEnds) {
    // Goes before startTutorial, so that autoplay is already on when the first lesson begins.
    game->executeAction(A(core::GCanvas::ACTION_CHEAT_ON, 3));
    startTutorial();
    ASSERT_TRUE(runUntil([&] { return game->getState() != Game::STATE_LEVEL; }, 6000));
    // One action 64 and one action 66 for each of the four lessons. A lesson that had to be
    // repeated would raise both counts.
    EXPECT_EQ(count(64), 4) << "no second attempt";
    EXPECT_EQ(count(66), 4);
    EXPECT_EQ(count(29), 1);
    EXPECT_TRUE(game->passed());
    // All four lessons have been judged: 1 | 2 | 4 | 8 = 15.
    EXPECT_EQ(game->triedSteps(), 15);
    // Option 2 is where the game keeps that the tutorial has been played.
    EXPECT_EQ(game->getOption(2), 1);
}

// Without a single press the lessons fail and each shows its second attempt.
TEST_F(Tutorial, IdleRunRetriesEveryLesson) {
    startTutorial();
    // The limit is higher than in the autoplayed run because every lesson is gone through twice.
    ASSERT_TRUE(runUntil([&] { return game->getState() != Game::STATE_LEVEL; }, 9000));
    // Four lessons with two attempts each. A lesson is not offered a third time, so the run still
    // reaches its end and leaves through a single action 29.
    EXPECT_EQ(count(64), 8);
    EXPECT_EQ(count(66), 8);
    EXPECT_EQ(count(29), 1);
}

TEST_F(Tutorial, ConfirmResetPanelLines) {
    // The game's own service goes as the exit would let it go: its watchdog must not outlive the test.
    if (game->online()) game->online()->shutDown();
    // Covers both a missing service, where the pointer is null and the builder has to cope with
    // it, and a supported one, which adds a line.
    for (bool online : {false, true}) {
        game->online() = online ? std::make_shared<SupportedService>() : nullptr;
        auto root = std::make_shared<gui::Widget>();
        game->createConfirmResetMenu(root);
        ASSERT_EQ(root->getNumChildren(), 1);
        WidgetRef frame = root->getChild(0);
        ASSERT_EQ(frame->getNumChildren(), 3);
        EXPECT_EQ(frame->getChild(1)->getWidgetType(), 44);
        EXPECT_EQ(frame->getChild(2)->getClickAction(), A(34, 1));
        WidgetRef panel = frame->getChild(0);
        std::vector<int32_t> types;
        for (int32_t i = 0; i < panel->getNumChildren(); ++i)
            types.push_back(panel->getChild(i)->getWidgetType());
        // The text lines, type 14, stand between two widgets of type 44. Without a service there
        // is one line and with a supported service there are two.
        EXPECT_EQ(types,
                  online ? std::vector<int32_t>({44, 14, 14, 44}) : std::vector<int32_t>({44, 14, 44}));
        EXPECT_EQ(panel->getChild(1)->getText(), 374);
        // Guarded because child 2 is the second text line only when online; offline that place
        // holds the closing widget of type 44.
        if (online) {
            EXPECT_EQ(panel->getChild(2)->getText(), 375);
        }
    }
    // The plain service exists but does not report support, so the panel has to look the same as
    // with no service at all: three children.
    game->online() = std::make_shared<connected::HighscoreService>();
    auto root = std::make_shared<gui::Widget>();
    game->createConfirmResetMenu(root);
    EXPECT_EQ(root->getChild(0)->getChild(0)->getNumChildren(), 3) << "an unsupported service adds no line";
}

// Achievement 40 earned (an upper-word bit): its row uses the earned fonts and the full icon
// colour; every other row the grey ones.
TEST_F(Tutorial, AchievementRowsFollowTheEarnedBits) {
    // The 1 is widened before the shift, since shifting a 32-bit value by 40 is undefined. A bit
    // above 31 also shows that the builder tests the whole 64-bit mask.
    game->achieved() = int64_t{1} << 40;
    auto root = std::make_shared<gui::Widget>();
    game->createAchievementsMenu(root);
    // One row for each line of table 2142, in the table's order, so the child index is also the
    // achievement's bit number.
    ASSERT_EQ(root->getNumChildren(), core::RM::getHeight(2142));
    for (int32_t a = 0; a < root->getNumChildren(); ++a) {
        WidgetRef row = root->getChild(a);
        WidgetRef icon = row->findByWidgetType(52), title = row->findByWidgetType(54),
                  text = row->findByWidgetType(55);
        ASSERT_TRUE(icon && title && text);
        const bool earned = a == 40;
        EXPECT_EQ(title->getFont(), earned ? 8 : 9) << a;
        EXPECT_EQ(text->getFont(), earned ? 10 : 11) << a;
        EXPECT_EQ(title->getText(), core::RM::getValue(2142, a, 0));
        EXPECT_EQ(icon->getImage(), core::RM::encodeSprite(143, core::RM::getValue(2142, a, 3)));
        EXPECT_EQ(icon->getAnchor(), 20);
    }
    EXPECT_EQ(root->getSpacingY(), game->margin());
}

TEST_F(Tutorial, UnlockTextIsFilledOnlyWithAName) {
    // Row 6 has no name: its text stays as the table has it.
    ASSERT_NE(localization::Text::t(core::RM::getValue(2123, 6, 1)), nullptr);
    // Taken as a copy before the menu is built. The builder fills the stored text in place, so a
    // pointer would show the changed text and the comparison would prove nothing.
    const core::String plain = *localization::Text::t(core::RM::getValue(2123, 6, 1));
    game->selectedUnlock() = 6;
    auto root = std::make_shared<gui::Widget>();
    game->createUnlocksMenu(root);
    EXPECT_EQ(*localization::Text::t(core::RM::getValue(2123, 6, 1)), plain);
    EXPECT_EQ(root->getClickAction(), A(62, 0));
    ASSERT_EQ(root->getNumChildren(), 1);

    // Row 21 has a name in column 0, so the %1 in its text from column 1 is replaced by that name.
    // Both are read back from the localization table after the build.
    game->selectedUnlock() = 21;
    root = std::make_shared<gui::Widget>();
    game->createUnlocksMenu(root);
    const core::String filled = *localization::Text::t(core::RM::getValue(2123, 21, 1));
    const core::String name = *localization::Text::t(core::RM::getValue(2123, 21, 0));
    EXPECT_NE(filled.find(name), core::String::npos);
    EXPECT_EQ(filled.find(u"%1"), core::String::npos);
}

TEST_F(Tutorial, CheatButtonsHighscoreWidgetAndDancerDetail) {
    auto root = std::make_shared<gui::Widget>();
    game->createCheatsMenu(root);
    std::vector<int32_t> clicks;
    for (int32_t i = 0; i < root->getNumChildren(); ++i)
        clicks.push_back(root->getChild(i)->getClickAction());
    // Action 5 on each button, with the parameters 0, 3 and 5 in this order.
    EXPECT_EQ(clicks, std::vector<int32_t>({A(5, 0), A(5, 3), A(5, 5)}));

    const int32_t rows = core::RM::getHeight(2200);
    std::vector<int32_t> names;
    // The table is shared, so its names are saved before being overwritten and put back at the
    // end. The check in between is an EXPECT, so the restoring loop runs even when it fails.
    for (int32_t r = 0; r < rows; ++r) names.push_back(core::RM::getValue(2200, r, 0));
    // Alternates 0 and -1 because both count as no name, so one build covers the two values.
    for (int32_t r = 0; r < rows; ++r) core::RM::setValue(2200, r, 0, r % 2 == 0 ? 0 : -1);
    root = std::make_shared<gui::Widget>();
    game->createCheatsMenu(root);
    EXPECT_EQ(root->getNumChildren(), 0) << "no row has a name";
    for (int32_t r = 0; r < rows; ++r) core::RM::setValue(2200, r, 0, names[static_cast<std::size_t>(r)]);

    WidgetRef score = game->createHighscoreWidget(364);
    ASSERT_TRUE(score && score->getChild(0));
    EXPECT_EQ(score->getChild(0)->getText(), 364);

    // Selects row 2 of table 2693, from which the popup takes its picture and texts.
    game->detailCharacter() = 2;
    game->createCharacterDetailMenu();
    auto popup = game->characterPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->getRegion(121)->getVisual(), core::RM::getValue(2693, 2, 9));
    WidgetRef left = popup->getRegion(129)->getWidget(), right = popup->getRegion(130)->getWidget();
    ASSERT_TRUE(left && right);
    // The left column starts with the text from column 10. Its second child is a pair of label 351
    // and the value from column 11; the right column has such a pair with label 350 and column 14.
    ASSERT_EQ(left->getNumChildren(), 3);
    EXPECT_EQ(left->getChild(0)->getText(), core::RM::getValue(2693, 2, 10));
    EXPECT_EQ(left->getChild(1)->getChild(0)->getText(), 351);
    EXPECT_EQ(left->getChild(1)->getChild(1)->getText(), core::RM::getValue(2693, 2, 11));
    ASSERT_EQ(right->getNumChildren(), 2);
    EXPECT_EQ(right->getChild(1)->getChild(0)->getText(), 350);
    EXPECT_EQ(right->getChild(1)->getChild(1)->getText(), core::RM::getValue(2693, 2, 14));
}
