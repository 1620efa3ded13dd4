// The game's side of the online score service: leaderboard and achievement names, the local
// leaderboard scores, the posts of a finished level, the connection and the player, the listener
// operations, the achievement sync, the statistics widgets and the online reset.
#include <algorithm>
#include <cmath>

#include "base/Arith.h"
#include "base/Format.h"
#include "connected/Connected.h"
#include "connected/HighscoreService.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/GameCenterPrefix.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"

namespace game {

using core::RM;

namespace {

// Indexed by leaderboard tag, 0 to 6. The order is part of the contract with the online tables:
// swapping two names would send one country's scores to another country's board.
const char16_t* const kTableNames[7] = {u"switzerland", u"germany", u"brazil", u"southafrica",
                                        u"france",      u"usa",     u"japan"};

// The position of a key is its achievement index, which is also its bit number in mAchieved,
// mAchievementsToPost and mCheatedAchievements, so an entry inserted in the middle would shift the
// meaning of stored bits. Positions 26 to 32, salu to konichiwa, are the ones syncOnlineProgress
// turns into unlocks. With bits held in an int64, indexes must stay below 64.
const char16_t* const kAchievementKeys[Game::ACHIEVEMENT_COUNT] = {u"bboy",
                                                                   u"bboy.easy",
                                                                   u"champion",
                                                                   u"champion.easy",
                                                                   u"everest",
                                                                   u"holdtheline",
                                                                   u"marathon",
                                                                   u"repetetetive",
                                                                   u"grandpa",
                                                                   u"supercombo",
                                                                   u"tapwater",
                                                                   u"streamingcreek",
                                                                   u"creakingstream",
                                                                   u"riverflow",
                                                                   u"perfectionist",
                                                                   u"perfectionist.easy",
                                                                   u"goldenrecord",
                                                                   u"goldenrecord.easy",
                                                                   u"aspiringmaster",
                                                                   u"aspiringmaster.easy",
                                                                   u"worldtour",
                                                                   u"liveconcert",
                                                                   u"boygroup",
                                                                   u"fullhouse",
                                                                   u"100",
                                                                   u"100.easy",
                                                                   u"salu",
                                                                   u"hallo",
                                                                   u"ola",
                                                                   u"sawubona",
                                                                   u"bonjour",
                                                                   u"hello",
                                                                   u"konichiwa",
                                                                   u"matterhorn",
                                                                   u"matterhorn.easy",
                                                                   u"zugspitze",
                                                                   u"zugspitze.easy",
                                                                   u"pico",
                                                                   u"pico.easy",
                                                                   u"mafadi",
                                                                   u"mafadi.easy",
                                                                   u"montblanc",
                                                                   u"montblanc.easy",
                                                                   u"mckinley",
                                                                   u"mckinley.easy",
                                                                   u"fuji",
                                                                   u"fuji.easy",
                                                                   u"supportingrole",
                                                                   u"andaction",
                                                                   u"bestactor",
                                                                   u"directorscut",
                                                                   u"goldenhandshake",
                                                                   u"silverbullet",
                                                                   u"silverbullet.easy",
                                                                   u"sevensummits",
                                                                   u"surgeon",
                                                                   u"surgeon.easy",
                                                                   u"getalife",
                                                                   u"getalife.easy"};

constexpr int32_t STATS_CONTAINER_TYPE = 17;
constexpr int32_t STATS_TEXT_TYPE = 24;
constexpr int32_t REGION_COUNTRY_STATS = 55;
constexpr int32_t REGION_WORLD_STATS = 184;

// Checked before a tag is cast to an unsigned array index, where -1 would become a huge number.
bool validTag(int32_t tag) { return tag >= 0 && tag < Game::LEADERBOARDS; }

// A retrieved float score as a whole number; nothing for one no int64 can hold.
std::optional<int64_t> wholeScore(float score) {
    // The bound lies just under 2^63, about 9.223e18. Converting a larger float, an infinity or a
    // NaN to int64 is undefined, so these are turned away before the cast.
    if (!std::isfinite(score) || std::fabs(score) >= 9.2e18f) return std::nullopt;
    return static_cast<int64_t>(score);
}

// std::to_string gives narrow characters. Digits and the minus sign are plain ASCII, so widening
// them one by one is enough.
core::String decimal(int64_t v) {
    const std::string s = std::to_string(v);
    return core::String(s.begin(), s.end());
}

}  // namespace

// ------------------------------------------------------------------------ names and lookups

std::optional<core::String> Game::getHighscoreTableName(int32_t tag) {
    core::String name = u"vortana.";
    // Tag 2 gives vortana.brazil. Each tag outside 0 to 6, negative ones included, gives
    // vortana.global, which is why updateConnectedWorldStats can ask for the world table with -1.
    // A value is returned in every case, so callers dereference the result without a test.
    name += tag >= 0 && tag < 7 ? kTableNames[tag] : u"global";
    return name;
}

// Rebuilds the whole map from index to full identifier. Without a prefix it stays empty, and then
// getAchievementStringID finds nothing and postAchievement sends nothing.
void Game::initAchievementIDs() {
    mAchievementIds.clear();
    const std::optional<core::String> prefix = GameCenterPrefix::getGameCenterPrefix();
    if (!prefix) return;
    for (int32_t i = 0; i < ACHIEVEMENT_COUNT; ++i) mAchievementIds[i] = *prefix + kAchievementKeys[i];
}

std::optional<core::String> Game::getAchievementStringID(int32_t index) {
    const auto it = mAchievementIds.find(index);
    if (it == mAchievementIds.end()) return std::nullopt;
    return it->second;
}

// Searches the map by value, the reverse of getAchievementStringID. An identifier this game does
// not know gives -1, which syncOnlineProgress skips.
int32_t Game::getAchievementIDFromString(const core::String& identifier) {
    for (const auto& [index, id] : mAchievementIds)
        if (id == identifier) return index;
    return -1;
}

// ------------------------------------------------------------------------ local scores

int32_t Game::getLocationHighscore(int32_t tag) { return sumLevelScores(tag, 0); }

// Adds up the best scores in record column 3. leftOut is a mask of level bits to skip: 0 counts
// every level, mCheatedLevels gives the sum that may be posted online.
int32_t Game::sumLevelScores(int32_t tag, int32_t leftOut) {
    int32_t sum = 0;
    auto add = [&](int32_t level) {
        // A slot without a level has a negative ID and is passed over before its bit is looked up.
        // A negative record counts as 0, so it cannot pull the sum down.
        if (level >= 0 && (leftOut & levelBit(level)) == 0)
            sum = core::arith::add(sum, std::max(0, getRecord(level, 3)));
    };
    // A country board sums the four levels of its location; a higher tag sums every record row,
    // whichever location it belongs to.
    if (tag <= 6) {
        for (int32_t slot = 0; slot < 4; ++slot) add(getLevelID(tag, slot));
    } else {
        for (int32_t row = 0; row < RECORD_ROWS; ++row) add(row);
    }
    return sum;
}

// Refreshes the offline scores that getCountryScore falls back on. The array is made once and then
// overwritten in place. These sums leave nothing out, so they can be higher than what is posted
// online.
void Game::updateLocalScore() {
    if (!mLocalScores) mLocalScores = std::make_shared<std::array<int64_t, 8>>();
    for (int32_t i = 0; i < LEADERBOARDS; ++i)
        (*mLocalScores)[static_cast<std::size_t>(i)] = getLocationHighscore(i);
}

// ------------------------------------------------------------------------------- posting

void Game::holdCallbacks() {
    // Holds nest: the service is locked when the count leaves 0 and unlocked when it returns to 0.
    // Two nested holds count 1, 2, 1, 0 and lock once. Every hold therefore needs exactly one
    // release.
    if (mCallbackHolds++ == 0 && mOnlineService) mOnlineService->lockCallbacks();
}

void Game::releaseCallbacks() {
    if (--mCallbackHolds == 0 && mOnlineService) mOnlineService->unlockCallbacks();
}

// The service gets a shared pointer to this game, so the Game must already be owned by a
// shared_ptr when this is called; shared_from_this throws otherwise, as it would in a constructor.
std::shared_ptr<connected::HighscoreListener> Game::selfListener() {
    return std::dynamic_pointer_cast<connected::HighscoreListener>(shared_from_this());
}

bool Game::onlinePostsAllowed() { return mActiveCheats == 0; }

// Wider than the test in onlinePostsAllowed: with no cheat active any more, a level marked in
// mLevelCheated still counts as cheated while it is played or paused. In other states the mark has
// no effect.
bool Game::earningWithCheat() {
    return mActiveCheats != 0 || (mLevelCheated && (mState == STATE_LEVEL || mState == STATE_PAUSED));
}

// The best score known to be online for a tag, or nothing if no list with a first entry is there.
// The tag must be valid, as it is used as an index unchecked. Both callers run this inside
// withCallbacks, so a retrieved list is not swapped in meanwhile.
std::optional<int64_t> Game::knownScore(int32_t tag) {
    const std::size_t t = static_cast<std::size_t>(tag);
    const connected::HighscoreArray list = mRetrievedHighscores ? (*mRetrievedHighscores)[t] : nullptr;
    if (!list || list->length() == 0 || !(*list)[0]) return std::nullopt;
    // Compares pointers, not values: if the entry is the very one postHighscore put there, the
    // exact score is at hand. Its float would be off for large scores, as 16777217 becomes
    // 16777216.
    if ((*list)[0] == mOwnPosts[t]) return mOwnPostScores[t];
    // A score too large or not finite reads as the highest possible one, so postHighscore does not
    // post over it.
    return wholeScore((*list)[0]->getScore()).value_or(INT64_MAX);
}

// Sends a score only if it beats the known one. The entry is compared and stored under the
// callback hold; the request itself goes out after the hold is released.
void Game::postHighscore(int32_t tag, int64_t score) {
    if (!mOnlineService || !mOnlineService->isAvailable() || !validTag(tag) || !onlinePostsAllowed()) return;
    const std::size_t t = static_cast<std::size_t>(tag);
    std::shared_ptr<connected::Highscore> entry;
    withCallbacks([&] {
        // Compared as whole numbers: a float loses points above 2^24.
        const std::optional<int64_t> known = knownScore(tag);
        // An equal score is not sent again. With nothing known for the tag, any score goes out, 0
        // included.
        if (known && *known >= score) return;
        entry = std::make_shared<connected::Highscore>(
            mPlayerId ? connected::makeString(*mPlayerId) : nullptr,
            connected::makeString(*getHighscoreTableName(tag)), static_cast<float>(score), -1);
        // A reference into the array, so a list created here is stored for good. An existing list
        // keeps its other entries and has its first one replaced.
        connected::HighscoreArray& list = (*mRetrievedHighscores)[t];
        if (!list || list->length() == 0) list = core::newArray<std::shared_ptr<connected::Highscore>>(1);
        (*list)[0] = entry;
        // The entry and its exact score must be stored as a pair, since knownScore recognises the
        // entry by its pointer and then trusts the number.
        mOwnPosts[t] = entry;
        mOwnPostScores[t] = score;
    });
    // Still null when the known score was at least as good.
    if (!entry) return;
    mOnlineService->postHighScore(selfListener(), entry);
    // Zero counts as not yet asked, so the next statistics display fetches this board again
    // without waiting out the interval, and the rank can follow the new score.
    if (mStatsRequestTimes) (*mStatsRequestTimes)[t] = 0;
}

void Game::postAchievement(int32_t index, float completion) {
    if (!mOnlineService || !mOnlineService->isAvailable() || !onlinePostsAllowed()) return;
    const std::optional<core::String> id = getAchievementStringID(index);
    // The range test comes first because shifting by a negative count, or by 64 or more, is
    // undefined.
    const bool cheated = index >= 0 && index < 64 && ((mCheatedAchievements >> index) & 1) != 0;
    if (!id || !mOnlineAchievements || cheated) return;
    const auto record =
        std::make_shared<connected::Achievement>(index, connected::makeString(*id), completion);
    const auto it = mOnlineAchievements->find(*id);
    // Only a real gain is sent: 75 after 50 goes out, 75 after 75 does not. Written as a negated
    // comparison so that a NaN completion is held back too.
    if (it != mOnlineAchievements->end() && it->second && !(completion > it->second->getCompletion())) return;
    // The record then takes the place of the known one, so a repeated call with the same
    // completion stops at the test above.
    mOnlineService->postAchievement(selfListener(), record);
    (*mOnlineAchievements)[*id] = record;
}

void Game::postAchievements() {
    if (getOption(3) == 0 || !mOnlineService || !mOnlineService->isAvailable()) return;
    while (mAchievementsToPost != 0) {
        // Takes the lowest set bit first: a mask of binary 1010 posts index 1, then 3. The builtin
        // is undefined for 0, which the loop condition rules out.
        const int32_t bit = __builtin_ctzll(static_cast<uint64_t>(mAchievementsToPost));
        // Cleared before the post and whatever postAchievement decides, so the loop is sure to
        // end.
        mAchievementsToPost &= ~(int64_t{1} << bit);
        postAchievement(bit, 100.0f);
    }
}

void Game::updateConnectedScore(int32_t tag) {
    if (getOption(3) == 0) return;
    // The sums leave out the records a cheat set.
    if (validTag(tag) && tag < WORLD_BOARD) postHighscore(tag, sumLevelScores(tag, mCheatedLevels));
    // Each country level also counts towards the world sum, so this runs for every tag.
    // postHighscore drops it when the world sum is no better than the known one.
    postHighscore(WORLD_BOARD, sumLevelScores(WORLD_BOARD, mCheatedLevels));
}

// Each of the four levels is worth 25 percent, so three counted levels give 75. A level counts as
// soon as its record column 1 is not -1; the -2 that syncOnlineProgress writes for a level
// unlocked online counts as well.
float Game::encodeCountryProgress(int32_t location) {
    float progress = 0.0f;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const int32_t level = getLevelID(location, slot);
        // Posted online: a level a cheat played does not count.
        if (level >= 0 && getRecord(level, 1) != -1 && (mCheatedLevels & levelBit(level)) == 0)
            progress += 25.0f;
    }
    return std::min(progress, 100.0f);
}

