#pragma once
// The platform game service the online binding talks to: a local player, leaderboard scores,
// achievements, reset and player changes. Texts are UTF-8. Every completion runs after the request
// call has returned, on a thread of the service's own (never inside the request), so a caller that
// holds a non-recursive lock while it makes a request cannot deadlock on its own answer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gameservice {

enum class ErrorCode : int {
    NotAuthenticated = 1,
    Cancelled = 2,         // the player declined the sign-in
    Communications = 3,    // offline
    InvalidParameter = 4,  // unknown category or identifier, bad range or value
    Timeout = 5,
    StoreFailure = 6,  // the database refused
    Unsupported = 7,   // no game service on this system
};
const char* errorName(ErrorCode code);

struct Error {
    ErrorCode code;
    std::string description;
};

struct Score {
    std::string playerId;
    int64_t value = 0;
    int rank = 0;  // 1-based
    bool operator==(const Score&) const = default;
};

struct AchievementInfo {
    std::optional<std::string> identifier;
    double percent = 0;
    bool operator==(const AchievementInfo&) const = default;
};

enum class TimeScope { Today = 0, Week = 1, AllTime = 2 };

// error null: success.
using Done = std::function<void(const Error* error)>;
// list null: no list (an empty page). local null: the signed-in player has no entry.
using ScoresDone =
    std::function<void(const std::vector<Score>* list, const Score* local, const Error* error)>;
// list null: no list (the player has no achievements).
using AchievementsDone =
    std::function<void(const std::vector<std::optional<AchievementInfo>>* list, const Error* error)>;

class GameService {
  public:
    virtual ~GameService() = default;

    // Whether the system has a game service at all, and the system version ("4.1", "4.10").
    virtual bool isPresent() const = 0;
    virtual std::string systemVersion() const = 0;
    // Answered at once, from any thread.
    virtual bool isAuthenticated() const = 0;
    virtual std::optional<std::string> playerId() const = 0;

    virtual void authenticate(Done done) = 0;
    // postId: empty, or the post's own id, which the service takes once: a report that brings an
    // id it has taken already changes nothing and is answered as a success, so a post sent again
    // after its answer was lost counts once.
    virtual void reportScore(std::string category, int64_t value, std::string postId, Done done) = 0;
    void reportScore(std::string category, int64_t value, Done done) {
        reportScore(std::move(category), value, std::string(), std::move(done));
    }
    // first is 1-based; the page holds the ranks first .. first + count - 1.
    virtual void loadScores(std::string category, TimeScope scope, int first, int count, ScoresDone done) = 0;
    // percent 0 to 100; a report never lowers what is stored.
    virtual void reportAchievement(std::string identifier, double percent, std::string postId, Done done) = 0;
    void reportAchievement(std::string identifier, double percent, Done done) {
        reportAchievement(std::move(identifier), percent, std::string(), std::move(done));
    }
    virtual void loadAchievements(AchievementsDone done) = 0;
    virtual void resetAchievements(Done done) = 0;

    // fn runs on the thread that changes the player. After removeObserver returns, fn is never
    // called again: it waits for calls in progress on other threads, so it must not be called
    // while holding a lock that fn takes.
    virtual uint64_t addPlayerChangeObserver(std::function<void()> fn) = 0;
    virtual void removeObserver(uint64_t token) = 0;

    // Runs fn on the main thread (the shell's main-thread queue), after returning.
    virtual void dispatchMain(std::function<void()> fn) = 0;
    // The device log.
    virtual void log(const std::string& text) = 0;
};

}  // namespace platform::gameservice
