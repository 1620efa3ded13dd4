#pragma once
// Creation of the online score service.
#include <memory>

namespace connected {

class HighscoreService;

class Connected {
  public:
    static constexpr const char* SERVICE_CLASS = "connected.gamecenter.GameCenter";
    // The service made by its registered class name; null while that class is not registered.
    static std::shared_ptr<HighscoreService> createHighscoreService();
};

}  // namespace connected
