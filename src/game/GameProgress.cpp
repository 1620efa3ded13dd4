// game::Game: progress, unlocks and achievements.
#include <algorithm>
#include <climits>
#include <iterator>

#include "base/Format.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"

namespace game {

using core::RM;
using core::math::FM;

namespace {
// Turns played levels into unlocks, achievements and notices, kept as bit masks beside a table of
// level records. Locations, characters and levels have one bit per index below 32; achievement
// masks cover ids 0 to 63 and separate earned, still to show, still to post and earned with a
// cheat. The rule methods read the records or the play state and set bits through setAchieved() or
// setAchievedSilent(). checkAchievements() later shows the achievements one at a time, then hands
// over to checkUnlocks() for the unlock notices and, after those, the results. An id out of range
// gives 0, which changes nothing when set or tested.
int64_t achievementBit(int32_t id) { return id >= 0 && id < 64 ? int64_t{1} << id : 0; }
// A notice bit as the tables give it: formed as a 32-bit value, widened with its sign.
int64_t noticeBit(int32_t bit) {
    // An entry outside 0 to 31 becomes 0, so OR-ing it into the notices queues nothing and the
    // callers need not test the table value.
    if (bit < 0 || bit > 31) return 0;
    return static_cast<int64_t>(static_cast<int32_t>(1u << bit));
}
}  // namespace

// ------------------------------------------------------------------------------ records

int32_t Game::levelBit(int32_t level) {
    // The shift is unsigned because level 31 fills the sign bit. That result is negative, so test
    // it with != 0 and not with > 0. Out of range gives 0, so an empty slot's -1 can be OR-ed in
    // without opening a level.
    return level >= 0 && level < 32 ? static_cast<int32_t>(1u << level) : 0;
}

// The last row of LEVELS is left out of the count, and an empty table gives 0 instead of -1.
int32_t Game::scoredLevels() { return std::max(0, RM::getHeight(LEVELS) - 1); }

// Returns -1 both for a missing table and for a row or column out of range. Callers that read a
// column as a bit mask must rule this out first, since -1 has every bit set.
int32_t Game::getRecord(int32_t level, int32_t column) {
    if (mLevelRecordsTable < 0 || level < 0 || level >= RECORD_ROWS || column < 0 || column >= RECORD_COLUMNS)
        return -1;
    return RM::getValue(mLevelRecordsTable, level, column);
}

// Writes outside the table are dropped silently, under the same limits as getRecord().
void Game::setRecord(int32_t level, int32_t column, int32_t value) {
    if (mLevelRecordsTable < 0 || level < 0 || level >= RECORD_ROWS || column < 0 || column >= RECORD_COLUMNS)
        return;
    RM::setValue(mLevelRecordsTable, level, column, value);
}

// Columns 0 to 3 of a LOCATIONS row hold the level of each slot. Callers take a negative result as
// a slot without a level.
int32_t Game::getLevelID(int32_t location, int32_t slot) {
    if (location < 0 || location >= RM::getHeight(LOCATIONS) || slot < 0 || slot > 3) return -1;
    return RM::getValue(LOCATIONS, location, slot);
}

// The lowest grade over the location's levels; -1 for a location without levels.
int32_t Game::getLocationMedal(int32_t location) {
    int32_t medal = INT_MAX;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const int32_t level = getLevelID(location, slot);
        // Levels without a grade have negative records, so one of them pulls the whole location
        // below 0: grades 3, 5, -2 and 4 give -2. A result of 0 or more therefore means that each
        // level of the location has a grade.
        if (level >= 0) medal = std::min(medal, getRecord(level, 1));
    }
    return medal == INT_MAX ? -1 : medal;
}

void Game::updateWorldMedalForLocation(int32_t location) {
    // The world map's medal region of each location.
    static constexpr int32_t kMedalRegions[] = {297, 296, 299, 301, 298, 295, 300};
    // The table is indexed by location, so its order must follow the rows of LOCATIONS; a location
    // beyond its end has no region and is skipped.
    if (location < 0 || location >= static_cast<int32_t>(std::size(kMedalRegions))) return;
    updateMedalRegion(mMenuLayout, kMedalRegions[location], getLocationMedal(location));
}