void Game::postCountryProgress(int32_t location) {
    if (getOption(3) == 0 || location < 0 || location >= RM::getHeight(LOCATIONS)) return;
    // Column 9 of the location row holds the achievement index. An index without an identifier is
    // dropped by postAchievement.
    postAchievement(RM::getValue(LOCATIONS, location, 9), encodeCountryProgress(location));
}

void Game::postOnlineProgress() {
    // The posts are cached and held until the cache and then the progress (no longer marking them
    // pending) are written, so a kill from the first post on leaves every one of them on disk to
    // be sent again, from the cache or as pending, never from both.
    connected::HighscoreService::RequestHold held(mOnlineService.get());
    if (getOption(3) != 0) {
        postAchievements();
        for (int32_t location = 0; location < LOCATION_COUNT; ++location) {
            // One bit per location: a mask of 5 posts locations 0 and 2.
            if ((mPendingPostLocations & (1 << location)) == 0) continue;
            updateConnectedScore(location);
            postCountryProgress(location);
        }
    }
    // Not signed in, nothing went out: they wait for a later main menu.
    if (getOption(3) == 0 || (mOnlineService && mOnlineService->isAvailable())) mPendingPostLocations = 0;
    saveOnlineCache();
    saveProgress();
}

// The flag makes repeated calls for the same results harmless. The location is marked pending
// first, so if the service is not available the mark outlives this call and postPendingResults can
// pick it up.
void Game::postResultsOnline() {
    if (mResultsPosted) return;
    mResultsPosted = true;
    if (mLocation >= 0 && mLocation < LOCATION_COUNT) mPendingPostLocations |= 1 << mLocation;
    postOnlineProgress();
}

