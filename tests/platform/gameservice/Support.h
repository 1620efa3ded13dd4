/*
 * Turns the service's callback requests into blocking calls. Each request helper makes a promise,
 * gives the service a callback that copies the reply into it, and waits for the future in await.
 * memoryConfig builds settings with an in-memory database and a clock read from a TestClock, so a
 * test moves time by storing to ms.
 */
#pragma once
// Helpers for the game service tests: an injected wall clock and blocking forms of the requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gameservice/LocalGameService.h"

namespace gstest {

using namespace platform::gameservice;

// 2024-03-14 12:00 UTC.
constexpr int64_t kNoon = 1710417600000;

struct TestClock {
    // Atomic, so a test may store a new time while another thread reads the clock.
    std::atomic<int64_t> ms{kNoon};
};

inline LocalGameServiceConfig memoryConfig(TestClock& clock) {
    LocalGameServiceConfig c;
    c.databasePath = ":memory:";
    // Holds a reference, not a copy: the TestClock must outlive whatever still calls this
    // function.
    c.clock = [&clock] { return clock.ms.load(); };
    c.achievementPrefix = "example.ombrix.vortana.";
    return c;
}

// Long enough for any loaded machine; only reached when a completion never comes.
constexpr auto kPatience = std::chrono::seconds(20);

template <class T>
T await(std::future<T>& f) {
    // A timeout marks the test failed but lets it run on with T{}. For optional<Error> that is
    // nullopt, the same value as success, so the recorded failure is what tells the two apart.
    if (f.wait_for(kPatience) != std::future_status::ready) {
        ADD_FAILURE() << "no completion";
        return T{};
    }
    return f.get();
}

// Copies the error while the callback runs, so the result does not depend on how long the pointer
// stays good.
inline std::optional<Error> copy(const Error* e) { return e ? std::optional<Error>(*e) : std::nullopt; }

inline std::optional<Error> reportScore(GameService& s, const std::string& category, int64_t value) {
    // The callback shares ownership of the promise, so a completion that comes after await gave up
    // still writes to a live object. A second completion would throw, as a promise takes one
    // value.
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto f = p->get_future();
    s.reportScore(category, value, [p](const Error* e) { p->set_value(copy(e)); });
    return await(f);
}

struct Board {
    // Tells a null list from an empty one, since both leave page empty.
    bool hasList = false;
    std::vector<Score> page;
    std::optional<Score> local;
    std::optional<Error> error;
};

inline Board loadScores(GameService& s, const std::string& category, TimeScope scope, int first = 1,
                        int count = 10) {
    auto p = std::make_shared<std::promise<Board>>();
    auto f = p->get_future();
    s.loadScores(category, scope, first, count,
                 [p](const std::vector<Score>* list, const Score* local, const Error* e) {
                     Board b;
                     b.hasList = list != nullptr;
                     if (list) b.page = *list;
                     if (local) b.local = *local;
                     b.error = copy(e);
                     p->set_value(b);
                 });
    return await(f);
}

inline std::optional<Error> reportAchievement(GameService& s, const std::string& id, double percent) {
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto f = p->get_future();
    s.reportAchievement(id, percent, [p](const Error* e) { p->set_value(copy(e)); });
    return await(f);
}

struct Achievements {
    bool hasList = false;
    std::vector<std::optional<AchievementInfo>> list;
    std::optional<Error> error;
};

inline Achievements loadAchievements(GameService& s) {
    auto p = std::make_shared<std::promise<Achievements>>();
    auto f = p->get_future();
    s.loadAchievements([p](const std::vector<std::optional<AchievementInfo>>* list, const Error* e) {
        Achievements a;
        a.hasList = list != nullptr;
        if (list) a.list = *list;
        a.error = copy(e);
        p->set_value(a);
    });
    return await(f);
}

inline std::optional<Error> resetAchievements(GameService& s) {
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto f = p->get_future();
    s.resetAchievements([p](const Error* e) { p->set_value(copy(e)); });
    return await(f);
}

inline std::optional<Error> authenticate(GameService& s) {
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto f = p->get_future();
    s.authenticate([p](const Error* e) { p->set_value(copy(e)); });
    return await(f);
}

inline std::string codeOf(const std::optional<Error>& e) { return e ? errorName(e->code) : "ok"; }

}  // namespace gstest