// The same minimum as getLocationMedal(), taken over record column 2, the easy grade.
int32_t Game::getLocationMedalEasy(int32_t location) {
    int32_t medal = INT_MAX;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const int32_t level = getLevelID(location, slot);
        if (level >= 0) medal = std::min(medal, getRecord(level, 2));
    }
    return medal == INT_MAX ? -1 : medal;
}

// ------------------------------------------------------------------------------ unlocks

bool Game::isLocationUnlocked(int32_t location) {
    // The cheat is tested before the range, so while it is active even an index outside the mask
    // counts as unlocked.
    if (isCheatActive(5)) return true;
    return location >= 0 && location < 32 && (mLocationMask & (1 << location)) != 0;
}

bool Game::isCharacterUnlocked(int32_t dancer) {
    if (isCheatActive(5)) return true;
    return dancer >= 0 && dancer < 32 && (mCharacterMask & (1 << dancer)) != 0;
}

bool Game::isLevelUnlocked(int32_t level) {
    // Tested before the cheat, so that a slot without a level (-1) stays closed even while the
    // cheat is active.
    if (level < 0) return false;
    if (isCheatActive(5)) return true;
    return (mLevelMask & levelBit(level)) != 0;
}

bool Game::isLocationLevelUnlocked(int32_t location, int32_t slot) {
    return isLevelUnlocked(getLevelID(location, slot));
}

bool Game::isReplayAvailable(int32_t level) {
    if (level < 0) return false;
    if (isCheatActive(5)) return true;
    // Column 6 is a mask with one bit per dancer. The table and row are tested here because the -1
    // of getRecord() would otherwise pass as a mask that is not 0.
    return mLevelRecordsTable >= 0 && level < RECORD_ROWS && getRecord(level, 6) != 0;
}

bool Game::isReplayAvailable(int32_t location, int32_t slot) {
    return isReplayAvailable(getLevelID(location, slot));
}

bool Game::isReplayAvailableForCharacter(int32_t location, int32_t slot, int32_t dancer) {
    const int32_t level = getLevelID(location, slot);
    if (level < 0) return false;
    if (isCheatActive(5)) return true;
    // Besides asking for a grade, this stops a missing table or row: the -1 from getRecord() ends
    // here and is not read as a full dancer mask below.
    if (getRecord(level, 1) < 0) return false;
    return dancer >= 0 && dancer < 32 && (getRecord(level, 6) & (1 << dancer)) != 0;
}

void Game::unlockCharacter(int32_t dancer) {
    mNewItemFlag = 1;
    if (dancer >= 0 && dancer < 32) mCharacterMask |= 1 << dancer;
    // The mask and the table have separate limits: a dancer can have a bit without having a
    // DANCERS row to read the notice from.
    if (dancer >= 0 && dancer < RM::getHeight(DANCERS))
        mUnlockNotices |= noticeBit(RM::getValue(DANCERS, dancer, 16));
}

void Game::unlockLocation(int32_t location) {
    if (location < 0 || location >= 32) return;
    mLocationMask |= 1 << location;
    // Opens the first level without a notice of its own, as the location's notice is queued just
    // below. Without this step the location would be open with no level to play in it.
    unlockLevelInLocation(location, 0, false);
    if (location < RM::getHeight(LOCATIONS))
        mUnlockNotices |= noticeBit(RM::getValue(LOCATIONS, location, 7));
}

// The mask update accepts any location and slot, but a notice for slot 3 reads the LOCATIONS row
// directly, so a caller that passes notify must have checked the location. updateUnlockables()
// does so on entry.
void Game::unlockLevelInLocation(int32_t location, int32_t slot, bool notify) {
    mLevelMask |= levelBit(getLevelID(location, slot));
    if (!notify) return;
    if (slot == 3)
        mUnlockNotices |= noticeBit(RM::getValue(LOCATIONS, location, 8));
    else
        mUnlockNotices |= noticeBit(NOTICE_NEW_LEVEL);
}

