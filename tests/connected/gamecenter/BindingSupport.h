#pragma once
// The binding made by name over a local game service on :memory:, driven as the game drives it:
// a listener that writes down every callback with its values and checks that each answer runs
// under the callback lock, the test thread standing in for the main thread, and a platform that
// can edit the local service's answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Format.h"
#include "connected/Connected.h"
#include "connected/gamecenter/GameCenter.h"
#include "core/app/ClassRegistry.h"
#include "platform/MainQueue.h"
#include "platform/gameservice/LocalGameService.h"

namespace bindingtest {

using connected::StringRef;
using connected::gamecenter::GameCenter;
using namespace platform::gameservice;
using Events = std::vector<std::string>;

constexpr int64_t kNoon = 1710417600000;
constexpr auto kPatience = std::chrono::seconds(20);

inline std::string text(const StringRef& s) { return s ? core::toUtf8(*s) : "null"; }

class GameListener : public virtual connected::HighscoreListener {
  public:
    void onFailure(int32_t code, const StringRef& message, int32_t id) override {
        add(core::msg("failure ", code, " id=", id), true);
    }
    void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t id) override {
        add(core::msg("progress ", kind, " ", percent, " id=", id), percent != 0);
    }
    void onHighscoreRetrieved(int32_t tag, const StringRef& table,
                              const connected::HighscoreArray& scores) override {
        std::string s = core::msg("scores ", tag, " ", text(table), " [");
        for (int32_t i = 0; scores && i < scores->length(); i++) {
            const auto& h = (*scores)[i];
            if (i) s += ", ";
            s += h ? core::msg(text(h->getPlayer()), ":", h->getScore(), ":", h->getRank(), ":",
                               text(h->getTable()))
                   : "null";
        }
        add(s + "]", true);
    }
    void onAchievementsRetrieved(const connected::AchievementArray& list) override {
        std::string s = "achievements [";
        for (int32_t i = 0; list && i < list->length(); i++) {
            const auto& a = (*list)[i];
            if (i) s += ", ";
            s += a ? core::msg(text(a->getDesc()), ":", a->getCompletion(), ":", a->getID()) : "null";
        }
        add(s + "]", true);
    }
    void onPlayerIDChanged(const StringRef& player) override { add("player " + text(player), true); }
    void onReset() override { add("reset", true); }

    Events take() {
        std::lock_guard<std::mutex> hold(mLock);
        Events out;
        out.swap(mEvents);
        return out;
    }
    std::size_t size() {
        std::lock_guard<std::mutex> hold(mLock);
        return mEvents.size();
    }
    // Waits until `done` holds for the events not yet taken, running main-thread tasks meanwhile
    // as the shell does.
    bool waitUntil(const std::function<bool(const Events&)>& done) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            platform::MainQueue::drain();
            {
                std::unique_lock<std::mutex> hold(mLock);
                if (done(mEvents)) return true;
                if (std::chrono::steady_clock::now() > until) return false;
                mArrived.wait_for(hold, std::chrono::milliseconds(20));
            }
        }
    }
    // Waits until n events are in.
    bool waitFor(std::size_t n) {
        return waitUntil([n](const Events& events) { return events.size() >= n; });
    }
    // Answers that ran without the callback lock held by their thread.
    std::atomic<int> unlocked{0};

  private:
    void add(std::string e, bool answer) {
        if (answer && !GameCenter::callBackLock().heldByThisThread()) unlocked++;
        std::lock_guard<std::mutex> hold(mLock);
        mEvents.push_back(std::move(e));
        mArrived.notify_all();
    }
    std::mutex mLock;
    std::condition_variable mArrived;
    Events mEvents;
};

// The local service, with answers a test may edit (the local store never answers an element
// without an identifier) and its event lines kept.
class EditablePlatform : public GameService {
  public:
    explicit EditablePlatform(LocalGameServiceConfig config) : local(std::move(config)) {
        // The tap's state is declared before the service, so it outlives the service's last lines.
        local.setEventTap([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(mLock);
            mLines.push_back(line);
            mLine.notify_all();
        });
    }

  private:
    std::mutex mLock;
    std::condition_variable mLine;
    std::vector<std::string> mLines;
    std::vector<std::string> mDeviceLog;

  public:
    LocalGameService local;
    std::function<void(std::vector<std::optional<AchievementInfo>>&)> editAchievements;