// Can be called again and again: once the posts have gone out the mask is 0 and the first test
// returns.
void Game::postPendingResults() {
    // Only behind the restored cache, whose entries of the same posts the new ones replace.
    if (mPendingPostLocations == 0 || !mOnlineCacheRestored || !isHighscoreServiceUsable()) return;
    debug::Debug::log(core::msg("posting results left pending t=", currentTimeMillis()));
    postOnlineProgress();
}

// ----------------------------------------------------------------------- the connection

void Game::initConnected() {
    // The arrays must exist before init hands out the listener, since onHighscoreRetrieved drops a
    // list that has no place to go. All slots start as null, meaning nothing is known yet.
    mRetrievedHighscores = std::make_shared<std::array<connected::HighscoreArray, 8>>();
    mStatsRequestTimes = std::make_shared<std::array<int64_t, 8>>();
    mStatsRequestTimes->fill(0);
    mOnlineService = connected::Connected::createHighscoreService();
    if (mOnlineService) {
        mOnlineService->init(selfListener());
        // Each post is on disk before it goes out. Requests come from this thread only, and
        // shutDown drops the writer before the game goes.
        mOnlineService->setCacheWriter([this] { saveOnlineCache(); });
    }
    // Made even without a service. It has to be there before the login or switchPlayer below,
    // because postAchievement sends nothing while it is null.
    mOnlineAchievements = std::make_shared<std::map<core::String, std::shared_ptr<connected::Achievement>>>();
    if (!mOnlineService || !mOnlineService->isSupported() || getOption(3) == 0) return;
    if (!mOnlineService->isAvailable()) {
        mOnlineService->login(selfListener());
    } else {
        // Already signed in, so the player is taken in at once instead of after a login. A missing
        // ID is passed on as no player.
        const connected::StringRef player = mOnlineService->getPlayerID();
        switchPlayer(player ? std::optional<core::String>(*player) : std::nullopt);
    }
}

