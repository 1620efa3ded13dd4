#pragma once
// The local game service: players, scores and achievements in an SQLite database in the data
// folder. One worker thread owns the database and runs every operation in the order asked;
// completions run on the callback threads (one, serial, by default), never inside the request
// call. Sign-in answers as configured; a control API signs players in and out. Faults, a manual
// release mode and an event log serve the tests of the callers.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gameservice/EventLog.h"
#include "platform/gameservice/Faults.h"
#include "platform/gameservice/GameService.h"

namespace platform {
class Thread;
}

namespace platform::gameservice {

class Store;

enum class SignInAnswer { Accept, Decline, Fail, Hang };

struct LocalGameServiceConfig {
    std::string databasePath = ":memory:";
    bool present = true;
    std::string systemVersion = "4.1";
    // The player an accepted sign-in signs in.
    std::string playerId = "local";
    std::string playerAlias = "Local player";
    SignInAnswer signIn = SignInAnswer::Accept;
    // Only the game's categories and prefix + key identifiers are accepted.
    bool strict = false;
    // The bundle identifier and "." (strict mode's achievement prefix); empty: no identifier.
    std::string achievementPrefix;
    std::string faults;        // Faults.h
    std::string eventLogPath;  // empty: none
    int callbackThreads = 1;
    // Wall-clock milliseconds; empty: platform::Clock::currentTimeMillis.
    std::function<int64_t()> clock;

    // The settings file's GameService* keys (platform::Bundle) over the defaults, the faults of
    // VORTANA_GAMESERVICE_FAULTS in place of the file's when set, and gameservice.db in the data
    // folder. False with error set when a value cannot be read.
    static bool fromSettings(LocalGameServiceConfig& out, std::string& error);
};

class LocalGameService final : public GameService {
  public:
    // Opens the database; when it cannot, says so on the log and fails every operation with
    // StoreFailure. Throws BadFaultText for unreadable faults.
    explicit LocalGameService(LocalGameServiceConfig config);
    // Stops the threads. Completions not yet delivered (held by hang or manual mode, waiting on a
    // delay, queued) are dropped, never called. Not to be called from a completion.
    ~LocalGameService() override;
    // What the destructor does, ahead of it: the shell closes the service once the game has
    // ended, so its threads are gone before every thread is joined. Later requests are dropped.
    // Idempotent.
    void close();

    bool isPresent() const override;
    std::string systemVersion() const override;
    bool isAuthenticated() const override;
    std::optional<std::string> playerId() const override;

    void authenticate(Done done) override;
    using GameService::reportAchievement;
    using GameService::reportScore;
    void reportScore(std::string category, int64_t value, std::string postId, Done done) override;
    void loadScores(std::string category, TimeScope scope, int first, int count, ScoresDone done) override;
    void reportAchievement(std::string identifier, double percent, std::string postId, Done done) override;
    void loadAchievements(AchievementsDone done) override;
    void resetAchievements(Done done) override;

    uint64_t addPlayerChangeObserver(std::function<void()> fn) override;
    void removeObserver(uint64_t token) override;
    void dispatchMain(std::function<void()> fn) override;
    void log(const std::string& text) override;

    // Control: each records the session (waiting for the worker) and, when the player changed,
    // posts the change notice on the calling thread. False when the database refused.
    bool signIn(const std::string& player, const std::string& alias = "");
    bool switchTo(const std::string& player, const std::string& alias = "");
    bool signOut();
    void setSignInAnswer(SignInAnswer answer, std::optional<std::string> player = std::nullopt);

    // Faults (test API). setFaults replaces every rule and switch (throws BadFaultText).
    void setFaults(const std::string& text);
    void setFault(std::optional<OpKind> kind, FaultRule rule);
    void setOffline(bool offline);
    void setReadOnlyStore(bool readOnly);
    void setManual(bool manual);

    // The sequence number of the last request (requests count from 1).
    uint64_t lastRequest() const;
    // Manual mode: the completions waiting for release, in request order.
    std::vector<uint64_t> heldCompletions() const;
    enum class On { Callback, Main, Caller };
    // Delivers a held completion on a callback thread, the main-thread queue or right here.
    bool release(uint64_t seq, On on = On::Callback);
    // Runs the requests hang keeps; returns how many.
    int releaseHung();
    // The injected clock moved: delays and timeouts that are due now complete.
    void clockAdvanced();
    bool isCallbackThread() const;
    bool isWorkerThread() const;
    // Every event line also goes to tap.
    void setEventTap(std::function<void(const std::string&)> tap);

  private:
    struct Request;
    struct Held;
    class Threads;
    struct Observer;
    struct Lifeline;

    int64_t now() const;
    void submit(std::shared_ptr<Request> request, JsonLine fields);
    void apply(const std::shared_ptr<Request>& request);
    void deliver(const std::shared_ptr<Request>& request, std::optional<Error> error);
    std::function<void()> completion(std::shared_ptr<Request> request, std::optional<Error> error, On on);
    void at(int64_t dueMs, std::function<void()> fn);
    void timerLoop();
    std::optional<Error> needPlayer(std::string& player) const;
    bool changePlayer(const std::optional<std::string>& player, const std::string& alias, const char* by);
    void notifyPlayerChanged();
    void event(JsonLine line);
    // A report whose post id was taken before: logged, and answered as done.
    void repeated(const Request& request, const std::string& postId);

    LocalGameServiceConfig mConfig;
    std::unique_ptr<Store> mStore;  // used on the worker thread only
    EventLog mEvents;

    mutable std::mutex mLock;  // everything below up to the threads
    bool mClosing = false;
    uint64_t mSeq = 0;
    FaultPlan mFaults;
    SignInAnswer mSignIn;
    std::string mSignInPlayer;
    std::optional<std::string> mPlayer;  // the signed-in player, as the database has it
    std::map<uint64_t, std::shared_ptr<Held>> mHeld;
    std::vector<std::shared_ptr<Request>> mHung;

    std::mutex mObserverLock;
    std::condition_variable mObserverDone;
    uint64_t mNextObserver = 1;
    std::map<uint64_t, std::shared_ptr<Observer>> mObservers;

    std::mutex mTimerLock;
    std::condition_variable mTimerWake;
    bool mTimerStop = false;
    std::multimap<int64_t, std::function<void()>> mTimers;
    std::shared_ptr<Thread> mTimer;

    std::shared_ptr<Lifeline> mLifeline;
    std::unique_ptr<Threads> mWorker;
    std::unique_ptr<Threads> mCallbacks;
};

}  // namespace platform::gameservice