    bool isPresent() const override { return local.isPresent(); }
    std::string systemVersion() const override { return local.systemVersion(); }
    bool isAuthenticated() const override { return local.isAuthenticated(); }
    std::optional<std::string> playerId() const override { return local.playerId(); }
    void authenticate(Done done) override { local.authenticate(std::move(done)); }
    using GameService::reportAchievement;
    using GameService::reportScore;
    void reportScore(std::string c, int64_t v, std::string post, Done done) override {
        local.reportScore(c, v, post, std::move(done));
    }
    void loadScores(std::string c, TimeScope s, int first, int count, ScoresDone done) override {
        local.loadScores(c, s, first, count, std::move(done));
    }
    void reportAchievement(std::string id, double p, std::string post, Done done) override {
        local.reportAchievement(id, p, post, std::move(done));
    }
    void loadAchievements(AchievementsDone done) override {
        auto edit = editAchievements;
        local.loadAchievements(
            [edit, done](const std::vector<std::optional<AchievementInfo>>* list, const Error* e) {
                if (!list || !edit) return done(list, e);
                auto copy = *list;
                edit(copy);
                done(&copy, e);
            });
    }
    void resetAchievements(Done done) override { local.resetAchievements(std::move(done)); }
    uint64_t addPlayerChangeObserver(std::function<void()> fn) override {
        return local.addPlayerChangeObserver(std::move(fn));
    }
    void removeObserver(uint64_t token) override { local.removeObserver(token); }
    void dispatchMain(std::function<void()> fn) override { local.dispatchMain(std::move(fn)); }
    void log(const std::string& text) override {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mDeviceLog.push_back(text);
        }
        local.log(text);
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> hold(mLock);
        return mLines;
    }
    std::vector<std::string> deviceLog() {
        std::lock_guard<std::mutex> hold(mLock);
        return mDeviceLog;
    }
    std::size_t count(const std::string& part) {
        std::lock_guard<std::mutex> hold(mLock);
        std::size_t n = 0;
        for (auto& l : mLines)
            if (l.find(part) != std::string::npos) n++;
        return n;
    }
    // Waits until n event lines contain part.
    bool waitForLines(const std::string& part, std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            platform::MainQueue::drain();
            if (count(part) >= n) return true;
            std::unique_lock<std::mutex> hold(mLock);
            if (std::chrono::steady_clock::now() > until) return false;
            mLine.wait_for(hold, std::chrono::milliseconds(20));
        }
    }
    // Manual mode: waits until n completions are held for release.
    std::vector<uint64_t> waitHeld(std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            auto held = local.heldCompletions();
            if (held.size() >= n || std::chrono::steady_clock::now() > until) return held;
            std::unique_lock<std::mutex> hold(mLock);
            mLine.wait_for(hold, std::chrono::milliseconds(5));
        }
    }
};

class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        connected::HighscoreService::sNumRequests = 0;
        platform::MainQueue::reopen();
        platform::MainQueue::drain();
    }
    void TearDown() override {
        if (service) service->shutDown();
        service.reset();
        platform::MainQueue::drain();
        core::ClassRegistry::clear();
        // An answer still ending on a callback thread may hold the platform a moment longer: the
        // last hold must be this thread's, as the service cannot be destroyed on its own thread.
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (platform && platform.use_count() > 1 && std::chrono::steady_clock::now() < until) {
            platform::MainQueue::drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(!platform || platform.use_count() == 1) << "the platform is still held elsewhere";
        platform.reset();
        EXPECT_EQ(GameCenter::callBackLock().reentries(), 0);
        EXPECT_EQ(game->unlocked.load(), 0);
    }
    LocalGameServiceConfig config() {
        LocalGameServiceConfig c;
        c.clock = [this] { return wallClock.load(); };
        return c;
    }
    // Registers the binding over this platform, makes it by name and initialises it as the game does.
    void start(const std::function<void(LocalGameServiceConfig&)>& tweak = {}) {
        LocalGameServiceConfig c = config();
        if (tweak) tweak(c);
        platform = std::make_shared<EditablePlatform>(std::move(c));
        auto p = platform;
        core::ClassRegistry::add(GameCenter::CLASS_NAME, [p] { return std::make_shared<GameCenter>(p); });
        auto made = connected::Connected::createHighscoreService();
        service = std::dynamic_pointer_cast<GameCenter>(made);
        ASSERT_TRUE(service);
        service->setWatchdog(GameCenter::WATCHDOG_MS, [this] { return watchdogClock.load(); });
        service->init(game);
    }
    std::atomic<int64_t> wallClock{kNoon};
    std::atomic<int64_t> watchdogClock{0};
    std::shared_ptr<GameListener> game = std::make_shared<GameListener>();
    std::shared_ptr<EditablePlatform> platform;
    std::shared_ptr<GameCenter> service;
};

}  // namespace bindingtest
