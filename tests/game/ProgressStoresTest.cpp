// Progress, unlocks, achievements and the game's record stores, on the game object with the built
// demo data, a private data folder and the manual clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/StaticProxy.h"
#include "connected/HighscoreCacheEntry.h"
#include "connected/HighscoreService.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "layout/Region.h"
#include "platform/AudioBackend.h"
#include "platform/DataFolder.h"
#include "platform/FakeAudioBackend.h"
#include "platform/RecordStore.h"
#include "support/GameOnData.h"
#include "support/SocketFile.h"

namespace {

using core::RM;

class ProbeGame : public game3d::Game3d {
  public:
    using Game::mAchieved;
    using Game::mAchievementsToPost;
    using Game::mAchievementsToShow;
    using Game::mCharacter;
    using Game::mCharacterMask;
    using Game::mCheatedAchievements;
    using Game::mCheatedLevels;
    using Game::mDifficulty;
    using Game::mHeldTimeTotal;
    using Game::mLevel;
    using Game::mLevelMask;
    using Game::mLevelRecordsTable;
    using Game::mLevelSlot;
    using Game::mLevelTime;
    using Game::mLocation;
    using Game::mLocationMask;
    using Game::mNewItemFlag;
    using Game::mOnlineCacheRestored;
    using Game::mOnlineService;
    using Game::mPlayState;
    using Game::mPreviewMode;
    using Game::mResultScore;
    using Game::mSelectedAchievement;
    using Game::mSelectedUnlock;
    using Game::mState;
    using Game::mTapsHitTotal;
    using Game::mTutorial;
    using Game::mUnlockNotices;
    using Game::writeProgress;
    bool cheat5 = false;
    bool isCheatActive(int32_t n) override { return (n == 5 && cheat5) || game3d::Game3d::isCheatActive(n); }
};

class ProgressStores : public testsupport::GameOnDataTest<ProbeGame> {
  protected:
    ProgressStores() : GameOnDataTest("progress") {}
    void SetUp() override {
        GameOnDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start();
    }
    void start() {
        createGame([](ProbeGame& g) { g.initRMS(); });
        ASSERT_TRUE(bootToMenus([this] { frame(); }));
        if (!game->mOnlineService) {
            game->mOnlineService = std::make_shared<connected::HighscoreService>();
            game->loadOnlineCache();
        }
    }
    // Ends the process without the exit's saves: only what was written before is on disk.
    void stop() { exitGame(false); }
    void restart() {
        stop();
        start();
    }
    void frame() { runFrame(nullptr); }
    std::vector<int8_t> storeBytes(int store) {
        core::ByteArray b = RM::getRMSBytes(RM::storeNames ? (*RM::storeNames)[store] : core::String());
        return b ? b->vec() : std::vector<int8_t>{};
    }
    void putStore(int store, const std::vector<uint8_t>& bytes) {
        RM::writeRMSBytes((*RM::storeNames)[store],
                          core::newArray<int8_t>(std::vector<int8_t>(bytes.begin(), bytes.end())));
        ASSERT_EQ(RM::getRMSError(), 0);
    }
    bool hasFile(const std::string& name) { return std::filesystem::exists(dataDir + "/" + name + ".rms"); }
    std::string run(const std::string& cmd) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return out;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        return out;
    }
};

// The bytes a fresh installation writes, built independently of the writer.
std::vector<uint8_t> freshProgress() {
    std::vector<uint8_t> b = {0, 4, '1', '.', '0', '4'};
    auto i32 = [&](int32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    };
    for (int32_t v : {1, 4, 1, 2, 0, 1}) i32(v);
    for (int k = 0; k < 6; ++k) i32(0);  // three longs
    i32(29);
    for (int32_t r = 0; r < 29; ++r)
        for (int32_t v : {r, r == 0 ? -2 : -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200, -1}) i32(v);
    return b;
}