void Game::switchPlayer(const std::optional<core::String>& player) {
    // The argument may be mPendingPlayerId itself, which is cleared below.
    const std::optional<core::String> playerId = player;
    // Requests go out only once the record stores are ready. The player is still taken over below
    // in either case.
    if (mRecordStoresReady && mOnlineService && getOption(3) != 0) {
        // Forgets when each board was last asked for, so the next display fetches it for this
        // player without waiting out the interval.
        if (mStatsRequestTimes) mStatsRequestTimes->fill(0);
        if (!mOnlineService->isAvailable()) {
            mOnlineService->login(selfListener());
        } else {
            mOnlineService->retrieveAchievements(selfListener());
            updateConnectedWorldStats();
        }
    }
    // Both fields change under one hold, because onPlayerIDChanged compares a new ID with each of
    // them to spot repeats.
    withCallbacks([&] {
        mPlayerId = playerId;
        mPendingPlayerId.reset();
    });
    // Not a request, so not an "online KIND id=N" line: the player the game takes in, and when.
    debug::Debug::log(core::msg("player ", playerId ? "set" : "cleared", " t=", currentTimeMillis()));
    executeAction(createAction(23, 0));
}

// ------------------------------------------------------------- listener operations (stores)

void Game::onPlayerIDChanged(const connected::StringRef& playerID) {
    // A null ID changes nothing. An ID that is already current or already waiting is ignored as
    // well, so repeated reports of one player cause one switch.
    if (!playerID) return;
    if (mPlayerId && *mPlayerId == *playerID) return;
    if (mPendingPlayerId && *mPendingPlayerId == *playerID) return;
    // Before the stores are ready the ID is simply kept. Afterwards it waits in mPendingPlayerId,
    // and the real work of a switch is left to switchPlayer rather than done inside this callback.
    if (!mRecordStoresReady)
        mPlayerId = *playerID;
    else
        mPendingPlayerId = *playerID;
}

