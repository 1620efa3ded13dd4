/*
 * Holds the arguments of one request until its thread runs it. The service creates a task on the
 * caller's thread; run later passes the stored values to the matching do-operation through call,
 * then lets go of the service and the listener.
 */
#include "connected/RequestTasks.h"

#include "connected/HighscoreServiceThreaded.h"

namespace connected {

ListenerTask::ListenerTask(std::shared_ptr<HighscoreServiceThreaded> service,
                           std::shared_ptr<HighscoreListener> listener, int32_t messageID)
    : mService(std::move(service)), mListener(std::move(listener)), mMessageID(messageID) {}

// A task runs once, since a second run would find mService empty. The references are dropped here
// because closures may still hold the task; if this was the last one to the service, its
// destructor runs on this thread.
void ListenerTask::run() {
    call(*mService, mListener, mMessageID);
    mService.reset();
    mListener.reset();
}

// Copies the score, so changes the caller makes after posting do not reach a request that is still
// waiting.
HighscorePost::HighscorePost(std::shared_ptr<HighscoreServiceThreaded> service,
                             std::shared_ptr<HighscoreListener> listener, const Highscore& score,
                             int32_t messageID)
    : ListenerTask(std::move(service), std::move(listener), messageID),
      mScore(std::make_shared<Highscore>(score)) {}

void HighscorePost::call(HighscoreServiceThreaded& service,
                         const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    service.doPostHighScore(listener, mScore, messageID);
    // The do-operation receives a reference to this very member, so it must copy the pointer if it
    // needs the score after returning.
    mScore.reset();
}

HighscoreRetrieval::HighscoreRetrieval(std::shared_ptr<HighscoreServiceThreaded> service,
                                       std::shared_ptr<HighscoreListener> listener, int32_t tag,
                                       StringRef table, int32_t first, int32_t count, int32_t scope,
                                       int32_t messageID)
    : ListenerTask(std::move(service), std::move(listener), messageID),
      mTag(tag),
      mTable(std::move(table)),
      mFirst(first),
      mCount(count),
      mScope(scope) {}

// The values go on unchecked, as the caller gave them; a scope of 2, for today, arrives as 2.
void HighscoreRetrieval::call(HighscoreServiceThreaded& service,
                              const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    service.doRetrieveHighscore(mTag, listener, mTable, mFirst, mCount, mScope, messageID);
}

// Copies the achievement for the same reason as a score post.
AchievementPost::AchievementPost(std::shared_ptr<HighscoreServiceThreaded> service,
                                 std::shared_ptr<HighscoreListener> listener, const Achievement& achievement,
                                 int32_t messageID)
    : ListenerTask(std::move(service), std::move(listener), messageID),
      mAchievement(std::make_shared<Achievement>(achievement)) {}

void AchievementPost::call(HighscoreServiceThreaded& service,
                           const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    service.doPostAchievement(listener, mAchievement, messageID);
    // As with the score, only a pointer copied by the do-operation keeps the achievement beyond
    // this line.
    mAchievement.reset();
}

void AchievementRetrieval::call(HighscoreServiceThreaded& service,
                                const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    service.doRetrieveAchievements(listener, messageID);
}

// Reached only once a thread runs; if none could be started, the service itself reports the
// failure.
void Login::call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
                 int32_t messageID) {
    service.doLogin(listener, messageID);
}

void Reset::call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
                 int32_t messageID) {
    service.doReset(listener, messageID);
}

}  // namespace connected
