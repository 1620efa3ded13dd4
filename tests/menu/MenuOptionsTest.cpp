// The options record of the game object on real record stores: first start, records of another
// length or with unusable values, dirty marking, saving and its errors, toggles through the
// visual options, the language action and the menu's conditions.
#include <gtest/gtest.h>

#include <algorithm>

#include "Entry.h"
#include "Pack.h"
#include "base/Format.h"
#include "core/app/Corelet.h"
#include "core/resources/RM.h"
#include "game/Game.h"
#include "localization/Text.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/RecordStore.h"
#include "support/ResourceFolder.h"

namespace {

constexpr int kVisual = 30, kMapping = 31;

// Packs an action id and its parameter into the single word that executeAction takes; the recorder
// splits it again with getAction and getActionParam.
int32_t A(int id, int p) { return core::ActionHandler::createAction(id, p); }

// The game object with every action word it runs recorded.
class RecordingGame : public game::Game {
  public:
    std::vector<std::string> actions;
    using game::Game::executeAction;
    // The word is recorded before the base class runs it, so an action that triggers another
    // stands ahead of it: toggling option 5 from 1 leaves "24 5", then "13 0".
    void executeAction(int32_t word) override {
        actions.push_back(core::msg(getAction(word), " ", getActionParam(word)));
        game::Game::executeAction(word);
    }
    // Before the record is loaded there is no array; the empty vector then makes a comparison fail
    // instead of dereferencing null.
    std::vector<int32_t> options() { return mOptions ? mOptions->vec() : std::vector<int32_t>{}; }
};

// Nine ints, hence the 36 bytes in the save log. Index 5 holds the sound setting, 7 the language
// with -1 for none chosen, and 8 the orientation.
const std::vector<int32_t> kDefaults = {0, 2, 0, 1, 0, 1, 0, -1, 2};

}  // namespace

// Gives each test its own data folder, a pack with the two option tables and a game whose record
// is not loaded yet. A test calls onGameloopStart for that, after storeRecord if it needs an older
// record.
class Options : public ResourceFolder {
  protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        dataDir = testsupport::makeTempFolder("store");
        ASSERT_FALSE(dataDir.empty());
        // Redirected before start() so that the stores of this run are kept in the temporary
        // folder.
        platform::DataFolder::setDataDir(dataDir);
        // A row alternates its option between value A and value B and then runs its action with
        // the new value. The last row flips option 8 between 2 and 4 and runs action 50; the row
        // for option 6 has A = B = 1, so a value of 1 has nowhere to go.
        respack::Pack pack;
        // option, text, unused, text A, text B, value A, value B, action
        pack.put(kVisual, respack::Entry::intTable(8, 4, {5, -1, 0, -1, -1, 1, 0, 13,  //
                                                          0, -1, 0, -1, -1, 1, 0, 0,   //
                                                          6, -1, 0, -1, -1, 1, 1, 50,  //
                                                          8, -1, 0, -1, -1, 2, 4, 50}));
        pack.put(kMapping, respack::Entry::intTable(4, 1, {0, 0, 1, 2}));
        write(pack);
        ASSERT_GE(loadAll(), 0);
        core::RM::load(kVisual);
        core::RM::load(kMapping);
        localization::Text::Text_globalStaticCreate();
        localization::Text::sLanguageIndex = -1;
        start();
    }
    // Size limit, data folder and language index are static and outlive the test. A limit left at
    // 8 by the failed save would break the saves of later tests. The game is released first, while
    // stores and texts still exist.
    void TearDown() override {
        game.reset();
        restartStores();
        platform::RecordStore::setSizeLimit(platform::RecordStore::DEFAULT_SIZE_LIMIT);
        platform::DataFolder::setDataDir("");
        testsupport::removeFolder(dataDir);
        localization::Text::Text_globalStaticDestroy();
        localization::Text::sLanguageIndex = -1;
        ResourceFolder::TearDown();
    }
    // A new run: the record stores are read again from their files.
    static void restartStores() {
        // No save is requested here: a change that was not written before is lost, as it would be
        // when the process ends.
        core::RM::storeNames.reset();
        core::RM::stores.reset();
        core::RM::rmsLoaded = core::RM::rmsDirty = core::RM::lastRMSError = 0;
    }
    void start() {
        game.reset();
        restartStores();
        game = std::make_shared<RecordingGame>();
        game->setVisualOptions(kVisual);
        game->setTextMapping(kMapping);
    }
    // A record as an earlier run left it, with `extra` bytes behind the ints.
    void storeRecord(const std::vector<int32_t>& ints, int extra = 0) {
        // The name list fixes the index: "options" becomes store 0, the one that the dirty bit and
        // the save calls refer to.
        core::RM::initRMS(core::newArray<core::String>({u"options"}));
        std::vector<int8_t> bytes = core::RM::intsToBytes(core::newArray<int32_t>(ints))->vec();
        // The added bytes are zero. Nine ints with extra = 3 give 39 bytes, which is no valid
        // record although the ints in front are complete.
        bytes.resize(bytes.size() + static_cast<std::size_t>(extra));
        core::RM::setRMS(0, core::newArray<int8_t>(bytes));
        core::RM::saveStore(0);
        // A failing ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(core::RM::getRMSError(), 0);
        // The restart makes the game read the record from its file rather than from the store
        // still in memory.
        start();
    }
    // Reads the file, not the memory, because the stores are dropped first. That also discards
    // unsaved changes of the running game, so call it after the last save under test. A missing
    // record gives an empty vector.
    std::vector<int32_t> storedRecord() {
        restartStores();
        core::RM::initRMS(core::newArray<core::String>({u"options"}));
        auto ints = core::RM::getRMSInts(0);
        return ints ? ints->vec() : std::vector<int32_t>{};
    }
    // Matches a part of a line, so whatever follows "t=" in the save message does not matter.
    bool logged(const std::string& part) {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::string dataDir;
    std::shared_ptr<RecordingGame> game;
};