void Game::updateUnlockables() {
    if (mLocation < 0 || mLocation >= RM::getHeight(LOCATIONS)) return;
    // A never-played level (-2) does not count as played here.
    const int32_t dancer = RM::getValue(LOCATIONS, mLocation, 5);
    // The dancer needs a grade on every level of the location, not just on the one played. Because
    // the isUnlocked tests answer true under cheat 5, none of the unlocks in this method is stored
    // while that cheat is active.
    if (getLocationMedal(mLocation) >= 0 && dancer >= 0 && !isCharacterUnlocked(dancer))
        unlockCharacter(dancer);
    if (getRecord(mLevel, 1) < 0) return;
    // Slots 0 to 2 open the next slot of the same location, so a grade in slot 1 opens slot 2.
    // Slot 3 has no successor here and opens the next location instead.
    if (mLevelSlot >= 0 && mLevelSlot <= 2) {
        const int32_t next = getLevelID(mLocation, mLevelSlot + 1);
        if (next >= 0 && !isLevelUnlocked(next)) unlockLevelInLocation(mLocation, mLevelSlot + 1, true);
        return;
    }
    if (mLevelSlot == 3) {
        const int32_t next = RM::getValue(LOCATIONS, mLocation, 6);
        if (next != -1 && !isLocationUnlocked(next)) unlockLocation(next);
    }
}

void Game::resetProgress() {
    // Assigns the masks, which drops all unlocks beyond the defaults; ensureDefaultProgress() ORs
    // the same constants in instead. The records table is not touched here.
    mLocationMask = UNLOCKED_LOCATIONS;
    mCharacterMask = UNLOCKED_CHARACTERS;
    mLevelMask = UNLOCKED_LEVELS;
    mCharacter = 2;
    mDifficulty = 0;
    mNewItemFlag = 1;
    mAchieved = 0;
    mTapsHitTotal = 0;
    mHeldTimeTotal = 0;
    mCheatedLevels = 0;
    mCheatedAchievements = 0;
}

// OR-ing keeps what has been unlocked, so this can be called repeatedly and on progress that
// already holds more than the defaults.
void Game::ensureDefaultProgress() {
    mLocationMask |= UNLOCKED_LOCATIONS;
    mCharacterMask |= UNLOCKED_CHARACTERS;
    mLevelMask |= UNLOCKED_LEVELS;
}

// Works on the caller's array and not on the members: entry 0 takes level bits, entry 1 location
// bits and entry 2 character bits. It only adds bits. With 50 percent, slots 1 and 2 of the
// location open; at 100 percent slot 3, the next location with its first level, and the location's
// dancer follow.
void Game::syncUnlocks(const core::IntArray& masks, int32_t location, float percent) {
    if (!masks || masks->length() < 3) return;
    auto& m = *masks;
    for (int32_t slot = 1; slot <= 3; ++slot)
        if (percent >= 25.0f * static_cast<float>(slot)) m[0] |= levelBit(getLevelID(location, slot));
    if (percent < 100.0f || location < 0 || location >= RM::getHeight(LOCATIONS)) return;
    const int32_t next = RM::getValue(LOCATIONS, location, 6);
    if (next >= 0 && next < 32) {
        m[1] |= 1 << next;
        m[0] |= levelBit(getLevelID(next, 0));
    }
    const int32_t dancer = RM::getValue(LOCATIONS, location, 5);
    if (dancer >= 0 && dancer < 32) m[2] |= 1 << dancer;
}

// -------------------------------------------------------------------------- achievements

void Game::setAchieved(int32_t id) {
    const int64_t bit = achievementBit(id);
    mAchieved |= bit;
    mAchievementsToShow |= bit;
    mAchievementsToPost |= bit;
    // Must come after the bit has been added to mAchievementsToPost, because marking takes it out
    // again. An achievement earned with a cheat is thus earned and shown, but not posted.
    if (earningWithCheat()) markCheatedAchievements(bit);
}

// For an achievement implied by another one: it is earned and posted but gets no notice.
void Game::setAchievedSilent(int32_t id) {
    const int64_t bit = achievementBit(id);
    mAchieved |= bit;
    mAchievementsToPost |= bit;
    if (earningWithCheat()) markCheatedAchievements(bit);
}

void Game::markCheatedAchievements(int64_t bits) {
    // The bits stay in mAchieved; this mask only records how they were earned, so that
    // reEarnCheatedAchievements() can try them again.
    mCheatedAchievements |= bits;
    mAchievementsToPost &= ~bits;
}