std::vector<uint8_t> u8(const std::vector<int8_t>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST_F(ProgressStores, FreshInstallWritesTheGoldenRecord) {
    EXPECT_EQ(game->mLevelRecordsTable, RM::PACK_RESOURCES);
    EXPECT_TRUE(game->isLocationUnlocked(0));
    EXPECT_FALSE(game->isLocationUnlocked(1));
    EXPECT_TRUE(game->isLevelUnlocked(0));
    EXPECT_FALSE(game->isLevelUnlocked(1));
    EXPECT_TRUE(game->isCharacterUnlocked(2));
    EXPECT_FALSE(game->isCharacterUnlocked(0));
    game->saveProgress();
    const std::vector<uint8_t> expected = freshProgress();
    ASSERT_EQ(expected.size(), 1682u);
    EXPECT_EQ(u8(storeBytes(1)), expected);
    EXPECT_TRUE(logged("store progress saved 1682 bytes t="));
}

TEST_F(ProgressStores, ProgressRoundTripRestoresEveryFieldAndCell) {
    game->mLocationMask = 0x15;
    game->mCharacterMask = 0x7;
    game->mLevelMask = 0x12345;
    game->mCharacter = 1;
    game->mDifficulty = 1;
    game->mNewItemFlag = 0;
    game->mAchieved = int64_t{1} << 47 | 5;
    game->mTapsHitTotal = 9000000000LL;
    game->mHeldTimeTotal = 300001;
    for (int r = 0; r < 29; ++r)
        for (int c = 1; c < 14; ++c) game->setRecord(r, c, r * 100 + c);
    game->saveProgress();
    const std::vector<int8_t> saved = storeBytes(1);
    ASSERT_EQ(saved.size(), 1682u);
    restart();
    EXPECT_EQ(game->mLocationMask, 0x15);
    EXPECT_EQ(game->mCharacterMask, 0x7);
    EXPECT_EQ(game->mLevelMask, 0x12345);
    EXPECT_EQ(game->mCharacter, 1);
    EXPECT_EQ(game->mDifficulty, 1);
    EXPECT_EQ(game->mNewItemFlag, 0);
    EXPECT_EQ(game->mAchieved, int64_t{1} << 47 | 5);
    EXPECT_EQ(game->mTapsHitTotal, 9000000000LL);
    EXPECT_EQ(game->mHeldTimeTotal, 300001);
    for (int r = 0; r < 29; ++r)
        for (int c = 0; c < 14; ++c)
            ASSERT_EQ(game->getRecord(r, c), c == 0 ? r : r * 100 + c) << r << " " << c;
    // Earned achievements are queued for posting again at every start.
    EXPECT_EQ(game->mAchievementsToPost, game->mAchieved);
    game->saveProgress();
    EXPECT_EQ(storeBytes(1), saved);

    // What a cheat earned follows the 1682-byte record, which stays as it was; the achievements
    // it earned are not queued again.
    game->mCheatedLevels = 0x3;
    game->mCheatedAchievements = int64_t{1} << 47;
    game->saveProgress();
    const std::vector<int8_t> withCheats = storeBytes(1);
    ASSERT_EQ(withCheats.size(), 1682u + 16u);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), withCheats.begin()));
    restart();
    EXPECT_EQ(game->mCheatedLevels, 0x3);
    EXPECT_EQ(game->mCheatedAchievements, int64_t{1} << 47);
    EXPECT_EQ(game->mAchievementsToPost, 5);
    // Unknown bytes behind the records are left alone, as before.
    std::vector<int8_t> other = saved;
    other.insert(other.end(), {1, 2, 3, 4});
    putStore(1, u8(other));
    restart();
    EXPECT_EQ(game->mAchieved, int64_t{1} << 47 | 5);
    EXPECT_EQ(game->mCheatedLevels, 0);
    EXPECT_EQ(game->mCheatedAchievements, 0);
}

