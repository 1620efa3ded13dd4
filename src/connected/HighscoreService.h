#pragma once
// The online score service over the platform's game service, made by registered class name.
// These are the operations the game object's flow calls.
#include "connected/HighscoreListener.h"

namespace connected {

class HighscoreService {
  public:
    virtual ~HighscoreService() = default;
    // Remembers the listener for player changes and starts observing them.
    virtual void init(const std::shared_ptr<HighscoreListener>& listener) = 0;
    // The lock under which the service calls the listener for finished requests.
    virtual void lockCallbacks() = 0;
    virtual void unlockCallbacks() = 0;
    virtual void shutDown() = 0;
};

}  // namespace connected