TEST_F(Options, FirstStartTakesTheDefaultsAndSavesThemOnFocusLoss) {
    game->onGameloopStart();
    EXPECT_EQ(game->options(), kDefaults);
    EXPECT_GE(game->getLanguage(), 0) << "a language is detected";
    EXPECT_EQ(game->getOption(7), -1) << "but not stored";
    // The 1 is not saved yet: a second load in onGameloopStart would bring back the 0.
    game->setOption(0, 1);
    game->onGameloopStart();
    EXPECT_EQ(game->getOption(0), 1) << "the record is loaded once";
    // Back to 0, so that the saved record can be compared with the defaults as a whole.
    game->setOption(0, 0);
    game->externalPause();
    EXPECT_TRUE(logged("store options saved 36 bytes t="));
    EXPECT_EQ(storedRecord(), kDefaults);
}

TEST_F(Options, RecordsOfAnotherLengthOrWithUnusableValuesAreRebuilt) {
    struct Case {
        std::vector<int32_t> stored, loaded;
        int language;   // the language the texts use; -1: the device's
        int extra = 0;  // bytes behind the ints
    } cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1}, kDefaults, -1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, kDefaults, -1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, kDefaults, -1, 3},
        // A language outside the table is taken as none chosen, and the game starts.
        {{1, 0, 1, 0, 1, 0, 0, 9, 4}, {1, 0, 1, 0, 1, 0, 0, -1, 4}, -1},
        // Sound only 0 or 1, orientation only 0, 2, 3 or 4: others take the defaults.
        {{0, 2, 0, 1, 0, 2, 0, 3, 1}, {0, 2, 0, 1, 0, 1, 0, 3, 2}, 3},
        {{0, 2, 0, 1, 0, -1, 0, 5, 0}, {0, 2, 0, 1, 0, 1, 0, 5, 0}, 5},
    };
    // storeRecord restarts the game for each row, so nothing carries over from the row before.
    for (const auto& c : cases) {
        storeRecord(c.stored, c.extra);
        game->onGameloopStart();
        EXPECT_EQ(game->options(), c.loaded);
        if (c.language >= 0) {
            EXPECT_EQ(game->getLanguage(), c.language);
        } else {
            EXPECT_GE(game->getLanguage(), 0);
        }
        // Loaded differs from stored in all six rows, so the dirty bit of store 0 is expected each
        // time; a row with a valid record would expect it clear.
        const bool repaired = c.loaded != c.stored;
        EXPECT_EQ((core::RM::rmsDirty & 1) != 0, repaired) << "a repaired record is written at the next save";
        game->onExitGame();
        EXPECT_EQ(storedRecord(), c.loaded);
    }
}

