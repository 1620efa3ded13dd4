#pragma once
// The score service as the game sees it: the requests and the callbacks each one produces, the
// message id counter, the offline post cache of unconfirmed posts, and its own listener role for
// the posts that the cache sends again. The base requests do nothing; the threaded layer and the
// binding fill them in.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connected/Achievement.h"
#include "connected/Highscore.h"
#include "connected/HighscoreCacheEntry.h"
#include "connected/HighscoreListener.h"
#include "connected/StringRef.h"

namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform

namespace connected {

class HighscoreService : public virtual HighscoreListener,
                         public std::enable_shared_from_this<HighscoreService> {
  public:
    // The next message id to hand out; 0 at program start and never reset.
    static int32_t sNumRequests;
    // processCache sends again only the entries older than this, in wall-clock milliseconds.
    static constexpr int64_t RESEND_AGE = 300000;

    // Where the cache mends how it first behaved. unmended() turns every mend off, so that tests
    // still reach the first behaviour.
    struct CacheRules {
        // Entries too young to send again (or stamped in the future) stay in the cache instead of
        // being dropped: they failed minutes ago or are still in flight.
        bool keepYoungEntries = true;
        // Entries read from storage carry id -1: ids start again at 0 each run, and a new
        // request's confirmation must not remove an unrelated restored entry.
        bool unsetRestoredIDs = true;
        // Each entry remembers the player signed in when it was queued; it is sent again only
        // while that player is signed in, and never replaces another player's entry.
        bool ownerOnly = true;
        // A damaged stream keeps the entries read before the damage, logs once and never throws.
        bool tolerateDamage = true;
        // Each post carries an id of its own, kept with its entry and sent with every attempt,
        // which the game service takes once: a post sent again after a kill lost its answer, or
        // the write of the emptied cache, counts once.
        bool oncePerPost = true;
        static CacheRules unmended() { return {false, false, false, false, false}; }
    };
    using WallClock = std::function<int64_t()>;
    // Hands out post ids; 0 is none.
    using PostIDSource = std::function<uint64_t()>;
    // Puts the cache where a kill cannot lose it.
    using CacheWriter = std::function<void()>;

    HighscoreService() = default;
    ~HighscoreService() override = default;
    HighscoreService(const HighscoreService&) = delete;
    HighscoreService& operator=(const HighscoreService&) = delete;

    virtual bool isSupported() { return false; }
    virtual bool isAvailable() { return false; }
    virtual StringRef getPlayerID() { return nullptr; }
    virtual void postHighScore(const std::shared_ptr<HighscoreListener>& listener,
                               const std::shared_ptr<Highscore>& score) {}
    // scope: 1 this week, 2 today, anything else all time.
    virtual void retrieveHighscore(int32_t tag, const std::shared_ptr<HighscoreListener>& listener,
                                   const StringRef& table, int32_t first, int32_t count, int32_t scope) {}
    virtual void postAchievement(const std::shared_ptr<HighscoreListener>& listener,
                                 const std::shared_ptr<Achievement>& achievement) {}
    virtual void retrieveAchievements(const std::shared_ptr<HighscoreListener>& listener) {}
    virtual void reset(const std::shared_ptr<HighscoreListener>& listener) {}
    virtual void login(const std::shared_ptr<HighscoreListener>& listener) {}
    // The callback lock: completions run under it, and the game takes it to read their results.
    virtual void lockCallbacks() {}
    virtual void unlockCallbacks() {}
    // The listener becomes the cache listener, which hears about posts sent again from the cache.
    virtual void init(const std::shared_ptr<HighscoreListener>& listener);
    // Clears the cache listener: callbacks of re-sent posts that complete later reach no one.
    virtual void shutDown();
    // sNumRequests, then one more for the next request.
    virtual int32_t generateMessageID();

    // The offline post cache. Every operation may run on any thread: one internal lock guards
    // the cache, and none of them takes the callback lock but processCache.
    // An entry (id, type 0, the score's table, its score, its sort), owned by the score's player
    // when it names one, else by the player signed in.
    virtual void queueHighscorePost(const std::shared_ptr<Highscore>& score, int32_t messageID);
    // An entry (id, type 1, the achievement's desc, its completion, sort 1).
    virtual void queueAchievementPost(const std::shared_ptr<Achievement>& achievement, int32_t messageID);
    // Overwrites the first entry that isReplacableBy the new one, else appends it.
    virtual void queueCacheEntry(const std::shared_ptr<HighscoreCacheEntry>& entry);
    // Removes every entry of that request, keeping the others in their order.
    virtual void dequeueCacheEntries(int32_t messageID);
    virtual void deleteCacheEntries();
    // Under the callback lock: swaps the cache for a new one and sends the entries older than
    // RESEND_AGE again, with the service as their listener.
    virtual void processCache();
    virtual bool hasCachedEntries();
    // The count, then every entry in cache order; behind them the owners when any entry has one or
    // ids are kept, then the post ids.
    virtual void serializeCache(platform::DataOutputStream& out);
    // Appends the stream's entries behind those already held, without the replace rule.
    virtual void deserializeCache(platform::DataInputStream& in);

    // The listener of its own re-sent posts: progress goes on to the cache listener unchanged,
    // every failure as code 3; results are not expected and go nowhere.
    void onFailure(int32_t code, const StringRef& message, int32_t messageID) override;
    void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t messageID) override;
    void onHighscoreRetrieved(int32_t tag, const StringRef& table, const HighscoreArray& scores) override {}
    void onAchievementsRetrieved(const AchievementArray& achievements) override {}
    void onPlayerIDChanged(const StringRef& playerID) override {}
    void onReset() override {}