// Stores the list and marks its tag, so tag 3 sets bit value 8; no widget is touched here. A null
// or empty list is stored too, and knownScore and getConnectedCountryRank both cope with that.
void Game::onHighscoreRetrieved(int32_t tag, const connected::StringRef& table,
                                const connected::HighscoreArray& scores) {
    if (!validTag(tag) || !mRetrievedHighscores) return;
    (*mRetrievedHighscores)[static_cast<std::size_t>(tag)] = scores;
    mHighscoresArrived |= 1 << tag;
}

// Keeps the list and raises a flag; a second list arriving before the first is used replaces it.
void Game::onAchievementsRetrieved(const connected::AchievementArray& achievements) {
    mRetrievedAchievements = achievements;
    mAchievementsArrived = true;
}

void Game::onReset() {
    // Lifts the block a failed reset put on syncOnlineProgress.
    mOnlineResetFailed = false;
    // The local progress was reset when the reset was asked for, or was to stay.
    if (mOnlineResetAsked == RESET_NONE) postAction(createAction(34, 0));
    mOnlineResetAsked = RESET_NONE;
}

void Game::onFailure(int32_t code, const connected::StringRef& message, int32_t messageID) {
    switch (code) {
        case 1:
            postWarningMessage(357);
            break;
        case 2:
        case 3:
            // onProgress lists a post as confirmed when it reaches 100 percent, so a failure under
            // the same message ID has to take it out again. An ID that is not listed changes
            // nothing.
            mConfirmedPosts.erase(std::remove(mConfirmedPosts.begin(), mConfirmedPosts.end(), messageID),
                                  mConfirmedPosts.end());
            postWarningMessage(356);
            break;
        case 5:
            // The achievements are still online: no sync restores them until a reset succeeds.
            mOnlineResetFailed = true;
            mOnlineResetAsked = RESET_NONE;
            postWarningMessage(356);
            break;
        case 4:
            postWarningMessage(378);
            break;
        default:
            break;
    }
}

