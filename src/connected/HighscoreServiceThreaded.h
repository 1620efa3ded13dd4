#pragma once
// The score service with one request thread per request: the request is announced, a post is
// cached, and a task carries it to the do-operation on a new thread, so the game thread never
// waits for the platform. The do-operations do nothing here; the binding fills them in.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "connected/HighscoreService.h"

namespace connected {

class HighscoreServiceThreaded : public HighscoreService {
  public:
    // Starts body on a new thread; throws when no thread can be made.
    using ThreadStarter = std::function<void(const std::string& name, std::function<void()> body)>;
    // How long shutDown waits for request threads still running, in milliseconds.
    static constexpr int64_t SHUTDOWN_WAIT = 5000;

    HighscoreServiceThreaded();
    ~HighscoreServiceThreaded() override;

    void postHighScore(const std::shared_ptr<HighscoreListener>& listener,
                       const std::shared_ptr<Highscore>& score) override;
    void retrieveHighscore(int32_t tag, const std::shared_ptr<HighscoreListener>& listener,
                           const StringRef& table, int32_t first, int32_t count, int32_t scope) override;
    void postAchievement(const std::shared_ptr<HighscoreListener>& listener,
                         const std::shared_ptr<Achievement>& achievement) override;
    void retrieveAchievements(const std::shared_ptr<HighscoreListener>& listener) override;
    void reset(const std::shared_ptr<HighscoreListener>& listener) override;
    void login(const std::shared_ptr<HighscoreListener>& listener) override;
    // The base shutDown, then a wait of up to SHUTDOWN_WAIT for the request threads.
    void shutDown() override;

    // Run on the request thread; they only start the platform's call.
    virtual void doPostHighScore(const std::shared_ptr<HighscoreListener>& listener,
                                 const std::shared_ptr<Highscore>& score, int32_t messageID) {}
    virtual void doRetrieveHighscore(int32_t tag, const std::shared_ptr<HighscoreListener>& listener,
                                     const StringRef& table, int32_t first, int32_t count, int32_t scope,
                                     int32_t messageID) {}
    virtual void doPostAchievement(const std::shared_ptr<HighscoreListener>& listener,
                                   const std::shared_ptr<Achievement>& achievement, int32_t messageID) {}
    virtual void doRetrieveAchievements(const std::shared_ptr<HighscoreListener>& listener,
                                        int32_t messageID) {}
    virtual void doLogin(const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {}
    virtual void doReset(const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {}

    // Whether the calling thread holds the callback lock; announcements take the lock otherwise.
    virtual bool callbacksHeldHere() { return false; }

    // The request word of the log lines: 0 post, 1 retrieval, 2 sign-in, 3 reset.
    static const char* kindWord(int32_t kind);
    // The failure code of a request of that kind: 2 post, 1 retrieval, 4 sign-in, 5 reset.
    static int32_t failureCode(int32_t kind);

    // Test hooks: where threads come from, and how long shutDown waits.
    void setThreadStarter(ThreadStarter starter);
    void setShutDownWait(int64_t ms);
    // Request threads started and not yet ended.
    int liveRequestThreads() const;

  protected:
    // Runs fn under the callback lock, taking it only when this thread does not hold it yet.
    void underCallbackLock(const std::function<void()>& fn);

  private:
    struct Tracker {
        std::mutex lock;
        std::condition_variable ended;
        int live = 0;
    };
    int32_t announce(int32_t kind, const std::shared_ptr<HighscoreListener>& listener);
    void start(int32_t kind, int32_t messageID, const std::shared_ptr<HighscoreListener>& listener,
               std::function<void()> run);
    std::shared_ptr<HighscoreServiceThreaded> self();

    std::shared_ptr<Tracker> mTracker;
    mutable std::mutex mHookLock;
    ThreadStarter mStarter;
    int64_t mShutDownWait = SHUTDOWN_WAIT;
};

}  // namespace connected