    std::shared_ptr<HighscoreListener> getCacheListener() const;
    void setCacheRules(const CacheRules& rules);
    CacheRules getCacheRules() const;
    // The clock of the entries' time stamps; an empty one restores the platform clock.
    void setWallClock(WallClock clock);
    // A copy of the cache, in order.
    std::vector<std::shared_ptr<const HighscoreCacheEntry>> getCacheEntries() const;
    // The post ids of the cache's entries, in the same order; 0 where there is none.
    std::vector<uint64_t> getCachePostIDs() const;
    // Where new post ids come from; an empty source restores the random one.
    void setPostIDSource(PostIDSource source);
    // The id of the post request messageID carries, once (0 when it carries none): the binding
    // sends it with the post. Taken as the post was queued, so a later post that replaces the
    // entry leaves it as it was.
    uint64_t takePostID(int32_t messageID);
    // The id as the game service is given it: 16 hexadecimal digits, or empty for 0.
    static std::string postIDText(uint64_t id);

    // Runs on the requesting thread after a post is cached and before its request goes out, so
    // a kill in between leaves the post on disk; shutDown clears it.
    void setCacheWriter(CacheWriter writer);
    // While held, requests are announced and posts cached but nothing goes out; the last release
    // writes the cache once when a post waits, then sends them in order. Nests.
    void holdRequests();
    void releaseRequests();
    // Holds the requests for its lifetime.
    class RequestHold {
      public:
        explicit RequestHold(HighscoreService* service) : mService(service) {
            if (mService) mService->holdRequests();
        }
        ~RequestHold() {
            if (mService) mService->releaseRequests();
        }
        RequestHold(const RequestHold&) = delete;
        RequestHold& operator=(const RequestHold&) = delete;

      private:
        HighscoreService* mService;
    };

  protected:
    // The way out of every request: at once (a post after the cache write), or at the last
    // release while requests are held.
    void send(bool post, std::function<void()> go);

  private:
    struct CachedPost {
        std::shared_ptr<const HighscoreCacheEntry> entry;
        StringRef owner;      // the player signed in when it was queued; null when unknown
        uint64_t postID = 0;  // 0: none
    };
    int64_t wallClockNow() const;
    void putBack(const CachedPost& post);
    // A post's id: the one of the entry processCache sends again, else a new one. Under mCacheLock.
    uint64_t nextPostID(int32_t messageID);
    uint64_t newPostID();
    void queueOwnedEntry(const std::shared_ptr<HighscoreCacheEntry>& entry, const StringRef& owner,
                         std::optional<int32_t> messageID = std::nullopt);
    static void writeCache(const CacheWriter& writer);
    void readCacheStream(platform::DataInputStream& in, const CacheRules& rules,
                         std::vector<CachedPost>& read);

    // Guards the cache listener and the cache against the callback threads; never held while
    // calling out, so a callback may use the service freely.
    mutable std::mutex mCacheLock;
    std::shared_ptr<HighscoreListener> mCacheListener;
    std::vector<CachedPost> mCache;
    CacheRules mRules;
    WallClock mWallClock;
    PostIDSource mPostIDSource;
    // The id of the entry processCache is sending again, for the post it makes; 0 otherwise.
    uint64_t mResentPostID = 0;
    // The ids of posts queued and not yet taken by the binding, by message id.
    std::map<int32_t, uint64_t> mOutgoing;
    CacheWriter mCacheWriter;
    int mHolds = 0;
    bool mHeldPost = false;
    std::vector<std::function<void()>> mHeld;
};

}  // namespace connected
