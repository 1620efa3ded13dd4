#include "connected/RequestTasks.h"

#include "connected/HighscoreServiceThreaded.h"

namespace connected {

HighscorePost::HighscorePost(std::shared_ptr<HighscoreServiceThreaded> service,
                             std::shared_ptr<HighscoreListener> listener, const Highscore& score,
                             int32_t messageID)
    : mService(std::move(service)),
      mListener(std::move(listener)),
      mScore(std::make_shared<Highscore>(score)),
      mMessageID(messageID) {}

void HighscorePost::run() {
    mService->doPostHighScore(mListener, mScore, mMessageID);
    mService.reset();
    mListener.reset();
    mScore.reset();
}

HighscoreRetrieval::HighscoreRetrieval(std::shared_ptr<HighscoreServiceThreaded> service,
                                       std::shared_ptr<HighscoreListener> listener, int32_t tag,
                                       StringRef table, int32_t first, int32_t count, int32_t scope,
                                       int32_t messageID)
    : mService(std::move(service)),
      mListener(std::move(listener)),
      mTag(tag),
      mTable(std::move(table)),
      mFirst(first),
      mCount(count),
      mScope(scope),
      mMessageID(messageID) {}

void HighscoreRetrieval::run() {
    mService->doRetrieveHighscore(mTag, mListener, mTable, mFirst, mCount, mScope, mMessageID);
    mService.reset();
    mListener.reset();
}

AchievementPost::AchievementPost(std::shared_ptr<HighscoreServiceThreaded> service,
                                 std::shared_ptr<HighscoreListener> listener, const Achievement& achievement,
                                 int32_t messageID)
    : mService(std::move(service)),
      mListener(std::move(listener)),
      mAchievement(std::make_shared<Achievement>(achievement)),
      mMessageID(messageID) {}

void AchievementPost::run() {
    mService->doPostAchievement(mListener, mAchievement, mMessageID);
    mService.reset();
    mListener.reset();
    mAchievement.reset();
}

ListenerTask::ListenerTask(std::shared_ptr<HighscoreServiceThreaded> service,
                           std::shared_ptr<HighscoreListener> listener, int32_t messageID)
    : mService(std::move(service)), mListener(std::move(listener)), mMessageID(messageID) {}

void ListenerTask::run() {
    call(*mService, mListener, mMessageID);
    mService.reset();
    mListener.reset();
}

void AchievementRetrieval::call(HighscoreServiceThreaded& service,
                                const std::shared_ptr<HighscoreListener>& listener, int32_t messageID) {
    service.doRetrieveAchievements(listener, messageID);
}

void Login::call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
                 int32_t messageID) {
    service.doLogin(listener, messageID);
}

void Reset::call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
                 int32_t messageID) {
    service.doReset(listener, messageID);
}

}  // namespace connected