// Another version, damaged counts and row numbers, and records cut short: the defaults stand,
// the record is kept as a backup, and the next save does not touch the backup.
TEST_F(ProgressStores, UnreadableRecordsKeepTheDefaultsAndABackup) {
    struct Case {
        const char* name;
        std::size_t offset;  // where to write value (4 bytes); 0 = version text
        int32_t value;
        std::size_t cut;  // bytes kept, 0 = all
    };
    const Case cases[] = {
        {"version 1.03", 0, 0, 0},       {"row count 30", 54, 30, 0},       {"row count -1", 54, -1, 0},
        {"row number 29", 58, 29, 0},    {"row number -1", 58 + 56, -1, 0}, {"cut in the table", 0, 0, 1000},
        {"cut in the header", 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = freshProgress();
        record[58 + 4] = 0;  // level 0 played: column 1 = 0x00FFFFFE
        if (c.offset == 0 && c.cut == 0) record[5] = '3';
        if (c.offset != 0)
            for (int k = 0; k < 4; ++k)
                record[c.offset + k] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (24 - 8 * k));
        if (c.cut != 0) record.resize(c.cut);
        std::filesystem::remove(dataDir + "/progress_backup.rms");
        putStore(1, record);
        clearLog();
        restart();
        EXPECT_EQ(game->getRecord(0, 1), -2);
        EXPECT_EQ(game->mLocationMask, 1);
        EXPECT_EQ(game->mCharacter, 2);
        ASSERT_TRUE(hasFile("progress_backup"));
        EXPECT_EQ(u8(RM::getRMSBytes(u"progress_backup")->vec()), record);
        if (c.cut == 0 && c.offset == 0) {
            EXPECT_TRUE(logged("Illegal save game - no conversion implemented!"));
        }
        game->saveProgress();
        EXPECT_EQ(u8(storeBytes(1)), freshProgress());
        EXPECT_EQ(u8(RM::getRMSBytes(u"progress_backup")->vec()), record);
    }
}

TEST_F(ProgressStores, UnlockChain) {
    // First medal on slot 0 of location 0: slot 1 opens with the new-level notice.
    game->mLocation = 0;
    game->mLevel = 0;
    game->mLevelSlot = 0;
    game->setRecord(0, 1, 1);
    game->updateUnlockables();
    EXPECT_TRUE(game->isLevelUnlocked(1));
    EXPECT_EQ(game->mUnlockNotices, int64_t{1} << 6);
    // A level without a medal unlocks nothing.
    game->mUnlockNotices = 0;
    game->mLevel = 1;
    game->mLevelSlot = 1;
    game->setRecord(1, 1, -1);
    game->updateUnlockables();
    EXPECT_FALSE(game->isLevelUnlocked(2));
    EXPECT_EQ(game->mUnlockNotices, 0);
    // A medal on slot 2 opens slot 3, the location's last level.
    const int32_t third = game->getLevelID(0, 2), last = game->getLevelID(0, 3);
    game->mLevel = third;
    game->mLevelSlot = 2;
    game->setRecord(third, 1, 0);
    game->updateUnlockables();
    EXPECT_TRUE(game->isLevelUnlocked(last));
    EXPECT_NE(game->mUnlockNotices, 0) << "with its notice";
    game->mUnlockNotices = 0;
    // Slot 3 opens the next location and its slot 0, with the location's notice (column 7).
    game->mLevel = 3;
    game->mLevelSlot = 3;
    game->setRecord(3, 1, 0);
    game->updateUnlockables();
    EXPECT_TRUE(game->isLocationUnlocked(1));
    EXPECT_TRUE(game->isLevelUnlocked(4));
    EXPECT_EQ(game->mUnlockNotices, int64_t{1} << RM::getValue(2694, 1, 7));
    // Again, with the next location open: nothing new.
    const int32_t masks[] = {game->mLocationMask, game->mLevelMask, game->mCharacterMask};
    game->mUnlockNotices = 0;
    game->updateUnlockables();
    EXPECT_EQ(game->mUnlockNotices, 0);
    EXPECT_EQ(game->mLocationMask, masks[0]);
    EXPECT_EQ(game->mLevelMask, masks[1]);
    EXPECT_EQ(game->mCharacterMask, masks[2]);
    // Cheat 5 answers unlocked without changing the masks.
    game->cheat5 = true;
    EXPECT_TRUE(game->isLocationUnlocked(6));
    EXPECT_TRUE(game->isLevelUnlocked(27));
    EXPECT_TRUE(game->isCharacterUnlocked(0));
    EXPECT_TRUE(game->isReplayAvailable(27));
    EXPECT_TRUE(game->isReplayAvailableForCharacter(6, 3, 1));
    EXPECT_FALSE(game->isLevelUnlocked(-1));
    EXPECT_EQ(game->mLocationMask, masks[0]);
    EXPECT_EQ(game->mLevelMask, masks[1]);
    EXPECT_EQ(game->mCharacterMask, masks[2]);
}