// Acts on the start and the end of a request and ignores the percentages between. The message ID
// ties the two together: the info message posted at 0 is the one confirmed at 100.
void Game::onProgress(int32_t kind, int32_t percent, const connected::StringRef& message, int32_t messageID) {
    if (percent == 0) {
        // Indexed by kind; kinds 0 and 3 share a text. Another kind shows no message, yet its end
        // is still passed to confirmInfoMessage.
        static const int32_t texts[4] = {359, 360, 377, 359};
        if (kind >= 0 && kind <= 3) postInfoMessage(messageID, texts[kind]);
    } else if (percent == 100) {
        if (kind == 0) mConfirmedPosts.push_back(messageID);
        if (kind == 3) mOnlineResetRunning = false;
        confirmInfoMessage(messageID);
    }
}

// --------------------------------------------------------------------- achievement sync

void Game::syncOnlineProgress(connected::AchievementArray list) {
    // After a failed reset the list still holds the old achievements, and merging it would bring
    // back what the player wanted gone.
    if (!list || mOnlineResetFailed) return;
    // Slot 0 collects levels, 1 locations and 2 characters. They start from the basic unlocks, and
    // syncUnlocks is handed the array to work on.
    core::IntArray masks =
        core::newArray<int32_t>({UNLOCKED_LEVELS, UNLOCKED_LOCATIONS, UNLOCKED_CHARACTERS});
    bool changed = false;
    int64_t online = 0;
    for (const std::shared_ptr<connected::Achievement>& a : *list) {
        if (!a || !a->getDesc()) continue;
        // Remembered even if the identifier has no index here, so postAchievement compares with
        // what is really online.
        if (mOnlineAchievements) (*mOnlineAchievements)[*a->getDesc()] = a;
        const int32_t index = getAchievementIDFromString(*a->getDesc());
        if (index < 0) continue;
        if (a->getCompletion() >= 100.0f) {
            if (!isAchieved(index)) {
                mAchieved |= int64_t{1} << index;
                changed = true;
            }
            // Collects what is complete online, whether or not it was new here; the loop at the
            // end re-posts the achievements missing from it.
            online |= int64_t{1} << index;
        }
        // Maps indexes 26 to 32 to 0 to 6, so ola, index 28, is passed as 2. Incomplete
        // achievements are passed on as well, together with their completion.
        if (index >= 26 && index <= 32) syncUnlocks(masks, index - 26, a->getCompletion());
    }
    // Only bits really added count as a change.
    const int32_t newLevels = (*masks)[0] & ~mLevelMask;
    for (int32_t bit = 0; bit < 32; ++bit)
        if ((newLevels & (1 << bit)) != 0) setRecord(bit, 1, -2);
    if (newLevels != 0) changed = true;
    // Merged after the comparison; done earlier, no level would look new and no record would be
    // marked.
    mLevelMask |= (*masks)[0];
    if (((*masks)[1] & ~mLocationMask) != 0) changed = true;
    mLocationMask |= (*masks)[1];
    if (((*masks)[2] & ~mCharacterMask) != 0) changed = true;
    mCharacterMask |= (*masks)[2];
    // The re-posts go out together behind one write of the cache.
    connected::HighscoreService::RequestHold held(mOnlineService.get());
    // The other direction of the sync: achievements earned here but not complete online are sent
    // again. This is skipped while the service still has cached entries. postAchievement applies
    // its own tests, so cheated ones stay back.
    if (mOnlineService && !mOnlineService->hasCachedEntries())
        for (int32_t i = 0; i < 64; ++i)
            if ((mAchieved & (int64_t{1} << i)) != 0 && (online & (int64_t{1} << i)) == 0)
                postAchievement(i, 100.0f);
    if (changed) postWarningMessage(358);
}