TEST_F(Options, AnUnchangedValueDoesNotMarkTheStore) {
    storeRecord({0, 2, 0, 1, 0, 1, 0, 2, 2});
    game->onGameloopStart();
    ASSERT_FALSE(core::RM::isDirty(0));
    game->setOption(0, 0);
    // Language 2 is already stored at index 7, so this too changes nothing.
    game->setLanguage(2);
    EXPECT_FALSE(core::RM::isDirty(0));
    game->setOption(0, 1);
    EXPECT_TRUE(core::RM::isDirty(0));
    // Indices outside the record are ignored.
    game->setOption(9, 5);
    // Valid indices run from 0 to 8; 9 and -1 are the nearest ones outside. Reading outside gives
    // 0, and toggling option 20 leaves the record as it was.
    game->setOption(-1, 5);
    EXPECT_EQ(game->getOption(12), 0);
    game->executeAction(A(24, 20));
    EXPECT_EQ(game->options(), (std::vector<int32_t>{1, 2, 0, 1, 0, 1, 0, 2, 2}));
}

// A toggle goes to B unless the value is B already, and then to A. Option 5 has A = 1 and B = 0,
// so 7 becomes 0 and 0 becomes 1. The row's action runs only if the value changed.
TEST_F(Options, TogglesAlternateBetweenTheValuesOfTheirRow) {
    struct Case {
        int option, before, after;
        std::vector<std::string> actions;  // after the toggle itself
    } cases[] = {
        {5, 1, 0, {"13 0"}}, {5, 0, 1, {"13 1"}}, {5, 7, 0, {"13 0"}},  // any other value goes to B first
        {0, 0, 1, {"0 1"}},  {6, 1, 1, {}},                             // A = B: no action
        {6, 0, 1, {"50 1"}}, {8, 2, 4, {"50 4"}}, {3, 1, 0, {"0 0"}},   // no row: A = 1, B = 0, action 0
    };
    game->onGameloopStart();
    for (const auto& c : cases) {
        game->setOption(c.option, c.before);
        // Cleared after setOption, so the journal holds nothing but the toggle and what it
        // triggers.
        game->actions.clear();
        game->executeAction(A(24, c.option));
        EXPECT_EQ(game->getOption(c.option), c.after) << "option " << c.option << " from " << c.before;
        std::vector<std::string> expected = {core::msg("24 ", c.option)};
        expected.insert(expected.end(), c.actions.begin(), c.actions.end());
        EXPECT_EQ(game->actions, expected) << "option " << c.option << " from " << c.before;
    }
}

TEST_F(Options, LanguageActionKeepsTheCurrentLanguageForSix) {
    storeRecord({0, 2, 0, 1, 0, 1, 0, 2, 2});
    game->onGameloopStart();
    // Taken after the load, which may itself have set the texts; the later check then isolates
    // action 12.
    const int32_t texts = localization::Text::sLanguageIndex;
    game->executeAction(A(12, 1));
    game->executeAction(A(12, 6));
    EXPECT_EQ(game->getLanguage(), 1);
    EXPECT_EQ(game->getOption(7), 1) << "the choice is stored once the record is loaded";
    EXPECT_FALSE(game->evaluateCondition(core::ActionHandler::createCondition(6, 0)));
    EXPECT_EQ(localization::Text::sLanguageIndex, texts) << "action 16 switches the texts, not 12";
    game->executeAction(A(12, 4));
    EXPECT_EQ(game->getOption(7), 4);
    game->executeAction(A(12, 9));
    EXPECT_EQ(game->getOption(7), 4) << "no language 9";
    game->executeAction(A(12, 6));
    EXPECT_EQ(game->getOption(7), 4);
}

