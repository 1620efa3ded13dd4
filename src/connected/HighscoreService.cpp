#include "connected/HighscoreService.h"

#include <algorithm>
#include <utility>

#include "base/Arith.h"
#include "base/Format.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace connected {

namespace {
// Marks the owners that follow the plain stream (count and entries): one text per entry, empty for
// unknown.
constexpr int32_t kOwnerTag = 0x4F574E52;  // "OWNR"
}  // namespace

int32_t HighscoreService::sNumRequests = 0;

void HighscoreService::init(const std::shared_ptr<HighscoreListener>& listener) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mCacheListener = listener;
}

void HighscoreService::shutDown() {
    std::shared_ptr<HighscoreListener> released;
    CacheWriter writer;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        released.swap(mCacheListener);
        writer.swap(mCacheWriter);
    }
}

void HighscoreService::setCacheWriter(CacheWriter writer) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mCacheWriter = std::move(writer);
}

void HighscoreService::holdRequests() {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mHolds++;
}

void HighscoreService::releaseRequests() {
    std::vector<std::function<void()>> due;
    CacheWriter writer;
    bool post;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        if (mHolds == 0 || --mHolds > 0) return;
        due.swap(mHeld);
        post = std::exchange(mHeldPost, false);
        writer = mCacheWriter;
    }
    // Also runs from destructors: what fails here is logged, and the requests still go out.
    if (post) writeCache(writer);
    for (std::size_t i = 0; i < due.size(); i++) {
        try {
            due[i]();
        } catch (const std::exception& e) {
            debug::Debug::log(core::msg("online: a held request could not be sent: ", e.what()));
        }
    }
}

void HighscoreService::send(bool post, std::function<void()> go) {
    CacheWriter writer;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        if (mHolds > 0) {
            mHeld.push_back(std::move(go));
            mHeldPost = mHeldPost || post;
            return;
        }
        writer = mCacheWriter;
    }
    if (post) writeCache(writer);
    go();
}

void HighscoreService::writeCache(const CacheWriter& writer) {
    if (!writer) return;
    // A cache that cannot be written still sends: the post stays cached in memory for the next
    // write, as it did before this write existed.
    try {
        writer();
    } catch (const std::exception& e) {
        debug::Debug::log(core::msg("offline post cache not written before sending: ", e.what()));
    }
}

int32_t HighscoreService::generateMessageID() {
    const int32_t id = sNumRequests;
    sNumRequests = core::arith::add(sNumRequests, 1);
    return id;
}

std::shared_ptr<HighscoreListener> HighscoreService::getCacheListener() const {
    std::lock_guard<std::mutex> hold(mCacheLock);
    return mCacheListener;
}

void HighscoreService::onFailure(int32_t code, const StringRef& message, int32_t messageID) {
    if (auto listener = getCacheListener()) listener->onFailure(3, message, messageID);
}

void HighscoreService::onProgress(int32_t kind, int32_t percent, const StringRef& message,
                                  int32_t messageID) {
    if (auto listener = getCacheListener()) listener->onProgress(kind, percent, message, messageID);
}

void HighscoreService::setCacheRules(const CacheRules& rules) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mRules = rules;
}

HighscoreService::CacheRules HighscoreService::getCacheRules() const {
    std::lock_guard<std::mutex> hold(mCacheLock);
    return mRules;
}

void HighscoreService::setWallClock(WallClock clock) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mWallClock = std::move(clock);
}

int64_t HighscoreService::wallClockNow() const {
    WallClock clock;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        clock = mWallClock;
    }
    return clock ? clock() : platform::Clock::currentTimeMillis();
}

std::vector<std::shared_ptr<const HighscoreCacheEntry>> HighscoreService::getCacheEntries() const {
    std::lock_guard<std::mutex> hold(mCacheLock);
    std::vector<std::shared_ptr<const HighscoreCacheEntry>> out;
    out.reserve(mCache.size());
    for (const CachedPost& post : mCache) out.push_back(post.entry);
    return out;
}

void HighscoreService::queueHighscorePost(const std::shared_ptr<Highscore>& score, int32_t messageID) {
    if (!score) throw core::NullPointerException("caching a null score post");
    // A score posted just as the service switched players is the old player's: the binding refuses
    // it, and its entry must wait for that player, not go to the one signed in now.
    const StringRef player = score->getPlayer();
    queueOwnedEntry(
        std::make_shared<HighscoreCacheEntry>(messageID, HighscoreCacheEntry::TYPE_SCORE, score->getTable(),
                                              score->getScore(), score->getSort(), wallClockNow()),
        player ? player : getPlayerID());
}

void HighscoreService::queueAchievementPost(const std::shared_ptr<Achievement>& achievement,
                                            int32_t messageID) {
    if (!achievement) throw core::NullPointerException("caching a null achievement post");
    queueCacheEntry(std::make_shared<HighscoreCacheEntry>(messageID, HighscoreCacheEntry::TYPE_ACHIEVEMENT,
                                                          achievement->getDesc(),
                                                          achievement->getCompletion(), 1, wallClockNow()));
}

void HighscoreService::queueCacheEntry(const std::shared_ptr<HighscoreCacheEntry>& entry) {
    queueOwnedEntry(entry, getPlayerID());
}

void HighscoreService::queueOwnedEntry(const std::shared_ptr<HighscoreCacheEntry>& entry,
                                       const StringRef& owner) {
    if (!entry) throw core::NullPointerException("caching a null entry");
    std::lock_guard<std::mutex> hold(mCacheLock);
    for (CachedPost& post : mCache) {
        if (post.entry->isReplacableBy(*entry) && (!mRules.ownerOnly || sameText(post.owner, owner))) {
            post = {entry, owner};
            return;
        }
    }
    mCache.push_back({entry, owner});
}