void Game::reEarnCheatedAchievements() {
    const int64_t cheated = mCheatedAchievements;
    if (cheated == 0) return;
    const int64_t shown = mAchievementsToShow;
    // The rules again with the cheat's achievements taken out: those this honest result earns
    // are the player's from now on. The records count only while no cheat's record is among them.
    mAchieved &= ~cheated;
    // Cleared before the rules run, since setAchieved() adds to it again if earningWithCheat()
    // still holds.
    mCheatedAchievements = 0;
    checkIngameAchievements(true);
    if (mCheatedLevels == 0) checkRecordAchievements();
    // With 9 and 10 cheated and only 9 earned by the rerun, honest holds 9. Both end up in
    // mAchieved, 10 goes back to the cheated mask, and 9 stays queued for posting.
    const int64_t honest = mAchieved & cheated;
    mAchieved |= cheated;
    mAchievementsToShow = shown;  // shown when the cheat earned them
    markCheatedAchievements(cheated & ~honest);
}

bool Game::isAchieved(int32_t id) { return (mAchieved & achievementBit(id)) != 0; }

void Game::checkCountryAchievement(int32_t medal, int32_t easyMedal, int32_t id, int32_t minimum,
                                   int32_t easyId, int32_t easyMinimum) {
    // Once the normal achievement is held the easy one is no longer looked at, because earning the
    // normal one grants it silently. An easyId of -1 means there is no easy counterpart.
    if (isAchieved(id)) return;
    if (medal >= minimum) {
        setAchieved(id);
        if (easyId >= 0 && !isAchieved(easyId)) setAchievedSilent(easyId);
    } else if (easyId >= 0 && !isAchieved(easyId) && easyMedal >= easyMinimum) {
        setAchieved(easyId);
    }
}

namespace {
// A normal and easy pair: the normal one also earns the easy one silently.
template <class G>
void pairRule(G& game, int32_t normal, bool normalHolds, int32_t easy, bool easyHolds) {
    // Unlike checkCountryAchievement(), a normal achievement already held does not end the test:
    // the easy one can still be earned by its own condition.
    if (!game.isAchieved(normal) && normalHolds) {
        game.setAchieved(normal);
        if (!game.isAchieved(easy)) game.setAchievedSilent(easy);
    } else if (!game.isAchieved(easy) && easyHolds) {
        game.setAchieved(easy);
    }
}
// Testing isAchieved() first keeps a condition that holds on many calls from queueing the notice
// and the post again.
template <class G>
void rule(G& game, int32_t id, bool holds) {
    if (!game.isAchieved(id) && holds) game.setAchieved(id);
}
}  // namespace

void Game::checkIngameAchievements(bool levelEnded) {
    if (!mPlayState) return;
    PlayState& p = *mPlayState;
    rule(*this, 9, levelEnded && p.getMultiplier() > 8);
    rule(*this, 10, p.getPerfectStreak() > 4);
    rule(*this, 11, p.getPerfectStreak() > 9);
    rule(*this, 12, p.getHitStreak() > 99);
    rule(*this, 13, p.getHitStreak() > 249);
    // Without the count test, a level with no taps would pass as 0 hits of 0.
    const bool allHit = p.getTapCount() > 0 && p.getHits() == p.getTapCount();
    if (getDifficulty() == 1) {
        if (!isAchieved(14) && allHit) {
            setAchieved(14);
            if (!isAchieved(15)) setAchievedSilent(15);
        }
    } else {
        rule(*this, 15, allHit);
    }
}

void Game::checkStatisticsAchievements() {
    const int64_t before = mAchieved;
    checkRecordAchievements();
    // Counted over records of which a cheat set some: the cheat's as well.
    if (mCheatedLevels != 0) markCheatedAchievements(mAchieved & ~before);
}