TEST_F(ProgressStores, AchievementRulesAndNotices) {
    auto play = std::make_shared<game::PlayState>();
    play->mTapCount = 10;
    play->mHits = 10;
    game->mPlayState = play;
    game->mDifficulty = 1;
    game->checkIngameAchievements(false);
    EXPECT_TRUE(game->isAchieved(14));
    EXPECT_TRUE(game->isAchieved(15));
    EXPECT_EQ(game->mAchievementsToShow, int64_t{1} << 14);
    EXPECT_EQ(game->mAchievementsToPost & (3 << 14), 3 << 14);
    // Ids from 32 on live in the upper word.
    game->setAchieved(47);
    EXPECT_EQ(static_cast<int32_t>(game->mAchieved >> 32) & (1 << 15), 1 << 15);
    EXPECT_TRUE(game->isAchieved(47));
    // Two pending notices come out lowest id first.
    game->checkAchievements();
    EXPECT_EQ(game->mSelectedAchievement, 14);
    game->checkAchievements();  // closes the open notice
    game->checkAchievements();
    EXPECT_EQ(game->mSelectedAchievement, 47);
    EXPECT_EQ(game->mAchievementsToShow, 0);
}

// Location 6 emptied of levels awards neither its greeting nor its mountain, nor its dancer;
// an accuracy of 8 ms on easy only gives the easy surgeon.
TEST_F(ProgressStores, StatisticsRulesOnAnEmptyLocation) {
    for (int slot = 0; slot < 4; ++slot) RM::setValue(2694, 6, slot, -1);
    EXPECT_EQ(game->getLocationMedal(6), -1);
    for (int r = 0; r < 28; ++r) game->setRecord(r, 11, 8);
    game->checkStatisticsAchievements();
    EXPECT_FALSE(game->isAchieved(32));
    EXPECT_FALSE(game->isAchieved(45));
    EXPECT_FALSE(game->isAchieved(46));
    EXPECT_TRUE(game->isAchieved(56));
    EXPECT_FALSE(game->isAchieved(55));
    // Level 0 is open but never played (-2): no greeting for location 0 yet.
    EXPECT_FALSE(game->isAchieved(26));
}

TEST_F(ProgressStores, PausedRoundTripAndDamagedRecords) {
    auto play = std::make_shared<game::PlayState>();
    play->mTapCount = 2;
    play->mTaps = core::newArray<int32_t>(18);
    (*play->mTaps)[5] = 1234;
    play->mHits = 1;
    play->mScore = 777;
    play->mRestartPos = 500;
    play->mBeatDuration = 500.0f;
    game->mPlayState = play;
    game->mState = game::Game::STATE_PAUSED;
    game->mLevel = 2;
    game->mLocation = 0;
    game->mLevelSlot = 2;
    game->mLevelTime = 4000;
    game->mResultScore = 42;
    game->mAchieved = 1;
    game->mTapsHitTotal = 10;
    game->saveLostGame();
    RM::flushRMS();
    const std::vector<int8_t> saved = storeBytes(3);
    ASSERT_FALSE(saved.empty());
    restart();
    game->mAchieved = 2;  // earned after the level was saved
    game->mTapsHitTotal = 20;
    ASSERT_TRUE(game->loadLostGame());
    EXPECT_EQ(game->mLevel, 2);
    EXPECT_EQ(game->mLevelSlot, 2);
    EXPECT_EQ(game->mLevelTime, 4000);
    EXPECT_EQ(game->mResultScore, 42);
    ASSERT_TRUE(game->mPlayState);
    EXPECT_EQ(game->mPlayState->mScore, 777);
    EXPECT_EQ((*game->mPlayState->mTaps)[5], 1234);
    EXPECT_EQ(game->mAchieved, 3);
    EXPECT_EQ(game->mTapsHitTotal, 20);

    struct Case {
        const char* name;
        std::size_t offset;
        int32_t value;
        std::size_t cut;
    };
    const Case cases[] = {
        {"level 99", 0, 99, 0},
        {"tap count against the array", 9 + 4 * 5 + 4 * 1, 3,
         0},  // after level, location, flag, 5 items, track
        {"cut short", 0, 0, 40},
        {"cut at the end", 0, 0, saved.size() - 2},
        {"cut before the count of results", 0, 0, saved.size() - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = u8(saved);
        if (c.cut == 0)
            for (int k = 0; k < 4; ++k)
                record[c.offset + k] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (24 - 8 * k));
        else
            record.resize(c.cut);
        putStore(3, record);
        restart();
        game->mLevel = 0;
        EXPECT_FALSE(game->loadLostGame());
        EXPECT_EQ(game->mLevel, 0);
        EXPECT_FALSE(hasFile("paused"));
    }
}