// ------------------------------------------------------------------ scores, ranks, widgets

bool Game::isHighscoreServiceUsable() {
    // Adds the player's option to the service's own state. postHighscore and postAchievement do
    // not check that option themselves; their callers in the posting path do.
    return mOnlineService && getOption(3) != 0 && mOnlineService->isAvailable();
}

// The score to show for a board. With 1200 known online and an honest local sum of 1500 it gives
// 1500.
int64_t Game::getCountryScore(int32_t tag) {
    if (!validTag(tag)) return 0;
    const std::size_t t = static_cast<std::size_t>(tag);
    std::optional<int64_t> online;
    if (isHighscoreServiceUsable()) withCallbacks([&] { online = knownScore(tag); });
    // A result's post waits for its results screen, so from the level's end until its answer the
    // board still holds the best before it: the honest bests, which that post reports, count as
    // soon as they are recorded.
    if (online && *online > 0) return std::max<int64_t>(*online, sumLevelScores(tag, mCheatedLevels));
    // Reached when the service is unusable or has no score above 0. These local sums include
    // records set with a cheat.
    return mLocalScores ? (*mLocalScores)[t] : 0;
}

// Gives -1 for a bad tag, an unusable service or a board without entries, which formatRank shows
// as a question mark.
int32_t Game::getConnectedCountryRank(int32_t tag) {
    if (!validTag(tag) || !isHighscoreServiceUsable()) return -1;
    int32_t rank = -1;
    withCallbacks([&] {
        const connected::HighscoreArray list =
            mRetrievedHighscores ? (*mRetrievedHighscores)[static_cast<std::size_t>(tag)] : nullptr;
        if (list && list->length() > 0 && (*list)[0]) rank = (*list)[0]->getRank();
    });
    return rank;
}

core::String Game::formatRank(int32_t rank) { return rank > 0 ? decimal(rank) : core::String(u"?"); }

