#include "connected/HighscoreService.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "base/Arith.h"
#include "base/Format.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace connected {

namespace {
// Marks the blocks behind the plain stream (count and entries). The owners: one text per entry,
// empty for unknown.
constexpr int32_t kOwnerTag = 0x4F574E52;  // "OWNR"
// The post ids: one 64-bit id per entry, 0 for none. Always behind an owners block, which the
// readers of owners alone stop after.
constexpr int32_t kPostIDTag = 0x50494453;  // "PIDS"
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

void HighscoreService::setPostIDSource(PostIDSource source) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    mPostIDSource = std::move(source);
}

uint64_t HighscoreService::newPostID() {
    if (mPostIDSource) return mPostIDSource();
    // Ids must differ across runs and devices, so they are drawn, not counted.
    static std::mutex drawing;
    static std::mt19937_64 draw = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(),
                           static_cast<unsigned>(platform::Clock::currentTimeMillis())};
        return std::mt19937_64(seed);
    }();
    std::lock_guard<std::mutex> hold(drawing);
    uint64_t id;
    do id = draw();
    while (id == 0);
    return id;
}

uint64_t HighscoreService::nextPostID(int32_t messageID) {
    if (!mRules.oncePerPost) return 0;
    uint64_t id = std::exchange(mResentPostID, 0);
    if (id == 0) id = newPostID();
    mOutgoing[messageID] = id;
    return id;
}

uint64_t HighscoreService::takePostID(int32_t messageID) {
    std::lock_guard<std::mutex> hold(mCacheLock);
    const auto it = mOutgoing.find(messageID);
    if (it == mOutgoing.end()) return 0;
    const uint64_t id = it->second;
    mOutgoing.erase(it);
    return id;
}

std::string HighscoreService::postIDText(uint64_t id) {
    if (id == 0) return {};
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; i--, id >>= 4) text[static_cast<std::size_t>(i)] = digits[id & 15];
    return text;
}

std::vector<uint64_t> HighscoreService::getCachePostIDs() const {
    std::lock_guard<std::mutex> hold(mCacheLock);
    std::vector<uint64_t> out;
    out.reserve(mCache.size());
    for (const CachedPost& post : mCache) out.push_back(post.postID);
    return out;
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
        player ? player : getPlayerID(), messageID);
}

void HighscoreService::queueAchievementPost(const std::shared_ptr<Achievement>& achievement,
                                            int32_t messageID) {
    if (!achievement) throw core::NullPointerException("caching a null achievement post");
    queueOwnedEntry(std::make_shared<HighscoreCacheEntry>(messageID, HighscoreCacheEntry::TYPE_ACHIEVEMENT,
                                                          achievement->getDesc(),
                                                          achievement->getCompletion(), 1, wallClockNow()),
                    getPlayerID(), messageID);
}

void HighscoreService::queueCacheEntry(const std::shared_ptr<HighscoreCacheEntry>& entry) {
    queueOwnedEntry(entry, getPlayerID());
}

void HighscoreService::queueOwnedEntry(const std::shared_ptr<HighscoreCacheEntry>& entry,
                                       const StringRef& owner, std::optional<int32_t> messageID) {
    if (!entry) throw core::NullPointerException("caching a null entry");
    std::lock_guard<std::mutex> hold(mCacheLock);
    // An entry queued by hand is no request's: its id goes out when processCache sends it.
    const uint64_t postID = messageID ? nextPostID(*messageID) : mRules.oncePerPost ? newPostID() : 0;
    for (CachedPost& post : mCache) {
        if (post.entry->isReplacableBy(*entry) && (!mRules.ownerOnly || sameText(post.owner, owner))) {
            post = {entry, owner, postID};
            return;
        }
    }
    mCache.push_back({entry, owner, postID});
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
                // The post it makes carries this entry's id, so the service takes it once.
                struct Carry {
                    HighscoreService* service;
                    explicit Carry(HighscoreService* s, uint64_t id) : service(s) {
                        std::lock_guard<std::mutex> hold(s->mCacheLock);
                        s->mResentPostID = id;
                    }
                    ~Carry() {
                        std::lock_guard<std::mutex> hold(service->mCacheLock);
                        service->mResentPostID = 0;
                    }
                } carry(this, post.postID);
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
    CacheRules rules;
    {
        std::lock_guard<std::mutex> hold(mCacheLock);
        posts = mCache;
        rules = mRules;
    }
    out.writeInt(static_cast<int32_t>(posts.size()));
    for (const CachedPost& post : posts) post.entry->serialize(out);
    // Behind the plain stream, which a reader of only that never reaches; an empty cache
    // stays the bare 4-byte count, so no record is kept for it.
    const bool withOwners = rules.ownerOnly && std::any_of(posts.begin(), posts.end(),
                                                           [](const CachedPost& p) { return p.owner; });
    const bool withIDs = rules.oncePerPost && std::any_of(posts.begin(), posts.end(),
                                                          [](const CachedPost& p) { return p.postID; });
    if (!withOwners && !withIDs) return;
    out.writeInt(kOwnerTag);
    for (const CachedPost& post : posts) out.writeUTF(post.owner ? *post.owner : core::String());
    if (!withIDs) return;
    out.writeInt(kPostIDTag);
    for (const CachedPost& post : posts) out.writeLong(static_cast<int64_t>(post.postID));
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
        read.push_back({entry, nullptr, 0});
    }
    if (!rules.ownerOnly && !rules.oncePerPost) return;
    // The owners, then the post ids; either may be missing from a file an older game wrote.
    for (int32_t want : {kOwnerTag, kPostIDTag}) {
        if (in.available() == 0) return;
        const int64_t tagAt = in.position();
        if (in.available() < 4 || in.readInt() != want)
            throw core::IOException(core::msg("unknown bytes after the entries at offset ", tagAt));
        if (want == kOwnerTag) {
            std::vector<StringRef> owners;
            for (std::size_t i = 0; i < read.size(); i++) {
                core::String owner = in.readUTF();
                owners.push_back(owner.empty() ? nullptr : makeString(std::move(owner)));
            }
            if (rules.ownerOnly)
                for (std::size_t i = 0; i < read.size(); i++) read[i].owner = owners[i];
        } else {
            std::vector<uint64_t> ids;
            for (std::size_t i = 0; i < read.size(); i++) ids.push_back(static_cast<uint64_t>(in.readLong()));
            if (rules.oncePerPost)
                for (std::size_t i = 0; i < read.size(); i++) read[i].postID = ids[i];
        }
    }
}

void HighscoreService::deserializeCache(platform::DataInputStream& in) {
    const CacheRules rules = getCacheRules();
    std::vector<CachedPost> read;
    auto keep = [&] {
        std::lock_guard<std::mutex> hold(mCacheLock);
        if (rules.oncePerPost) {
            // A post without an id (an older game's file, a damaged one) or with one held already
            // gets a new one: two posts must never share an id, or the service takes only one.
            std::set<uint64_t> held;
            for (const CachedPost& post : mCache) held.insert(post.postID);
            for (CachedPost& post : read) {
                while (post.postID == 0 || held.count(post.postID) != 0) post.postID = newPostID();
                held.insert(post.postID);
            }
        }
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
