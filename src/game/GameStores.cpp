// game::Game: the record stores: options defaults, the progress record, the online post cache
// and the saved level.
#include <algorithm>

#include "base/Format.h"
#include "connected/HighscoreService.h"
#include "core/resources/RM.h"
#include "core/util/Heap.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/PlayState.h"
#include "game/RecordTags.h"
#include "mathf/Vector3D.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/OutputStream.h"

namespace game {

using core::RM;

namespace {

// The tag code keeps its own location count. If it differs from the game's, the build stops here,
// before any record could be written with one count and read with the other.
static_assert(RecordTags::LOCATIONS == Game::LOCATION_COUNT);

// Builds one record in memory: typed values go through out, ready-made bytes through write, and
// take hands over the result.
struct ByteWriter {
    // Members are initialised in declaration order and out is built on this buffer, so it must
    // stay declared before out.
    std::shared_ptr<platform::ByteArrayOutputStream> bytes =
        std::make_shared<platform::ByteArrayOutputStream>(1024);
    platform::DataOutputStream out{bytes};
    core::ByteArray take() {
        // Anything out still holds back must reach the buffer before it is copied, or the end of
        // the record would be missing.
        out.flush();
        return bytes->toByteArray();
    }
    // Raw bytes go through out, not straight into the buffer, so they land behind everything
    // written before them.
    void write(const std::vector<uint8_t>& b) { out.write(b.data(), b.size()); }
};

// The bytes of `bytes` that `in` has not read yet.
const uint8_t* unread(const core::ByteArray& bytes, const platform::DataInputStream& in, std::size_t& size) {
    // The unread part is the end of the array, so its start is the length less what is available:
    // 100 bytes with 12 unread start at offset 88. The pointer borrows from bytes, which must
    // outlive it.
    size = static_cast<std::size_t>(in.available());
    return reinterpret_cast<const uint8_t*>(bytes->data()) + (bytes->length() - size);
}

const char* storeName(int32_t store) {
    // The same names in the same order as the list in initRMS; the two must change together, or a
    // failed save is logged under the wrong store.
    static const char* names[] = {"options", "progress", "onlinecache", "paused"};
    return store >= 0 && store < 4 ? names[store] : "?";
}

}  // namespace

// ------------------------------------------------------------------------- stores, options

void Game::initRMS() {
    RM::initRMS(core::newArray<core::String>({u"options", u"progress", u"onlinecache", u"paused"}));
    // The reset comes before the ready flag. Until that is set, saveProgress returns at once and
    // loadProgress skips the stored record, so a first reset cannot overwrite what is on disk.
    resetProgress();
    mRecordStoresReady = true;
}

// The options and the progress go back to their defaults only with reset; the difficulty is
// applied again either way.
void Game::setInitialOptions(bool reset) {
    menu::Menu::setInitialOptions(reset);
    if (reset) {
        setOption(5, 1);
        setOption(8, 2);
        setOption(1, 2);
        setOption(3, 1);
        resetProgress();
    }
    // Comes last, so that it applies whatever difficulty the reset has left in place.
    setDifficulty(mDifficulty);
}

// Saves one store and tells whether it worked. A failure that repeats is still returned as false
// each time, but is logged only when RM calls it new.
bool Game::saveStoreChecked(int32_t store) {
    const RM::SaveResult saved = RM::saveStore(store);
    // The error is already in saved, so the result is dropped here; the call takes it out of RM,
    // so that a later check does not mistake it for its own.
    RM::getRMSError();
    if (saved.error == RM::RMS_ERROR_NONE) return true;
    // Reported with the store's own line, once until the failure changes.
    if (saved.newlyReported)
        debug::Debug::log(core::msg("store ", storeName(store), " not saved: error ", saved.error,
                                    saved.error == RM::RMS_ERROR_FULL ? " (storage full)" : ""));
    return false;
}

// ------------------------------------------------------------------------- progress record

core::ByteArray Game::writeProgress() {
    // The order of the writes is the format: nothing in the record names its fields. readProgress
    // must take them in the same order and widths, and a change to either side needs the other
    // changed too.
    ByteWriter w;
    w.out.writeUTF(RMS_VERSION.value_or(core::String()));
    w.out.writeInt(mLocationMask);
    w.out.writeInt(mCharacterMask);
    w.out.writeInt(mLevelMask);
    w.out.writeInt(mCharacter);
    w.out.writeInt(mDifficulty);
    w.out.writeInt(mNewItemFlag);
    w.out.writeLong(mAchieved);
    w.out.writeLong(mTapsHitTotal);
    w.out.writeLong(mHeldTimeTotal);
    // The row count goes ahead of the rows, so the reader can accept a record with fewer rows than
    // it has levels.
    const int32_t rows = RM::getHeight(mLevelRecordsTable);
    w.out.writeInt(rows);
    // Column 0 is written with the rest. It holds the row number, which readProgress uses to place
    // the row.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < RECORD_COLUMNS; ++c) w.out.writeInt(RM::getValue(mLevelRecordsTable, r, c));
    // The newer values go behind the rows as tags, where readProgress looks for them in whatever
    // the fixed part leaves unread.
    RecordTags::Progress tags;
    tags.cheatedLevels = mCheatedLevels;
    tags.cheatedAchievements = mCheatedAchievements;
    tags.levelEnds = mLevelEnds;
    tags.pendingPosts = mPendingPostLocations;
    w.write(RecordTags::write(tags));
    return w.take();
}

// Reads into record alone and throws on the first bad value, so the caller can drop everything.
// record.table must come in filled with defaults, since only the rows found in the bytes are
// written over.
void Game::readProgress(const core::ByteArray& bytes, ProgressRecord& record) {
    auto in = RM::getDataInput(bytes);
    const core::String version = in->readUTF();
    // The message must begin with the word version: loadProgress tells this refusal from the
    // others by that prefix.
    if (!RMS_VERSION || version != *RMS_VERSION)
        throw core::IOException(core::msg("version \"", core::toUtf8(version), "\""));
    record.locationMask = in->readInt();
    record.characterMask = in->readInt();
    record.levelMask = in->readInt();
    record.character = in->readInt();
    record.difficulty = in->readInt();
    record.newItem = in->readInt();
    record.achieved = in->readLong();
    record.tapsHit = in->readLong();
    record.heldTime = in->readLong();
    const int32_t rows = in->readInt();
    // The count is checked before the loop trusts it. Fewer rows than RECORD_ROWS are fine, and
    // the levels left out keep their defaults.
    if (rows < 0 || rows > RECORD_ROWS) throw core::IOException(core::msg("row count ", rows));
    for (int32_t i = 0; i < rows; ++i) {
        // Rows are placed by their own number, so their order does not matter and a repeated row
        // replaces the earlier one. The number is checked because it becomes an index into the
        // table.
        const int32_t r = in->readInt();
        if (r < 0 || r >= RECORD_ROWS) throw core::IOException(core::msg("row number ", r));
        // Starts at column 1, as column 0 was just read as r and the table already holds it.
        for (int32_t c = 1; c < RECORD_COLUMNS; ++c) (*record.table)[r * RECORD_COLUMNS + c] = in->readInt();
    }
    // One unknown difficulty refuses the whole record, not just this field.
    if (record.difficulty != 0 && record.difficulty != 1)
        throw core::IOException(core::msg("difficulty ", record.difficulty));
    // Other bytes behind the records are left alone, as the reader always did.
    RecordTags::Progress tags;
    std::size_t size = 0;
    // Must come after the last fixed field is read, since the position of the stream decides where
    // the tags begin.
    const uint8_t* tail = unread(bytes, *in, size);
    try {
        RecordTags::read(tail, size, tags);
    } catch (const std::runtime_error& e) {
        // Rethrown as the same kind of exception that the other refusals in this method use.
        throw core::IOException(e.what());
    }
    record.cheatedLevels = tags.cheatedLevels;
    record.cheatedAchievements = tags.cheatedAchievements;
    record.levelEnds = tags.levelEnds;
    record.pendingPosts = tags.pendingPosts;
}

// Stores the refused bytes unchanged under another name, because the next saveProgress replaces
// the progress store with the current state.
void Game::keepProgressBackup(const core::ByteArray& bytes, const std::string& why) {
    RM::writeRMSBytes(core::String(PROGRESS_BACKUP), bytes);
    const int32_t error = RM::getRMSError();
    debug::Debug::log(core::msg(
        "progress record not loaded (", why, "); ",
        error == 0 ? "kept as store progress_backup" : core::msg("could not keep it, error ", error)));
}

void Game::saveProgress() {
    // Without a registered records table there are no rows to write, and before initRMS is done
    // there is no store to write to. Either way nothing happens.
    if (mLevelRecordsTable <= 0 || !mRecordStoresReady) return;
    RM::setRMS(STORE_PROGRESS, writeProgress());
    saveStoreChecked(STORE_PROGRESS);
    // The cache is saved even if the progress could not be; it has its own checks and its own
    // store.
    saveOnlineCache();
}

// Builds a table of defaults, lays the stored record over it if that can be read, then registers
// the result and refreshes what depends on it. With no record, or a refused one, the defaults are
// what gets registered.
void Game::loadProgress(bool withCache) {
    auto table = core::newArray<int32_t>(static_cast<std::size_t>(RECORD_ROWS * RECORD_COLUMNS));
    for (int32_t r = 0; r < RECORD_ROWS; ++r) {
        int32_t* row = table->data() + r * RECORD_COLUMNS;
        row[0] = r;
        row[1] = (UNLOCKED_LEVELS & levelBit(r)) != 0 ? -2 : -1;
        // Column 13 is the highest index set here, so RECORD_COLUMNS must stay at 14 or more, or
        // these writes would run into the next row and, for the last row, past the array.
        row[2] = row[13] = -1;
        row[11] = row[12] = 200;
    }
    if (mRecordStoresReady) {
        RM::getRMSError();
        const core::ByteArray bytes = RM::getRMS(STORE_PROGRESS, false);
        // A missing or empty store counts as no progress yet: the defaults stand, and no backup is
        // made.
        if (bytes && bytes->length() > 0) {
            ProgressRecord record;
            // readProgress works on a copy. If it throws after half the rows, table still holds
            // clean defaults for the code below.
            record.table = core::newArray<int32_t>(table->vec());
            try {
                readProgress(bytes, record);
                // Nothing of the game is assigned until the whole record has been read, so a
                // refusal cannot leave it with half of the old progress.
                mLocationMask = record.locationMask;
                mCharacterMask = record.characterMask;
                mLevelMask = record.levelMask;
                mCharacter = record.character;
                mDifficulty = record.difficulty;
                mNewItemFlag = record.newItem;
                mAchieved = record.achieved;
                mTapsHitTotal = record.tapsHit;
                mHeldTimeTotal = record.heldTime;
                mCheatedLevels = record.cheatedLevels;
                mCheatedAchievements = record.cheatedAchievements;
                // Never back: a saved level must not look newer than a result it preceded.
                mLevelEnds = std::max(mLevelEnds, record.levelEnds);
                mPendingPostLocations = record.pendingPosts;
                table = record.table;
            } catch (const std::exception& e) {
                const std::string why = e.what();
                // Searching backwards from position 0 can match only there, so this tests whether
                // the text starts with version.
                if (why.rfind("version", 0) == 0)
                    debug::Debug::log("Illegal save game - no conversion implemented!");
                keepProgressBackup(bytes, why);
            }
        }
    }
    // The first load registers the table; later ones put the new data under the same id, so that
    // code holding the id sees the new rows.
    if (mLevelRecordsTable < 0)
        mLevelRecordsTable = RM::addResource(table, 4, RECORD_COLUMNS, RECORD_ROWS);
    else
        RM::setResource(table, mLevelRecordsTable, 4, RECORD_COLUMNS, RECORD_ROWS);
    // Reached with a loaded record and with plain defaults alike, and before the calls below that
    // pass the progress on.
    ensureDefaultProgress();
    // Whatever was earned goes to the online side again: the post queue is not stored.
    mAchievementsToPost |= mAchieved & ~mCheatedAchievements;
    updateUIStateFromProgress();
    // The fields were assigned directly above, so they are passed through their setters once to
    // let those do the rest of their work.
    setCharacter(mCharacter);
    setDifficulty(getDifficulty());
    if (withCache) loadOnlineCache();
}

// --------------------------------------------------------------------------- online cache

void Game::loadOnlineCache() {
    // Goes through once. After a successful read the service's own queue is the current one, and
    // reading the store again would bring back an older state.
    if (!mOnlineService || !mRecordStoresReady || mOnlineCacheRestored) return;
    // Takes out any error left by an earlier call, so that the check after the read sees the
    // read's own.
    RM::getRMSError();
    core::ByteArray bytes = RM::getRMS(STORE_ONLINE_CACHE, false);
    int32_t error = RM::getRMSError();
    // A damaged file, or anything but a file at the store's name, would stop every save of the
    // cache: it is set aside, as the other stores' saves do, and the store read again.
    const bool setAside = error == RM::RMS_ERROR_OTHER && RM::setAsideIfDamaged(STORE_ONLINE_CACHE);
    if (setAside) {
        bytes = RM::getRMS(STORE_ONLINE_CACHE, false);
        error = RM::getRMSError();
    }
    if (error != RM::RMS_ERROR_NONE && error != RM::RMS_ERROR_NOT_FOUND) {
        // Unreadable now: leave the store alone so a later start can read it.
        debug::Debug::log(core::msg("store onlinecache not read: error ", error));
        return;
    }
    // Set before the bytes are decoded, since saveOnlineCache refuses to write until then. The
    // return above leaves it unset, which keeps an unreadable store from being overwritten and
    // lets a later call try again.
    mOnlineCacheRestored = true;
    // What took the old one's place is a store too, removed once the cache is empty.
    if (setAside) mOnlineCacheStored = true;
    if (!bytes || bytes->length() == 0) return;
    // Remembers that a store exists, so that saveOnlineCache removes it once the cache is empty.
    mOnlineCacheStored = true;
    try {
        auto in = RM::getDataInput(bytes);
        mOnlineService->deserializeCache(*in);
        in->close();
    } catch (const std::exception& e) {
        // Saving is allowed from here on and may replace the store, so the bytes that failed to
        // decode are copied to another name first.
        RM::writeRMSBytes(u"onlinecache_damaged", bytes);
        debug::Debug::log(
            core::msg("store onlinecache not read (", e.what(), "); kept as onlinecache_damaged"));
    }
}

void Game::saveOnlineCache() {
    // Before the stored cache has been taken in, a save would replace it with a queue that lacks
    // its entries.
    if (!mOnlineService || !mRecordStoresReady || !mOnlineCacheRestored) return;
    ByteWriter w;
    mOnlineService->serializeCache(w.out);
    core::ByteArray bytes = w.take();
    // A cache that serialises to 4 bytes or fewer counts as empty: 4 bytes lead to the removal
    // below, 5 are saved.
    if (bytes->length() > 4) {
        RM::setRMS(STORE_ONLINE_CACHE, std::move(bytes));
        // Set only after a successful save; a failed one leaves the flag as it was, because an
        // older store may still be there.
        if (saveStoreChecked(STORE_ONLINE_CACHE)) mOnlineCacheStored = true;
    } else if (mOnlineCacheStored) {
        // The flag keeps an empty cache from asking for a removal at every periodic save.
        RM::deleteRecordStore(STORE_ONLINE_CACHE);
        mOnlineCacheStored = false;
    }
}

void Game::tickOnlineCache() {
    if (!mOnlineService || !mOnlineCacheRestored) return;
    // With a limit of 100, calls 1 to 99 return here and the 100th saves and starts the count
    // again. Ticks before the cache is restored are not counted.
    if (++mOnlineCacheTicks < ONLINE_CACHE_SAVE_TICKS) return;
    mOnlineCacheTicks = 0;
    saveOnlineCache();
}

// ----------------------------------------------------------------------------- saved level

struct Game::SavedLevel {
    // A saved level is read and checked in here before it is applied, so a refused store leaves
    // the game's own fields alone. The level stays 0 when readGameSection is told not to read it.
    int32_t level = 0, location = 0, slot = 0;
    // Null when no tapline was active at the time of the save.
    PlayStateRef playState;
    bool taplineStopped = false, levelLeft = false;
    Timeline timeline;
    int32_t nextEvent = 0;
    int64_t lastTickTime = 0, tickDelta = 0;
    int32_t levelTime = 0, levelEndTime = 0, cutDuration = 0, cutStart = 0, timeScale = 0;
    int64_t timeScaleStart = 0, timeScaleUntil = 0;
    int32_t skipUntil = 0;
    std::shared_ptr<core::util::Heap> scheduled;
    bool previewMode = false, previewPaused = false;
    int32_t trackStartTime = 0, previewTrack = 0, trackResumeOffset = 0, introStart = 0, introSound = 0,
            introOffset = 0, previewCharacter = 0;
    bool tutorial = false, medalWon = false;
    int32_t recordsTable = 0;
    int64_t achieved = 0, tapsHit = 0, heldTime = 0;
    int32_t popupPtr = 0;
    core::PointArray popupOrigins;
    std::shared_ptr<mathf::Vector3D> cameraPos, cameraTarget;
    int32_t displayedRespect = 0, lowRespectWarn = 0, nextShout = 0;
    int64_t toShow = 0, toPost = 0, notices = 0;
    int32_t lastMultiplier = 0, originX = 0, originY = 0;
    bool battleOverlay = false;
    int32_t currentAnimation = 0, flashbackStart = 0, flashbackDuration = 0;
    bool newBest = false;
    int32_t title = 0, medal = 0, pointsToNext = 0, score = 0, hitRatio = 0, errors = 0, accuracy = 0;
};

// Writes in the order readGameSection reads, with the level first because loadGameStateLevel takes
// that one by itself. The scheduled actions, popup origins and camera vectors are used without a
// check and must exist.
void Game::saveGameState(platform::DataOutputStream& out) {
    out.writeInt(mLevel);
    out.writeInt(mLocation);
    serializePlayState(out);
    out.writeBoolean(mTaplineStopped);
    out.writeBoolean(mLevelLeft);
    out.writeInt(mLevelSlot);
    core::VectorRef timeline;
    // Without an active timeline the reference stays null, and the reader then leaves the restored
    // timeline null too. Otherwise the events are gathered in the list type that the serializer
    // takes.
    if (mActiveTimeline) {
        timeline = std::make_shared<core::Vector>();
        for (const core::IntArray& event : *mActiveTimeline) timeline->push_back(event);
    }
    RM::serializeObject(out, timeline);
    out.writeInt(mNextEvent);
    out.writeLong(mLastTickTime);
    out.writeLong(mTickDelta);
    out.writeInt(mLevelTime);
    out.writeInt(mLevelEndTime);
    out.writeInt(mCutDuration);
    out.writeInt(mCutStart);
    out.writeInt(mTimeScale);
    out.writeLong(mTimeScaleStart);
    out.writeLong(mTimeScaleUntil);
    out.writeInt(mSkipUntil);
    mScheduledActions->serialize(out);
    out.writeBoolean(mPreviewMode);
    out.writeBoolean(mPreviewPaused);
    out.writeInt(mTrackStartTime);
    out.writeInt(mPreviewTrack);
    out.writeInt(mTrackResumeOffset);
    out.writeInt(mIntroMusicStart);
    out.writeInt(mIntroMusicSound);
    out.writeInt(mIntroMusicOffset);
    out.writeInt(mPreviewCharacter);
    out.writeBoolean(mTutorial);
    out.writeBoolean(mMedalWon);
    out.writeInt(mLevelRecordsTable);
    out.writeLong(mAchieved);
    out.writeLong(mTapsHitTotal);
    out.writeLong(mHeldTimeTotal);
    out.writeInt(mPopupPtr);
    // The array shares the points with mPopupOrigins, as they are only read here. readGameSection
    // insists on 8 entries.
    auto origins = core::newArray<std::shared_ptr<core::Point>>(mPopupOrigins->size());
    for (std::size_t i = 0; i < mPopupOrigins->size(); ++i) (*origins)[i] = (*mPopupOrigins)[i];
    RM::serializePoints(out, origins);
    mMenuCameraPos->serialize(out);
    mMenuCameraTarget->serialize(out);
    out.writeInt(mDisplayedRespect);
    out.writeInt(mLowRespectWarnTime);
    out.writeInt(mNextCrowdShout);
    // A notice on screen is taken off its mask when it opens: it is saved as still to show.
    auto shown = [this](int32_t menu, int32_t id) {
        // Gives the notice's bit if its menu is the current one: achievement 5 on screen gives 32.
        // An id outside 0 to 63 has no bit in the mask and gives 0, which also keeps the shift in
        // range.
        return getCurrentMenu() == menu && id >= 0 && id < 64 ? int64_t{1} << id : int64_t{0};
    };
    // The bit is added to the written value alone; the mask of the running game stays as it is.
    out.writeLong(mAchievementsToShow | shown(MENU_ACHIEVEMENT_NOTICE, mSelectedAchievement));
    out.writeLong(mAchievementsToPost);
    out.writeLong(mUnlockNotices | shown(MENU_UNLOCK_NOTICE, mSelectedUnlock));
    out.writeInt(mLastMultiplier);
    out.writeInt(mPopupOrigin->x);
    out.writeInt(mPopupOrigin->y);
    out.writeBoolean(mBattleOverlayShown);
    out.writeInt(mCurrentAnimation);
    out.writeInt(mFlashbackStart);
    out.writeInt(mFlashbackDuration);
    out.writeBoolean(mResultNewBest);
    out.writeInt(mResultTitle);
    out.writeInt(mResultMedal);
    out.writeInt(mPointsToNextMedal);
    out.writeInt(mResultScore);
    out.writeInt(mResultHitRatio);
    out.writeInt(mResultErrors);
    out.writeInt(mResultAccuracy);
}

// Fills s and throws on a value out of range, without changing the game. withLevel is false when
// the caller has already taken the level from the stream; asking for it again would shift every
// later field.
void Game::readGameSection(platform::DataInputStream& in, SavedLevel& s, bool withLevel) {
    auto bad = [](const std::string& what, int64_t value) {
        return core::IOException(core::msg("saved level: ", what, " ", value));
    };
    if (withLevel) {
        s.level = in.readInt();
        // The limit comes from the levels table if that has rows, else from the number of record
        // rows.
        const int32_t levels = RM::getHeight(LEVELS) > 0 ? RM::getHeight(LEVELS) : RECORD_ROWS;
        if (s.level < 0 || s.level >= levels) throw bad("level", s.level);
    }
    s.location = in.readInt();
    // -1 passes as well; other values must be below LOCATION_COUNT.
    if (s.location < -1 || s.location >= LOCATION_COUNT) throw bad("location", s.location);
    s.playState = deserializePlayState(in);
    s.taplineStopped = in.readBoolean();
    s.levelLeft = in.readBoolean();
    s.slot = in.readInt();
    if (s.slot < 0 || s.slot > 3) throw bad("slot", s.slot);
    const core::ObjectRef timeline = RM::deserialize(in);
    if (timeline) {
        const core::VectorRef events = timeline.as<core::Vector>();
        if (!events) throw core::IOException("saved level: the timeline is not a list");
        s.timeline = std::make_shared<std::vector<core::IntArray>>();
        for (const core::ObjectRef& e : *events) {
            core::IntArray event = e.as<core::Array<int32_t>>();
            // The length is checked here once, so that code using the events can index all 9
            // values.
            if (!event || event->length() != 9)
                throw core::IOException("saved level: a timeline event is not 9 ints");
            s.timeline->push_back(event);
        }
    }
    s.nextEvent = in.readInt();
    const int64_t events = s.timeline ? static_cast<int64_t>(s.timeline->size()) : 0;
    // The position may equal the number of events, meaning that none is left: with 12 events 0 to
    // 12 pass, and without a timeline only 0 does.
    if (s.nextEvent < 0 || s.nextEvent > events) throw bad("next event", s.nextEvent);
    s.lastTickTime = in.readLong();
    s.tickDelta = in.readLong();
    s.levelTime = in.readInt();
    s.levelEndTime = in.readInt();
    s.cutDuration = in.readInt();
    s.cutStart = in.readInt();
    s.timeScale = in.readInt();
    s.timeScaleStart = in.readLong();
    s.timeScaleUntil = in.readLong();
    s.skipUntil = in.readInt();
    s.scheduled = core::util::Heap::deserialize(in);
    // This heap takes the place of the game's own in loadGameState, so it may not hold more than
    // that one is meant to.
    if (s.scheduled->getCount() > mScheduledActionsCapacity)
        throw bad("scheduled actions", s.scheduled->getCount());
    s.previewMode = in.readBoolean();
    s.previewPaused = in.readBoolean();
    s.trackStartTime = in.readInt();
    s.previewTrack = in.readInt();
    s.trackResumeOffset = in.readInt();
    s.introStart = in.readInt();
    s.introSound = in.readInt();
    s.introOffset = in.readInt();
    s.previewCharacter = in.readInt();
    s.tutorial = in.readBoolean();
    s.medalWon = in.readBoolean();
    // Read to keep the stream in step; takeSavedResult leaves the game's table id alone.
    s.recordsTable = in.readInt();
    s.achieved = in.readLong();
    s.tapsHit = in.readLong();
    s.heldTime = in.readLong();
    s.popupPtr = in.readInt();
    // 8 is allowed, since the pointer counts the origins in use and openLocation stops raising it
    // there.
    if (s.popupPtr < 0 || s.popupPtr > 8) throw bad("popup pointer", s.popupPtr);
    s.popupOrigins = RM::deserialize(in).as<core::Array<std::shared_ptr<core::Point>>>();
    // A wrong type comes out as null and is refused too. Single entries may be null;
    // takeSavedResult skips those.
    if (!s.popupOrigins || s.popupOrigins->length() != 8)
        throw core::IOException("saved level: popup origins");
    s.cameraPos = mathf::Vector3D::deserialize(in);
    s.cameraTarget = mathf::Vector3D::deserialize(in);
    s.displayedRespect = in.readInt();
    s.lowRespectWarn = in.readInt();
    s.nextShout = in.readInt();
    s.toShow = in.readLong();
    s.toPost = in.readLong();
    s.notices = in.readLong();
    s.lastMultiplier = in.readInt();
    s.originX = in.readInt();
    s.originY = in.readInt();
    s.battleOverlay = in.readBoolean();
    s.currentAnimation = in.readInt();
    s.flashbackStart = in.readInt();
    s.flashbackDuration = in.readInt();
    s.newBest = in.readBoolean();
    s.title = in.readInt();
    s.medal = in.readInt();
    s.pointsToNext = in.readInt();
    s.score = in.readInt();
    s.hitRatio = in.readInt();
    s.errors = in.readInt();
    s.accuracy = in.readInt();
}

bool Game::loadGameStateLevel(platform::DataInputStream& in) {
    mLevel = in.readInt();
    // The level is set up before the rest of the section is read, so that the saved values are
    // assigned over what the start has set.
    startGame(mLevel, true);
    return true;
}

// Continues a level from a stream placed at its start. loadLostGame has already read the same
// bytes once as a check before it calls this.
void Game::loadGameState(platform::DataInputStream& in) {
    loadGameStateLevel(in);
    SavedLevel s;
    // false, because the call above has already consumed the level.
    readGameSection(in, s, false);
    mLocation = s.location;
    mPlayState = s.playState;
    mTaplineStopped = s.taplineStopped;
    mLevelLeft = s.levelLeft;
    mLevelSlot = s.slot;
    mActiveTimeline = s.timeline;
    mNextEvent = s.nextEvent;
    mLastTickTime = s.lastTickTime;
    mTickDelta = s.tickDelta;
    mLevelTime = s.levelTime;
    mLevelEndTime = s.levelEndTime;
    mCutDuration = s.cutDuration;
    mCutStart = s.cutStart;
    mTimeScale = s.timeScale;
    mTimeScaleStart = s.timeScaleStart;
    mTimeScaleUntil = s.timeScaleUntil;
    mSkipUntil = s.skipUntil;
    mScheduledActions = s.scheduled;
    mPreviewMode = s.previewMode;
    mPreviewPaused = s.previewPaused;
    mTrackStartTime = s.trackStartTime;
    mPreviewTrack = s.previewTrack;
    mTrackResumeOffset = s.trackResumeOffset;
    mIntroMusicStart = s.introStart;
    mIntroMusicSound = s.introSound;
    mIntroMusicOffset = s.introOffset;
    mPreviewCharacter = s.previewCharacter;
    mTutorial = s.tutorial;
    // Shared with loadFinishedLevel, so that a resumed and a finished level merge lifetime
    // progress in the same way.
    takeSavedResult(s);
    *mMenuCameraPos = *s.cameraPos;
    *mMenuCameraTarget = *s.cameraTarget;
    mDisplayedRespect = s.displayedRespect;
    mLowRespectWarnTime = s.lowRespectWarn;
    mNextCrowdShout = s.nextShout;
    mLastMultiplier = s.lastMultiplier;
    mBattleOverlayShown = s.battleOverlay;
    mCurrentAnimation = s.currentAnimation;
    mFlashbackStart = s.flashbackStart;
    mFlashbackDuration = s.flashbackDuration;
}

void Game::takeSavedResult(const SavedLevel& s) {
    // Results and popup state are replaced by the saved ones, while progress and notice masks are
    // merged with what the game holds now.
    mMedalWon = s.medalWon;
    // The records table is the one registered at this start; lifetime progress never goes back
    // to what an older saved level held.
    mAchieved |= s.achieved;
    // The larger total wins: 500 taps now against 480 saved stay 500.
    mTapsHitTotal = std::max(mTapsHitTotal, s.tapsHit);
    mHeldTimeTotal = std::max(mHeldTimeTotal, s.heldTime);
    mPopupPtr = s.popupPtr;
    // Values are copied into the existing points, so references to those points stay good. The
    // index is valid for both arrays because readGameSection demanded 8 saved entries.
    for (std::size_t i = 0; i < mPopupOrigins->size(); ++i)
        if (const auto& p = (*s.popupOrigins)[i]) *(*mPopupOrigins)[i] = *p;
    mPopupOrigin->x = s.originX;
    mPopupOrigin->y = s.originY;
    // Merged bit by bit, so notices already waiting in this session are kept beside the saved
    // ones.
    mAchievementsToShow |= s.toShow;
    mAchievementsToPost |= s.toPost;
    mUnlockNotices |= s.notices;
    mResultNewBest = s.newBest;
    mResultTitle = s.title;
    mResultMedal = s.medal;
    mPointsToNextMedal = s.pointsToNext;
    mResultScore = s.score;
    mResultHitRatio = s.hitRatio;
    mResultErrors = s.errors;
    mResultAccuracy = s.accuracy;
}

void Game::serializePlayState(platform::DataOutputStream& out) {
    const bool present = isTaplineActive();
    // The flag tells deserializePlayState whether a state follows; without it the reader could not
    // know where the next field starts.
    out.writeBoolean(present);
    if (present) mPlayState->saveState(out);
}

// Returns a new state and leaves mPlayState alone, so it can be used for checking as well as for
// loading.
Game::PlayStateRef Game::deserializePlayState(platform::DataInputStream& in) {
    if (!in.readBoolean()) return nullptr;
    auto state = std::make_shared<PlayState>();
    state->loadState(in);
    return state;
}

void Game::saveLostGame() {
    // There are three outcomes: a level in play or finished is written, otherwise the store is
    // removed, or it is left alone if it has not been looked at yet.
    if (!mRecordStoresReady) return;
    // A level past its result is kept as finished until its results screen: the next start shows
    // its notices and results instead of offering to resume it.
    const bool playing = (mState == STATE_LEVEL || mState == STATE_PAUSED) && !mTutorial && !mPreviewMode;
    if (playing || mLevelFinished) {
        // Moves a running level back to its restart position: at 30000 with a result of 1500,
        // 28500 is saved. The live time changes with it. A paused level keeps its time.
        if (mState == STATE_LEVEL && isTaplineActive()) mLevelTime -= mPlayState->calcRestartPos();
        ByteWriter w;
        saveGameState(w.out);
        RecordTags::SavedLevel tags;
        // Also once the finished level is left for the menus, whose cheat is no longer on.
        tags.cheated = earningWithCheat() || (mLevelFinished && mLevelCheated);
        // The stamp that loadLostGame compares with the progress record, to recognise a saved
        // level that a later result has overtaken.
        tags.levelEnds = mLevelEnds;
        tags.finished = mLevelFinished;
        w.write(RecordTags::write(tags));
        RM::setRMS(STORE_PAUSED, w.take());
    } else if (mLostGameChecked) {
        // Removed only after loadLostGame has had its look; leaving the game earlier must not
        // delete a level that was never offered.
        RM::deleteRecordStore(STORE_PAUSED);
    }
}

RecordTags::SavedLevel Game::readSavedLevelTags(const core::ByteArray& bytes,
                                                const platform::DataInputStream& in) {
    // The stream must stand right behind the saved sections, as everything unread is taken for
    // tags.
    RecordTags::SavedLevel tags;
    std::size_t size = 0;
    const uint8_t* tail = unread(bytes, in, size);
    try {
        RecordTags::read(tail, size, tags);  // up to a later game's tag, if any
    } catch (const std::runtime_error& e) {
        throw core::IOException(core::msg("saved level: ", e.what()));
    }
    return tags;
}

// Reads the store in two passes: the first checks everything without changing the level in play,
// the second applies it. Returns true if a level was taken over, false if there was none or it was
// refused.
bool Game::loadLostGame() {
    if (!mRecordStoresReady) return false;
    // Set before the read, so that every way out of this method, failures included, lets
    // saveLostGame remove the store later.
    mLostGameChecked = true;
    RM::getRMSError();
    const core::ByteArray bytes = RM::getRMS(STORE_PAUSED, false);
    // A damaged file is kept for inspection, as the other stores' writes keep theirs, before the
    // exit removes the store.
    if (RM::getRMSError() == RM::RMS_ERROR_OTHER) RM::setAsideIfDamaged(STORE_PAUSED);
    if (!bytes || bytes->length() == 0) return false;
    SavedLevel saved;
    RecordTags::SavedLevel tags;
    try {
        const auto in = RM::getDataInput(bytes);
        readGameSection(*in, saved, true);
        checkStageSection(*in);
        // The comparison below needs mLevelEnds from the progress record, so that must be loaded
        // first. A saved 7 against 8 is dropped; equal counts are kept.
        tags = readSavedLevelTags(bytes, *in);
        // One without the count, from an older game, reads 0: older than any result since.
        if (tags.levelEnds < mLevelEnds) {
            debug::Debug::log(core::msg("store paused older than the last result (level ends ",
                                        tags.levelEnds, " of ", mLevelEnds, "); deleted"));
            RM::deleteRecordStore(STORE_PAUSED);
            return false;
        }
    } catch (const std::exception& e) {
        debug::Debug::log(core::msg("store paused refused (", e.what(), "); deleted"));
        // A refused store would be refused again at each start, so it is removed.
        RM::deleteRecordStore(STORE_PAUSED);
        return false;
    }
    if (tags.finished) {
        loadFinishedLevel(saved);
    } else {
        // The second pass needs a fresh stream, since the first one has been read to its tags.
        const auto in = RM::getDataInput(bytes);
        loadGameState(*in);
    }
    // A level a cheat played in stays the cheat's when it goes on without one.
    mLevelCheated = tags.cheated;
    // The store stays in place after success; saveLostGame rewrites or removes it later.
    return true;
}

void Game::loadFinishedLevel(const SavedLevel& s) {
    // Only what its notices and results show: the level is not set up again, nor played on.
    mLevel = s.level;
    mLocation = s.location;
    mLevelSlot = s.slot;
    mTutorial = false;
    mPreviewMode = false;
    mTaplineStopped = s.taplineStopped;
    // Set whatever the save says, since this level is over.
    mLevelLeft = true;
    takeSavedResult(s);
    // Makes saveLostGame keep writing the level as finished for as long as the flag stands, so
    // leaving again before the results loses nothing.
    mLevelFinished = true;
    // Its posts wait in the progress record and go out once from a main menu, not from these
    // results again.
    mResultsPosted = true;
}

}  // namespace game