// Limits how often a board is fetched. tag picks the time slot and labels the answer, while
// tableTag picks the table name; they differ for the world board, which has its own slot but is
// named through -1.
void Game::requestStatsIfDue(int32_t tag, int32_t tableTag) {
    if (!mStatsRequestTimes || !mOnlineService) return;
    int64_t& last = (*mStatsRequestTimes)[static_cast<std::size_t>(tag)];
    const int64_t now = currentTimeMillis();
    // Zero means never asked, or cleared by postHighscore or switchPlayer, and is due at once.
    if (last != 0 && now - last <= STATS_REQUEST_MILLIS) return;
    // Noted before the answer arrives, so redrawing the statistics meanwhile does not send the
    // request again.
    last = now;
    mOnlineService->retrieveHighscore(tag, selfListener(),
                                      connected::makeString(*getHighscoreTableName(tableTag)), 1, 1, 0);
}

namespace {
// Callers fill in the variable text with prepareVarText before they pass its number here.
Game::WidgetRef statsText(int32_t text) {
    auto w = std::make_shared<gui::Widget>();
    w->initFromType(Game::WIDGET_TYPES, STATS_TEXT_TYPE);
    w->setTextRecursive(text);
    return w;
}
}  // namespace

void Game::updateConnectedCountryStats(int32_t location) {
    // Menu 7 can be reached without a location; there are no statistics to show then.
    if (location < 0 || location >= WORLD_BOARD) return;
    localization::Text::prepareVarText(37, RM::getValue(LOCATIONS, location, 4));
    localization::Text::prepareVarText(38, formatScore(getCountryScore(location)));
    auto container = std::make_shared<gui::Widget>();
    container->initFromType(WIDGET_TYPES, STATS_CONTAINER_TYPE);
    container->setLayout(4);
    container->addChild(statsText(37));
    container->addChild(statsText(38));
    // Kept as a member as well, so the widget exists even while no popup is open to take it.
    mCountryStatsWidget = container;
    if (mLocationPopup)
        if (RegionRef region = mLocationPopup->getRegion(REGION_COUNTRY_STATS)) region->setWidget(container);
    // The container is already in its region; adding to the same object extends what is shown
    // there. The rank is the one known now, and the request below brings a newer one for a later
    // update.
    if (mOnlineService && mOnlineService->isSupported() && isHighscoreServiceUsable()) {
        localization::Text::prepareVarText(39, formatRank(getConnectedCountryRank(location)));
        container->addChild(statsText(39));
        requestStatsIfDue(location, location);
    }
}

void Game::updateConnectedWorldStats() {
    localization::Text::prepareVarText(35, formatScore(getWorldScore()));
    auto container = std::make_shared<gui::Widget>();
    container->initFromType(WIDGET_TYPES, STATS_CONTAINER_TYPE);
    container->setLayout(6);
    WidgetRef score = statsText(35);
    score->setFont(6);
    score->setAnchor(20);
    container->addChild(score);
    mWorldStatsWidget = container;
    if (mMenuLayout)
        if (RegionRef region = mMenuLayout->getRegion(REGION_WORLD_STATS)) region->setWidget(container);
    if (!mOnlineService || !mOnlineService->isSupported()) return;
    if (isHighscoreServiceUsable()) {
        localization::Text::prepareVarText(36, formatRank(getConnectedCountryRank(WORLD_BOARD)));
        WidgetRef rank = statsText(36);
        rank->setFont(6);
        rank->setAnchor(24);
        rank->setAlignment(24);
        container->addChild(rank);
        // The slot is that of the world board, while -1 makes getHighscoreTableName choose the
        // global table.
        requestStatsIfDue(WORLD_BOARD, -1);
    } else if (getOption(2) != 0 && getOption(3) != 0) {
        mOnlineService->login(selfListener());
    }
}

// -------------------------------------------------------------------------- online reset

void Game::resetOnlineOnly() {
    if (!mOnlineService || !mOnlineService->isAvailable()) return;
    // Noted before the request, because onReset reads it to decide whether the local progress
    // still has to be reset. Here the local progress is to stay.
    withCallbacks([this] { mOnlineResetAsked = RESET_ONLINE_ONLY; });
    mOnlineService->reset(selfListener());
    // With the old completions forgotten, postAchievement no longer takes these achievements for
    // already posted.
    if (mOnlineAchievements) mOnlineAchievements->clear();
}

}  // namespace game