TEST_F(ProgressStores, NoPausedRecordAfterAPreviewOrTheTutorial) {
    // The main menu's first paint reads the record back; only then may the game remove it.
    frame();
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        putStore(3, {1, 2, 3});
        game->mState = which == 2 ? game::Game::STATE_MENUS : game::Game::STATE_PAUSED;
        game->mPreviewMode = which == 0;
        game->mTutorial = which == 1;
        game->saveLostGame();
        RM::flushRMS();
        EXPECT_FALSE(hasFile("paused"));
    }
}

// The cache is read once the service exists, is not deleted when read, is written at focus loss
// and is deleted only once it is empty.
TEST_F(ProgressStores, OnlineCacheSurvivesRestarts) {
    auto entry = std::make_shared<connected::HighscoreCacheEntry>(
        5, 1, std::make_shared<core::String>(u"hello"), 100.0f);
    game->mOnlineService->queueCacheEntry(entry);
    game->externalPause();
    game->externalPauseResume();
    ASSERT_TRUE(hasFile("onlinecache"));
    restart();
    EXPECT_TRUE(game->mOnlineCacheRestored);
    EXPECT_EQ(game->mOnlineService->getCacheEntries().size(), 1u);
    EXPECT_TRUE(hasFile("onlinecache"));
    game->mOnlineService->deleteCacheEntries();
    for (int i = 0; i < game::Game::ONLINE_CACHE_SAVE_TICKS; ++i) frame();
    EXPECT_FALSE(hasFile("onlinecache"));
}

// A damaged cache record does not fail the start: the service keeps the entries read before the
// damage (none here) and the cache goes on from them.
TEST_F(ProgressStores, ADamagedOnlineCacheDoesNotFailTheStart) {
    putStore(2, {0, 0, 0, 3, 0, 0});
    restart();
    EXPECT_TRUE(game->mOnlineCacheRestored);
    EXPECT_TRUE(game->mOnlineService->getCacheEntries().empty());
}

