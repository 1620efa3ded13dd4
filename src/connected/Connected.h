#pragma once
// Where the game gets its online service: the class registered as
// "connected.gamecenter.GameCenter", made by name.
#include <memory>

#include "connected/HighscoreService.h"

namespace connected {

class Connected {
  public:
    static constexpr const char* SERVICE_CLASS = "connected.gamecenter.GameCenter";
    // A new service of the registered class, not yet initialised; null when none is registered.
    static std::shared_ptr<HighscoreService> createHighscoreService();
};

}  // namespace connected
