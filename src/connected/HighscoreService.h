#pragma once
// The score service as the game sees it: the requests and the callbacks each one produces, the
// message id counter, and its own listener role for posts sent again from the offline post
// cache. The base requests do nothing; the threaded layer and the binding fill them in.
#include <cstdint>
#include <memory>
#include <mutex>

#include "connected/Achievement.h"
#include "connected/Highscore.h"
#include "connected/HighscoreListener.h"
#include "connected/StringRef.h"

namespace connected {

class HighscoreService : public virtual HighscoreListener,
                         public std::enable_shared_from_this<HighscoreService> {
  public:
    // The next message id to hand out; 0 at program start and never reset.
    static int32_t sNumRequests;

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

    // The listener of its own re-sent posts: progress goes on to the cache listener unchanged,
    // every failure as code 3; results are not expected and go nowhere.
    void onFailure(int32_t code, const StringRef& message, int32_t messageID) override;
    void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t messageID) override;
    void onHighscoreRetrieved(int32_t tag, const StringRef& table, const HighscoreArray& scores) override {}
    void onAchievementsRetrieved(const AchievementArray& achievements) override {}
    void onPlayerIDChanged(const StringRef& playerID) override {}
    void onReset() override {}

    std::shared_ptr<HighscoreListener> getCacheListener() const;

  private:
    // Guards the cache listener and the cache against the callback threads; never held while
    // calling out, so a callback may use the service freely.
    mutable std::mutex mCacheLock;
    std::shared_ptr<HighscoreListener> mCacheListener;
};

}  // namespace connected