// Anything but a sound store at the cache's name, whether a folder, a FIFO, a socket or a damaged
// file, would stop every save of the cache: the start sets it aside as it is, with one line, and
// the cache is saved and read back as always. Left with nothing to keep, it leaves no store.
TEST_F(ProgressStores, WhatIsNoSoundStoreAtTheCachesNameIsSetAsideAndTheCacheSaved) {
    const std::string store = dataDir + "/onlinecache.rms";
    const struct {
        const char* what;
        std::function<void()> make;
        std::filesystem::file_type type;
        const char* why;
    } cases[] = {
        {"folder", [&] { std::filesystem::create_directory(store); }, std::filesystem::file_type::directory,
         "not a regular file"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }, std::filesystem::file_type::fifo,
         "not a regular file"},
        {"socket", [&] { ASSERT_TRUE(testsupport::makeSocketFile(store)); },
         std::filesystem::file_type::socket, "not a regular file"},
        {"damaged file",
         [&] {
             testsupport::writeBytes(store, {'V', 'R', 'S', '1', 0});
         },
         std::filesystem::file_type::regular, "store file is damaged: only 5 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stop();
        std::filesystem::remove_all(store);
        std::filesystem::remove_all(store + ".damaged");
        c.make();
        clearLog();
        start();
        EXPECT_TRUE(game->mOnlineCacheRestored);
        int lines = 0;
        for (const std::string& l : logLines())
            lines += l == store + ": " + c.why + "; set aside as " + store + ".damaged";
        EXPECT_EQ(lines, 1) << ::testing::PrintToString(logLines());
        EXPECT_EQ(std::filesystem::symlink_status(store + ".damaged").type(), c.type) << "kept as it was";

        game->mOnlineService->queueCacheEntry(std::make_shared<connected::HighscoreCacheEntry>(
            5, 1, std::make_shared<core::String>(u"hello"), 100.0f));
        game->externalPause();
        game->externalPauseResume();
        restart();
        EXPECT_EQ(game->mOnlineService->getCacheEntries().size(), 1u);
        game->mOnlineService->deleteCacheEntries();
        for (int i = 0; i < game::Game::ONLINE_CACHE_SAVE_TICKS; ++i) frame();
        EXPECT_FALSE(hasFile("onlinecache"));
    }
    // Set aside with nothing cached: the empty store that took its place goes at the next save.
    stop();
    std::filesystem::remove_all(store + ".damaged");
    std::filesystem::create_directory(store);
    start();
    for (int i = 0; i < game::Game::ONLINE_CACHE_SAVE_TICKS; ++i) frame();
    EXPECT_FALSE(hasFile("onlinecache"));
    EXPECT_TRUE(std::filesystem::is_directory(store + ".damaged"));
}

// The result of level 0 on normal as the level result writes it, then exit: storedump shows it.
TEST_F(ProgressStores, ExitWritesWhatStoredumpShows) {
    game->mLocation = 0;
    game->mLevel = 0;
    game->mLevelSlot = 0;
    game->setRecord(0, 1, 5);
    game->setRecord(0, 7, 1);
    game->setRecord(0, 6, 1 << 2);
    game->updateUnlockables();
    game->checkStatisticsAchievements();
    game->onExitGame();
    const std::string out =
        run(std::string(VORTANA_BINARY_DIR) + "/storedump " + dataDir + " progress paused");
    EXPECT_NE(out.find("progress: 1 records, 1682 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("\nrow 0 5 -1 0 0 0 4 1 0 0 0 200 200 -1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("paused: none"), std::string::npos) << out;
    EXPECT_NE(out.find("levels 0x3"), std::string::npos) << out;
    game.reset();
}

namespace {

// 200 kills, or as many as VORTANA_KILLS asks for a longer run.
int killCount() {
    constexpr int kDefault = 200;
    const char* text = std::getenv("VORTANA_KILLS");
    if (!text || !*text) return kDefault;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > 10000000) {
        ADD_FAILURE() << "VORTANA_KILLS=" << text << " is not a count of kills";
        return kDefault;
    }
    return static_cast<int>(n);
}

struct SaveMessage {
    int32_t store;  // 1 progress, 2 onlinecache
    int32_t done;   // 0 when the save begins, 1 when it returned
    int64_t gen;
};

// Blocks for one message; false once the writer is gone. A writer that stops sending for a
// minute is stuck, which fails the test instead of hanging it.
bool readSaveMessage(int fd, SaveMessage& m) {
    std::size_t got = 0;
    while (got < sizeof m) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            ADD_FAILURE() << "the writer sent nothing for a minute";
            return false;
        }
        const ssize_t r = read(fd, reinterpret_cast<char*>(&m) + got, sizeof m - got);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

core::String cacheName(int64_t gen) { return u"kill" + core::toString16(std::to_string(gen)); }

}  // namespace