// The pause writes the record and start() drops everything in memory, so the toggled option 5 and
// language 3 can only come from the file.
TEST_F(Options, OptionsSurviveARestart) {
    game->onGameloopStart();
    game->executeAction(A(24, 5));
    game->executeAction(A(12, 3));
    game->externalPause();
    start();
    game->onGameloopStart();
    EXPECT_EQ(game->getOption(5), 0);
    EXPECT_EQ(game->getLanguage(), 3);
    EXPECT_EQ(game->options(), (std::vector<int32_t>{0, 2, 0, 1, 0, 0, 0, 3, 2}));
}

TEST_F(Options, AFailedSaveIsLogged) {
    game->onGameloopStart();
    // The record needs 36 bytes and cannot be stored under a limit of 8. TearDown restores the
    // limit.
    platform::RecordStore::setSizeLimit(8);
    game->executeAction(A(22, 0));
    EXPECT_TRUE(logged("menu: saving store 0 failed with error"));
    EXPECT_FALSE(logged("store options saved"));
}

// Timer 1 is armed at 1000 and elapses after 3500: not yet at 4499, but at 4500. Timer 0 is never
// armed here and must stay unelapsed.
TEST_F(Options, TimerActionArmsOnlyTheTwoTimers) {
    platform::ManualClock clock(1000);
    platform::Clock::setManual(&clock);
    game->executeAction(A(1, 2));
    game->executeAction(A(1, 1));
    clock.advance(3499);
    game->timerTick();
    EXPECT_FALSE(game->isTimerElapsed(1));
    clock.advance(1);
    game->timerTick();
    EXPECT_TRUE(game->isTimerElapsed(1));
    EXPECT_FALSE(game->isTimerElapsed(0));
    EXPECT_TRUE(logged("action 1 with timer 2 ignored"));
    // The clock lives on this test's stack, so the static pointer to it has to be cleared before
    // the test returns.
    platform::Clock::setManual(nullptr);
}

TEST_F(Options, TransitionConditions) {
    // Before the first change the progress is 0: a transition counts as running.
    EXPECT_TRUE(game->evaluateCondition(core::ActionHandler::createCondition(8, 0)));
    EXPECT_FALSE(game->evaluateCondition(core::ActionHandler::createCondition(9, 0)));
    EXPECT_TRUE(game->evaluateCondition(core::ActionHandler::createCondition(6, 0))) << "no language yet";
    // No record is loaded in this test; setting the language is enough to turn condition 6 false.
    game->setLanguage(2);
    EXPECT_FALSE(game->evaluateCondition(core::ActionHandler::createCondition(6, 0)));
}

namespace {

class PropertyCorelet : public core::Corelet {
  public:
    // Blanks around some values check that the readers trim them. Keys not listed fall through to
    // the base class, which supplies MIDlet-Data-Size and MIDlet-Version.
    std::optional<core::String> getAppProperty(const core::String& key) override {
        if (key == u"flagY") return u"Y";
        if (key == u"flagN") return u" N";
        if (key == u"number") return u" 12\t";
        if (key == u"negative") return u"-7";
        if (key == u"word") return u"twelve";
        return core::Corelet::getAppProperty(key);
    }
};

}  // namespace

TEST_F(Options, ApplicationProperties) {
    game->start(std::make_shared<PropertyCorelet>());
    // Y and N read as 1 and 0 and numbers as themselves. The 99 passed as default comes back for a
    // missing key and for text that is no number, such as "twelve".
    struct Case {
        const char16_t* key;
        int32_t expected;
    } cases[] = {{u"flagY", 1},
                 {u"flagN", 0},
                 {u"number", 12},
                 {u"negative", -7},
                 {u"word", 99},
                 {u"missing", 99},
                 {u"MIDlet-Data-Size", 1000}};
    for (const auto& c : cases) EXPECT_EQ(game->readJadInt(c.key, 99), c.expected);
    EXPECT_EQ(game->readJad(u"number"), core::String(u"12"));
    EXPECT_FALSE(game->readJad(u"missing"));
    game->loadJadParams();
    auto info = game->getAppInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[0], core::String(u"TORVEX VORTANA"));
    EXPECT_EQ((*info)[1], *core::Corelet().getAppProperty(core::String(u"MIDlet-Version")));
}