void Game::checkRecordAchievements() {
    const int32_t scored = std::min(scoredLevels(), RECORD_ROWS);
    int32_t medalled = 0, normalMedalled = 0, easyUpper = 0, normalUpper = 0, easyGold = 0, normalGold = 0;
    int32_t lowestHit = INT_MAX, lowestNormalHit = INT_MAX;
    int32_t low11 = INT_MAX, high11 = INT_MIN, low12 = INT_MAX, high12 = INT_MIN;
    int32_t mostPlays = 0, plays = 0;
    bool someAllDancers = false;
    // An AND over rows must start with all bits set, but with no rows to narrow it that would read
    // as every dancer, hence 0.
    int32_t andDancers = scored > 0 ? ALL_DANCERS : 0;
    for (int32_t r = 0; r < scored; ++r) {
        const int32_t c1 = getRecord(r, 1), c2 = getRecord(r, 2), c6 = getRecord(r, 6);
        if (c1 >= 0) {
            ++medalled;
            lowestHit = std::min(lowestHit, getRecord(r, 4));
        }
        // Grades 0 to 2 are easy and 3 to 5 normal, so a normal grade also counts in medalled
        // above.
        if (c1 > 2) {
            ++normalMedalled;
            lowestNormalHit = std::min(lowestNormalHit, getRecord(r, 5));
        }
        if (c2 > 0) ++easyUpper;
        if (c1 > 3) ++normalUpper;
        if (c2 == 2) ++easyGold;
        if (c1 == 5) ++normalGold;
        // Rows without a value in column 11 are skipped, or their negative entry would become the
        // lowest and satisfy a "less than 9" rule.
        if (getRecord(r, 11) >= 0) {
            low11 = std::min(low11, getRecord(r, 11));
            high11 = std::max(high11, getRecord(r, 11));
            low12 = std::min(low12, getRecord(r, 12));
            high12 = std::max(high12, getRecord(r, 12));
        }
        mostPlays = std::max(mostPlays, getRecord(r, 7));
        plays += getRecord(r, 7);
        someAllDancers = someAllDancers || c6 == FM::makeOnes(7);
        andDancers &= c6;
    }
    const int32_t locations = std::min(RM::getHeight(LOCATIONS), LOCATION_COUNT);
    bool everyLocationAllDancers = locations > 0, everyLocationPlayed = locations > 0;
    int32_t dancersEverywhere = ALL_DANCERS;
    for (int32_t l = 0; l < locations; ++l) {
        int32_t orDancers = 0, played = 0;
        bool allDancers = false;
        for (int32_t slot = 0; slot < 4; ++slot) {
            const int32_t level = getLevelID(l, slot);
            if (level < 0) continue;
            orDancers |= getRecord(level, 6);
            allDancers = allDancers || getRecord(level, 6) == ALL_DANCERS;
            // A level open but never played (-2) counts as not played.
            if (getRecord(level, 1) >= 0) ++played;
        }
        everyLocationAllDancers = everyLocationAllDancers && allDancers;
        everyLocationPlayed = everyLocationPlayed && played > 0;
        // First OR over the slots of a location, then AND over the locations: a dancer's bit
        // survives if that dancer appears in at least one level of every location.
        dancersEverywhere &= orDancers;
    }
    if (locations == 0) dancersEverywhere = 0;

    pairRule(*this, 55, low12 < 9, 56, low11 < 9);
    // The lowest value below 9 needs one such level, the highest below 9 needs all recorded ones.
    // INT_MIN, the start value when nothing was recorded, is below 9 and has to be excluded;
    // INT_MAX in the rule above fails by itself.
    pairRule(*this, 57, high12 != INT_MIN && high12 < 9, 58, high11 != INT_MIN && high11 < 9);
    rule(*this, 22, everyLocationAllDancers);
    rule(*this, 21, someAllDancers);
    rule(*this, 54, everyLocationPlayed);
    rule(*this, 20, (dancersEverywhere & ALL_DANCERS) != 0);
    pairRule(*this, 2, normalMedalled > 27, 3, medalled > 27);
    rule(*this, 4, mTapsHitTotal > 8847);
    rule(*this, 6, mTapsHitTotal > 42194);
    rule(*this, 5, mHeldTimeTotal > 299999);
    rule(*this, 7, mostPlays > 19);
    rule(*this, 8, plays > 99);
    rule(*this, 49, medalled > 27);
    // The easy half compares with the number of scored levels, so an empty table has to be ruled
    // out: 0 >= 0 would hold.
    pairRule(*this, 16, normalGold > 27, 17, easyGold >= scored && scored > 0);
    pairRule(*this, 18, normalMedalled > 13, 19, medalled > 13);
    pairRule(*this, 52, normalUpper > 27, 53, easyUpper > 27);
    pairRule(*this, 24, normalMedalled > 27 && lowestNormalHit > 9999, 25, medalled > 27 && lowestHit > 9999);
    rule(*this, 51, normalGold > 13);
    rule(*this, 23, medalled > 27 && andDancers == ALL_DANCERS);
    bool slot3Normal = false, slot3Played = false;
    for (int32_t l = 0; l < RM::getHeight(LOCATIONS); ++l) {
        const int32_t level = getLevelID(l, 3);
        if (level < 0) continue;
        slot3Normal = slot3Normal || getRecord(level, 1) > 2;
        slot3Played = slot3Played || getRecord(level, 1) != -1;
    }
    pairRule(*this, 0, slot3Normal, 1, slot3Played);
    for (int32_t l = 0; l < locations; ++l) {
        const int32_t medal = getLocationMedal(l), easyMedal = getLocationMedalEasy(l);
        // Location 2 uses ids 28, 37 and 38. The ranges fit seven locations: an eighth would take
        // 33, which belongs to location 0, and 47, which checkReplayAchievements() uses.
        checkCountryAchievement(medal, easyMedal, 26 + l, 0, -1, -1);
        checkCountryAchievement(medal, easyMedal, 33 + 2 * l, 5, 34 + 2 * l, 2);
    }
}