void HighscoreService::dequeueCacheEntries(int32_t messageID) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    std::erase_if(mCache,
                  [messageID](const CachedPost& post) { return post.entry->getRequestID() == messageID; });
}

void HighscoreService::deleteCacheEntries() {
    std::vector<CachedPost> gone;
    std::lock_guard<std::mutex> hold(mCacheLock);
    gone.swap(mCache);
}

bool HighscoreService::hasCachedEntries() {
    std::lock_guard<std::mutex> hold(mCacheLock);
    return !mCache.empty();
}

void HighscoreService::putBack(const CachedPost& post) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mCache.push_back(post);
}

void HighscoreService::processCache() {
    if (!hasCachedEntries()) return;
    const std::shared_ptr<HighscoreListener> self = weak_from_this().lock();
    if (!self) throw core::NullPointerException("score service not held by a counted reference");

    // The re-sends go out after the callback lock is released, behind one write of the new cache.
    RequestHold held(this);
    lockCallbacks();
    struct Unlock {
        HighscoreService* service;
        ~Unlock() { service->unlockCallbacks(); }
    } unlock{this};

    std::vector<CachedPost> kept;
    CacheRules rules;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        kept.swap(mCache);
        rules = mRules;
    }
    const int64_t now = wallClockNow();
    const StringRef player = rules.ownerOnly ? getPlayerID() : nullptr;

    std::size_t i = 0;
    try {
        for (; i < kept.size(); i++) {
            const CachedPost& post = kept[i];
            const HighscoreCacheEntry& e = *post.entry;
            const bool old = core::arith::sub64(now, e.getTimeStamp()) > RESEND_AGE;
            const bool ours = !rules.ownerOnly || !post.owner || sameText(post.owner, player);
            if (old && ours) {
                if (e.getType() == HighscoreCacheEntry::TYPE_ACHIEVEMENT)
                    postAchievement(self, std::make_shared<Achievement>(-1, e.getDesc(), e.getValue()));
                else if (e.getType() == HighscoreCacheEntry::TYPE_SCORE)
                    // Sent as its owner's, so the binding refuses it should another player sign in.
                    postHighScore(
                        self, std::make_shared<Highscore>(rules.ownerOnly ? post.owner : nullptr, e.getDesc(),
                                                          e.getValue(), e.getSort(), 0));
            } else if (old || rules.keepYoungEntries) {
                // Another player's post, or one too young to send again: it stays as it is.
                putBack(post);
            }
        }
    } catch (...) {
        // A request that could not be made loses nothing: it and the rest stay for next time.
        for (; i < kept.size(); i++) putBack(kept[i]);
        throw;
    }
}

void HighscoreService::serializeCache(platform::DataOutputStream& out) {
    std::vector<CachedPost> posts;
    bool withOwners;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        posts = mCache;
        withOwners = mRules.ownerOnly;
    }
    out.writeInt(static_cast<int32_t>(posts.size()));
    for (const CachedPost& post : posts) post.entry->serialize(out);
    // Behind the plain stream, which a reader of only that never reaches; an empty cache
    // stays the bare 4-byte count, so no record is kept for it.
    withOwners =
        withOwners && std::any_of(posts.begin(), posts.end(), [](const CachedPost& p) { return p.owner; });
    if (!withOwners) return;
    out.writeInt(kOwnerTag);
    for (const CachedPost& post : posts) out.writeUTF(post.owner ? *post.owner : core::String());
}

void HighscoreService::readCacheStream(platform::DataInputStream& in, const CacheRules& rules,
                                       std::vector<CachedPost>& read) {
    const int32_t count = in.readInt();
    if (count < 0 && rules.tolerateDamage) throw core::IOException(core::msg("negative entry count ", count));
    // No room is reserved by the count: a damaged one must not allocate, the data bounds the loop.
    for (int32_t i = 0; i < count; i++) {
        auto entry = HighscoreCacheEntry::deserialize(in);
        if (rules.unsetRestoredIDs)
            entry = std::make_shared<HighscoreCacheEntry>(-1, entry->getType(), entry->getDesc(),
                                                          entry->getValue(), entry->getSort(),
                                                          entry->getTimeStamp());
        read.push_back({entry, nullptr});
    }
    if (!rules.ownerOnly || in.available() == 0) return;
    const int64_t tagAt = in.position();
    if (in.available() < 4 || in.readInt() != kOwnerTag)
        throw core::IOException(core::msg("unknown bytes after the entries at offset ", tagAt));
    std::vector<StringRef> owners;
    for (std::size_t i = 0; i < read.size(); i++) {
        core::String owner = in.readUTF();
        owners.push_back(owner.empty() ? nullptr : makeString(std::move(owner)));
    }
    for (std::size_t i = 0; i < read.size(); i++) read[i].owner = owners[i];
}

void HighscoreService::deserializeCache(platform::DataInputStream& in) {
    const CacheRules rules = getCacheRules();
    std::vector<CachedPost> read;
    auto keep = [&] {
        std::lock_guard<std::mutex> hold(mCacheLock);
        mCache.insert(mCache.end(), read.begin(), read.end());
    };
    try {
        readCacheStream(in, rules, read);
    } catch (const core::Exception& e) {
        keep();
        if (!rules.tolerateDamage) throw;
        debug::Debug::logOnce("onlinecache stream", core::msg("offline post cache: ", e.what(), "; kept the ",
                                                              read.size(), " entries read before it"));
        return;
    }
    keep();
}

}  // namespace connected
