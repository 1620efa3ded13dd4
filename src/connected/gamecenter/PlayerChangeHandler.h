#pragma once
// The platform side of the binding: hears the platform's change of signed-in player and runs
// the sign-in on the main thread. Its listener is the one given to init; its service the
// binding. Both are emptied at shut-down, after which it answers nothing.
#include <cstdint>
#include <memory>
#include <mutex>

#include "connected/HighscoreListener.h"

namespace connected::gamecenter {

class GameCenter;
struct GameCenterRequest;

class PlayerChangeHandler : public std::enable_shared_from_this<PlayerChangeHandler> {
  public:
    void setListener(std::shared_ptr<HighscoreListener> listener);
    void setService(std::shared_ptr<GameCenter> service);
    std::shared_ptr<HighscoreListener> getListener() const;
    std::shared_ptr<GameCenter> getService() const;

    // On the thread that reports the change: the new player id to the listener, under the
    // callback lock.
    void authenticationChanged();
    // Queues authenticateLocalUser on the main thread and returns.
    void authenticateInMainThread(const std::shared_ptr<GameCenterRequest>& request);
    // Main thread: answers at once when a player is signed in, else asks the platform to sign in.
    void authenticateLocalUser(const std::shared_ptr<GameCenterRequest>& request);

  private:
    mutable std::mutex mLock;
    std::shared_ptr<HighscoreListener> mListener;
    std::shared_ptr<GameCenter> mService;
};

}  // namespace connected::gamecenter