void Game::checkReplayAchievements() {
    const int32_t scored = std::min(scoredLevels(), RECORD_ROWS);
    bool some = false;
    int32_t all = scored > 0 ? ALL_DANCERS : 0;
    for (int32_t r = 0; r < scored; ++r) {
        some = some || getRecord(r, 10) == ALL_DANCERS;
        all &= getRecord(r, 10);
    }
    rule(*this, 47, some);
    rule(*this, 50, all == ALL_DANCERS);
    // The test covers every notice still waiting, not just the two rules above. Progress is saved
    // before the post.
    if (mAchievementsToShow != 0) {
        saveProgress();
        postAchievements();
    }
}

// ------------------------------------------------------------------------------ notices

void Game::checkAchievements() {
    if (mTutorial) return;
    // Each call makes one step: it closes an open notice, or opens the next one. Two waiting
    // achievements take four calls (open, close, open, close), and the fifth goes on to
    // checkUnlocks().
    if (getCurrentMenu() == 14) {
        popMenu();
        return;
    }
    mSelectedAchievement = -1;
    if (mAchievementsToShow != 0) {
        mSelectedAchievement = FM::getFirstOne(mAchievementsToShow);
        // The bit is cleared before the menu opens, so the same achievement is not picked again by
        // a later call.
        mAchievementsToShow &= ~achievementBit(mSelectedAchievement);
        pushMenu(14);
    } else {
        checkUnlocks();
    }
}

void Game::checkUnlocks() {
    if (mTutorial || mPreviewMode) return;
    if (getCurrentMenu() == 16) {
        popMenu();
        return;
    }
    mSelectedUnlock = -1;
    if (mUnlockNotices != 0) {
        mSelectedUnlock = FM::getFirstOne(mUnlockNotices);
        mUnlockNotices &= ~achievementBit(mSelectedUnlock);
        pushMenu(16);
    } else {
        if (mTaplineStopped) {
            // Stores the current origin on the popup stack before the results are pushed. The
            // stack pointer moves only if there is room and an origin; the results open either
            // way.
            if (mPopupOrigins && mPopupPtr >= 0 && mPopupPtr < 8 && mPopupOrigin) {
                *(*mPopupOrigins)[static_cast<std::size_t>(mPopupPtr)] = *mPopupOrigin;
                ++mPopupPtr;
            }
            pushMenu(13);
            setMenuCaller(13, MENU_LOCATION);
        }
        // The notices are done and the results open: a stop from here on leaves the level behind.
        if (mLevelFinished) {
            // Reached only when no unlock notice is left. Clearing the flag makes the deletion of
            // the paused level happen once per finished level.
            mLevelFinished = false;
            if (mRecordStoresReady) RM::deleteRecordStore(STORE_PAUSED);
        }
    }
}

}  // namespace game
