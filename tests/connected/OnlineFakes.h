/*
 * Test doubles for both ends of the score and achievement flow. A request on the fake service
 * draws a message id, reports percent 0 to its listener at once, and is then stored with that id;
 * posts are also queued in the base class cache in between. A test later looks the request up by
 * id, and for posts completePost drives the final callbacks. The recording listener turns what it
 * receives into short strings that a test drains and compares.
 */
#pragma once
// A listener that writes down every callback, and a service whose requests behave as the threaded
// layer's do (message id, announcement, cache entry for posts) but wait until the test completes
// them, under the callback lock, as the binding would (a confirmed post leaves the cache).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Format.h"
#include "connected/HighscoreListener.h"
#include "connected/HighscoreService.h"

namespace onlinetest {

using connected::StringRef;

// Callbacks may come from several threads, so add and take both hold mLock around events. Messages
// are recorded just as present or absent, and tables, scores and player ids are left out of the
// strings.
class RecordingListener : public virtual connected::HighscoreListener {
  public:
    std::vector<std::string> events;

    void onFailure(int32_t code, const StringRef& message, int32_t id) override {
        add(core::msg("failure ", code, " id=", id, message ? " with message" : ""));
    }
    void onProgress(int32_t kind, int32_t percent, const StringRef& message, int32_t id) override {
        add(core::msg("progress ", kind, " ", percent, " id=", id, message ? " with message" : ""));
    }
    void onHighscoreRetrieved(int32_t tag, const StringRef& table,
                              const connected::HighscoreArray& scores) override {
        add(core::msg("scores ", tag));
    }
    void onAchievementsRetrieved(const connected::AchievementArray& achievements) override {
        add("achievements");
    }
    void onPlayerIDChanged(const StringRef& player) override { add("player"); }
    void onReset() override { add("reset"); }

    // Swapping with an empty vector returns the events so far and clears the list in one locked
    // step, so an event added meanwhile lands in the next take and is neither lost nor seen twice.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> hold(mLock);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

  private:
    void add(std::string e) {
        std::lock_guard<std::mutex> hold(mLock);
        events.push_back(std::move(e));
    }
    std::mutex mLock;
};

class FakeService : public connected::HighscoreService {
  public:
    // kind is the number passed to announce: 0 for posts, 1 for both retrievals, 2 for login, 3
    // for reset. score and achievement are null except in the matching post.
    struct Request {
        int32_t kind;
        int32_t id;
        std::weak_ptr<connected::HighscoreListener> listener;  // the service may be its own listener
        std::shared_ptr<connected::Highscore> score;
        std::shared_ptr<connected::Achievement> achievement;
        // Value of callbacksLocked when the request was stored, after its announcement, so a test
        // can tell whether the call came while the callback lock was held.
        bool underCallbackLock;
    };
    std::vector<Request> requests;             // in the order they were made
    StringRef player;                          // the signed-in player getPlayerID answers
    std::atomic<bool> callbacksLocked{false};  // the callback lock is held
    int lockCount = 0;                         // times the callback lock was taken

    StringRef getPlayerID() override { return player; }

    void postHighScore(const std::shared_ptr<connected::HighscoreListener>& listener,
                       const std::shared_ptr<connected::Highscore>& score) override {
        // The id must exist before the cache entry, because completePost later removes the entry
        // by this same id.
        const int32_t id = announce(0, listener);
        queueHighscorePost(score, id);
        requests.push_back({0, id, listener, score, nullptr, callbacksLocked});
    }
    void postAchievement(const std::shared_ptr<connected::HighscoreListener>& listener,
                         const std::shared_ptr<connected::Achievement>& achievement) override {
        const int32_t id = announce(0, listener);
        queueAchievementPost(achievement, id);
        requests.push_back({0, id, listener, nullptr, achievement, callbacksLocked});
    }
    void retrieveHighscore(int32_t tag, const std::shared_ptr<connected::HighscoreListener>& listener,
                           const StringRef& table, int32_t first, int32_t count, int32_t scope) override {
        requests.push_back({1, announce(1, listener), listener, nullptr, nullptr, callbacksLocked});
    }
    void retrieveAchievements(const std::shared_ptr<connected::HighscoreListener>& listener) override {
        requests.push_back({1, announce(1, listener), listener, nullptr, nullptr, callbacksLocked});
    }
    void login(const std::shared_ptr<connected::HighscoreListener>& listener) override {
        requests.push_back({2, announce(2, listener), listener, nullptr, nullptr, callbacksLocked});
    }
    void reset(const std::shared_ptr<connected::HighscoreListener>& listener) override {
        requests.push_back({3, announce(3, listener), listener, nullptr, nullptr, callbacksLocked});
    }
    void lockCallbacks() override {
        mCallbackLock.lock();
        callbacksLocked = true;
        lockCount++;
    }
    void unlockCallbacks() override {
        // Cleared while the mutex is still held; after unlocking, this write could overwrite the
        // true set by the next holder.
        callbacksLocked = false;
        mCallbackLock.unlock();
    }

    // Completes a post the way the binding does: percent 100, then code 2 or the confirmation.
    void completePost(int32_t id, bool ok) {
        // Done before locking, so an unknown id throws with the callback lock still free. The
        // shared pointer keeps the listener alive through the callbacks.
        const auto listener = find(id).listener.lock();
        lockCallbacks();
        listener->onProgress(0, 100, nullptr, id);
        if (ok)
            dequeueCacheEntries(id);
        else
            listener->onFailure(2, nullptr, id);
        unlockCallbacks();
    }

    Request find(int32_t id) const {
        for (const Request& r : requests)
            if (r.id == id) return r;
        throw std::logic_error("no such request");
    }

  private:
    // Calls the listener without taking the callback lock, since a caller may already hold it and
    // std::mutex cannot be locked twice by one thread.
    int32_t announce(int32_t kind, const std::shared_ptr<connected::HighscoreListener>& listener) {
        const int32_t id = generateMessageID();
        listener->onProgress(kind, 0, nullptr, id);
        return id;
    }

    std::mutex mCallbackLock;
};

}  // namespace onlinetest