// A child saves the progress record and the online cache through the game's own save paths, one
// generation after the other, and is killed with SIGKILL at random moments. After each kill
// "progress" is its previous or its new image, and every cache entry whose save returned is there.
TEST_F(ProgressStores, KilledWhileSavingKeepsTheOldOrTheNewRecords) {
    const int kills = killCount();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(kills) + " kills");
    std::mt19937 rng(seed);
    // Every field of the record follows from the generation alone, so the parent knows each image.
    auto setGeneration = [this](int64_t gen) {
        game->mTapsHitTotal = gen;
        game->mHeldTimeTotal = 3 * gen;
        game->mAchieved = gen & 0x7ffffffffffffffLL;
        game->mLevelMask = static_cast<int32_t>(gen | 1);
        for (int32_t r = 0; r < 28; ++r) game->setRecord(r, 3, r == gen % 28 ? static_cast<int32_t>(gen) : 0);
    };
    auto imageOf = [&](int64_t gen) {
        setGeneration(gen);
        return game->writeProgress()->vec();
    };
    game->saveProgress();
    const std::vector<int8_t> fresh = storeBytes(1);
    ASSERT_EQ(fresh.size(), 1682u);

    int64_t savedProgress = -1;  // the generation "progress" holds, -1 the fresh record
    std::set<int64_t> cached;    // generations whose cache save returned
    int killedMidSave = 0;
    for (int round = 0; round < kills; round++) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int64_t firstGen = static_cast<int64_t>(round) * 1000000 + 1;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            try {
                for (int64_t gen = firstGen;; gen++) {
                    clock.advance(33);
                    setGeneration(gen);
                    SaveMessage m{1, 0, gen};
                    if (write(fds[1], &m, sizeof m) != sizeof m) _exit(4);
                    game->saveProgress();
                    if (RM::getRMSError() != 0) _exit(3);
                    m.done = 1;
                    if (write(fds[1], &m, sizeof m) != sizeof m) _exit(4);
                    game->mOnlineService->queueCacheEntry(std::make_shared<connected::HighscoreCacheEntry>(
                        7, 1, std::make_shared<core::String>(cacheName(gen)), 100.0f));
                    m = {2, 0, gen};
                    if (write(fds[1], &m, sizeof m) != sizeof m) _exit(4);
                    game->saveOnlineCache();
                    if (RM::getRMSError() != 0) _exit(3);
                    m.done = 1;
                    if (write(fds[1], &m, sizeof m) != sizeof m) _exit(4);
                }
            } catch (...) {
                _exit(2);
            }
        }
        close(fds[1]);

        int64_t begunProgress = -1;
        bool cacheBegun = false;
        auto note = [&](const SaveMessage& m) {
            if (m.store == 1) {
                if (m.done) savedProgress = m.gen;
                begunProgress = m.done ? -1 : m.gen;
            } else {
                if (m.done) cached.insert(m.gen);
                cacheBegun = !m.done;
            }
        };
        SaveMessage m{};
        const int messages = std::uniform_int_distribution<int>(0, 9)(rng);
        for (int i = 0; i < messages && readSaveMessage(fds[0], m); i++) note(m);
        usleep(std::uniform_int_distribution<useconds_t>(0, 1500)(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
        while (readSaveMessage(fds[0], m)) note(m);
        close(fds[0]);
        SCOPED_TRACE("kill " + std::to_string(round));
        if (begunProgress >= 0 || cacheBegun) killedMidSave++;

        const std::vector<int8_t> progress = storeBytes(1);
        if (begunProgress >= 0 && progress == imageOf(begunProgress)) {
            savedProgress = begunProgress;
        } else {
            ASSERT_EQ(progress, savedProgress < 0 ? fresh : imageOf(savedProgress))
                << "neither the previous image (generation " << savedProgress << ") nor the new one ("
                << begunProgress << ")";
        }

        // The cache as the next start reads it; the next writer goes on from it.
        auto service = std::make_shared<connected::HighscoreService>();
        const std::vector<int8_t> cache = storeBytes(2);
        ASSERT_FALSE(cache.empty() && !cached.empty());
        if (!cache.empty()) {
            auto in = RM::getDataInput(core::newArray<int8_t>(cache));
            ASSERT_NO_THROW(service->deserializeCache(*in));
        }
        std::set<core::String> names;
        for (const auto& e : service->getCacheEntries()) names.insert(*e->getDesc());
        for (int64_t gen : cached) ASSERT_TRUE(names.count(cacheName(gen))) << "entry " << gen << " is lost";
        game->mOnlineService = service;
    }
    // The kills must have landed inside saves, or the test proves nothing.
    EXPECT_GT(killedMidSave, kills / 2);
}

