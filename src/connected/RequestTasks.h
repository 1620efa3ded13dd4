#pragma once
// The six request tasks: each holds what its do-operation needs, calls it on the request thread
// and then lets go of the service, the listener and its record. The post tasks keep a copy of
// the caller's record, so the caller may drop or reuse it at once.
#include <cstdint>
#include <memory>

#include "connected/Achievement.h"
#include "connected/Highscore.h"
#include "connected/HighscoreListener.h"
#include "connected/StringRef.h"

namespace connected {

class HighscoreServiceThreaded;

class RequestTask {
  public:
    virtual ~RequestTask() = default;
    virtual void run() = 0;
};

// Every task carries the service, the listener and the id; run() calls call() with them and then
// lets go of both.
class ListenerTask : public virtual RequestTask {
  public:
    ListenerTask(std::shared_ptr<HighscoreServiceThreaded> service,
                 std::shared_ptr<HighscoreListener> listener, int32_t messageID);
    void run() override;

  protected:
    virtual void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
                      int32_t messageID) = 0;

  private:
    std::shared_ptr<HighscoreServiceThreaded> mService;
    std::shared_ptr<HighscoreListener> mListener;
    int32_t mMessageID;
};

class HighscorePost : public ListenerTask {
  public:
    HighscorePost(std::shared_ptr<HighscoreServiceThreaded> service,
                  std::shared_ptr<HighscoreListener> listener, const Highscore& score, int32_t messageID);

  protected:
    void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
              int32_t messageID) override;

  private:
    std::shared_ptr<Highscore> mScore;
};

class HighscoreRetrieval : public ListenerTask {
  public:
    HighscoreRetrieval(std::shared_ptr<HighscoreServiceThreaded> service,
                       std::shared_ptr<HighscoreListener> listener, int32_t tag, StringRef table,
                       int32_t first, int32_t count, int32_t scope, int32_t messageID);

  protected:
    void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
              int32_t messageID) override;

  private:
    int32_t mTag;
    StringRef mTable;
    int32_t mFirst;
    int32_t mCount;
    int32_t mScope;
};

class AchievementPost : public ListenerTask {
  public:
    AchievementPost(std::shared_ptr<HighscoreServiceThreaded> service,
                    std::shared_ptr<HighscoreListener> listener, const Achievement& achievement,
                    int32_t messageID);

  protected:
    void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
              int32_t messageID) override;

  private:
    std::shared_ptr<Achievement> mAchievement;
};

class AchievementRetrieval : public ListenerTask {
  public:
    using ListenerTask::ListenerTask;

  protected:
    void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
              int32_t messageID) override;
};

class Login : public ListenerTask {
  public:
    using ListenerTask::ListenerTask;

  protected:
    void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
              int32_t messageID) override;
};

class Reset : public ListenerTask {
  public:
    using ListenerTask::ListenerTask;

  protected:
    void call(HighscoreServiceThreaded& service, const std::shared_ptr<HighscoreListener>& listener,
              int32_t messageID) override;
};

}  // namespace connected
