#pragma once
// The score service bound to the platform's game service: the six do-operations start the
// platform's calls, and every answer reaches the listener under the process-wide callback lock,
// percent 100 first, then the failure or the result. Sign-in runs through the main thread.
//
// Where it mends the design it binds: the callback lock lives for the process and shutDown
// only closes the service under it, so late answers are dropped; each request is answered once,
// by the platform or by a watchdog after WATCHDOG_MS; a sign-in without a platform service fails
// (code 4); a post whose value cannot be a 64-bit integer, whose table or identifier is null, or
// whose player is not the signed-in one fails (code 2) without reaching the platform; every post
// goes out with its cached post's id, which the platform takes once.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "connected/CallbackLock.h"
#include "connected/HighscoreServiceThreaded.h"
#include "core/app/Object.h"
#include "platform/gameservice/GameService.h"

namespace platform {
class Thread;
}

namespace connected::gamecenter {

class GameCenter;
class PlayerChangeHandler;

// One request on its way to the platform, answered at most once.
struct GameCenterRequest {
    int32_t kind = 0;
    int32_t messageID = 0;
    int64_t deadline = 0;
    // Held until the answer; guarded by the callback lock, like finished.
    std::shared_ptr<GameCenter> service;
    std::shared_ptr<HighscoreListener> listener;
    bool finished = false;
};

class GameCenter : public HighscoreServiceThreaded, public core::Object {
  public:
    static constexpr const char* CLASS_NAME = "connected.gamecenter.GameCenter";
    // The oldest system version with a usable game service.
    static constexpr const char* LEAST_VERSION = "4.1";
    // A request the platform has not answered after this long fails, in milliseconds.
    static constexpr int64_t WATCHDOG_MS = 30000;
    using Request = GameCenterRequest;
    using Clock = std::function<int64_t()>;

    // platform null: a system without a game service.
    explicit GameCenter(std::shared_ptr<platform::gameservice::GameService> platform = nullptr);
    ~GameCenter() override;
    const char* getClassTypeName() const override { return CLASS_NAME; }

    bool isSupported() override;
    bool isAvailable() override;
    // The signed-in player's id, else "default".
    StringRef getPlayerID() override;
    // Nothing before init and after shutDown.
    void lockCallbacks() override;
    void unlockCallbacks() override;
    bool callbacksHeldHere() override;
    void init(const std::shared_ptr<HighscoreListener>& listener) override;
    void shutDown() override;

    void doPostHighScore(const std::shared_ptr<HighscoreListener>& listener,
                         const std::shared_ptr<Highscore>& score, int32_t messageID) override;
    void doRetrieveHighscore(int32_t tag, const std::shared_ptr<HighscoreListener>& listener,
                             const StringRef& table, int32_t first, int32_t count, int32_t scope,
                             int32_t messageID) override;
    void doPostAchievement(const std::shared_ptr<HighscoreListener>& listener,
                           const std::shared_ptr<Achievement>& achievement, int32_t messageID) override;
    void doRetrieveAchievements(const std::shared_ptr<HighscoreListener>& listener,
                                int32_t messageID) override;
    void doLogin(const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) override;
    void doReset(const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) override;

    // The callback lock of the process, made once and never destroyed.
    static CallbackLock& callBackLock();
    // The player-change handler while a supported service is initialised, else null.
    static std::shared_ptr<PlayerChangeHandler> playerChangeHandler();

    // Dotted versions compared component by component as numbers; "" is older than any.
    static bool versionAtLeast(const std::string& version, const std::string& least);
    // 1 this week, 2 today, anything else all time.
    static platform::gameservice::TimeScope timeScope(int32_t scope);
    // The score truncated toward zero, or nothing when that is no 64-bit integer.
    static std::optional<int64_t> postedValue(float score);

    // Answers a request once, under the callback lock: percent 100, then on an error the error
    // to the device log and the kind's failure, else success. Nothing once it was answered or
    // the service has shut down.
    using Success = std::function<void(GameCenter& service, HighscoreListener& listener)>;
    static void complete(const std::shared_ptr<Request>& request, const platform::gameservice::Error* error,
                         const Success& success);

    platform::gameservice::GameService* platformService() const { return mPlatform.get(); }
    bool isOpen() const { return mOpen.load(); }
    void deviceLog(const std::string& text);

    // The watchdog's period and clock (platform::Clock by default).
    void setWatchdog(int64_t ms, Clock clock);
    // Fails every request whose time is up now; how many it failed. The watchdog thread runs it.
    int expireOverdueRequests();
    int openRequests() const;

  private:
    struct Requests {
        mutable std::mutex lock;
        std::condition_variable wake;
        bool stop = false;
        std::map<int32_t, std::shared_ptr<Request>> open;
        int64_t period = WATCHDOG_MS;
        Clock clock;
        int64_t now() const;
    };
    std::shared_ptr<Request> track(int32_t kind, const std::shared_ptr<HighscoreListener>& listener,
                                   int32_t messageID);
    void forget(int32_t messageID);
    void fail(const std::shared_ptr<Request>& request, const std::string& why);
    // Closes the request as failed: there is no game service on this system.
    static void unsupported(const std::shared_ptr<Request>& request);
    // The platform's answer to a post; on success the post leaves the offline cache.
    static void answerPost(const std::shared_ptr<Request>& request, int32_t messageID,
                           const platform::gameservice::Error* error);
    void startWatchdog();
    void stopWatchdog();

    const std::shared_ptr<platform::gameservice::GameService> mPlatform;
    std::atomic<bool> mOpen{false};
    std::shared_ptr<Requests> mRequests;
    std::shared_ptr<platform::Thread> mWatchdog;
    uint64_t mObserverToken = 0;
};

}  // namespace connected::gamecenter