// The world map shows a location's medal as the worst of its levels' medals, and none while one
// of its levels has none.
TEST_F(ProgressStores, TheWorldMapShowsEachLocationsWorstMedal) {
    const int32_t regionOf[] = {297, 296, 299, 301, 298, 295, 300};
    const struct {
        std::vector<int32_t> medals;  // per slot of location 1
        int32_t frame;                // -1: hidden
    } cases[] = {{{-1, -1, -1, -1}, -1}, {{2, 2, 2, -1}, -1}, {{2, 5, 1, 4}, 1}, {{5, 5, 5, 5}, 5}};
    for (const auto& c : cases) {
        for (int32_t slot = 0; slot < 4; ++slot)
            RM::setValue(game->mLevelRecordsTable, game->getLevelID(1, slot), 1, c.medals[slot]);
        game->updateUIStateFromProgress();
        const auto region = game->getMenuLayout()->getRegion(regionOf[1]);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->isVisible(), c.frame >= 0) << c.frame;
        if (c.frame >= 0) {
            EXPECT_EQ(region->getFrame(), c.frame);
        }
        EXPECT_FALSE(game->getMenuLayout()->getRegion(regionOf[2])->isVisible()) << "nothing played there";
    }
}

// A store that cannot be saved is reported once, not at every save while it keeps failing the same
// way; a save that succeeds ends that, and the next failure is reported again, as is a failure
// that changes.
TEST_F(ProgressStores, AStoreThatKeepsFailingToSaveIsReportedOnceUntilItsOutcomeChanges) {
    // Every open fails as in a folder mounted read-only (permissions do not hold for root).
    struct ReadOnlyFolder : platform::StoreFileCalls {
        int open(const std::string&, int, int) override {
            errno = EROFS;
            return -1;
        }
    };
    // Every write fails as on a disk that gives out.
    struct FailingDisk : platform::StoreFileCalls {
        int64_t write(int, const uint8_t*, std::size_t) override {
            errno = EIO;
            return -1;
        }
    };
    ReadOnlyFolder readOnly;
    FailingDisk failingDisk;
    const struct {
        const char* name;
        std::function<void()> fail, mend;
    } cases[] = {
        {"read-only folder", [&] { platform::RecordStore::setFileCalls(&readOnly); },
         [] { platform::RecordStore::setFileCalls(nullptr); }},
        {"failing disk", [&] { platform::RecordStore::setFileCalls(&failingDisk); },
         [] { platform::RecordStore::setFileCalls(nullptr); }},
    };
    auto count = [this](const std::string& part) {
        int n = 0;
        for (const std::string& l : logLines()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    };
    auto save = [this] {
        ++game->mTapsHitTotal;
        game->saveProgress();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        c.fail();
        for (int i = 0; i < 5; ++i) save();
        EXPECT_EQ(count("store progress not saved"), 1);
        EXPECT_EQ(count("record store \"progress\": write"), 1);
        c.mend();
        save();
        EXPECT_EQ(count("store progress saved"), 1);
        c.fail();
        for (int i = 0; i < 3; ++i) save();
        c.mend();
        EXPECT_EQ(count("store progress not saved"), 2);
        EXPECT_EQ(count("record store \"progress\": write"), 2);
        save();
        EXPECT_EQ(count("store progress saved"), 2);
    }
    // One failure, then another of the same error code without a save between: each is reported
    // with both of its lines.
    clearLog();
    for (const auto& c : cases) {
        c.fail();
        for (int i = 0; i < 3; ++i) save();
        c.mend();
    }
    EXPECT_EQ(count("record store \"progress\": write"), 2);
    EXPECT_EQ(count("store progress not saved: error 3"), 2);
}
