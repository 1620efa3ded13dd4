#pragma once
// The lifecycle object: the host makes one on the start thread and calls startApp, pauseApp and
// destroyApp. The first startApp creates the game object, with the factory the application
// installs, and hands it this object.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "base/Types.h"
#include "platform/Lifecycle.h"

namespace core {

class MainThread;

class Corelet : public platform::Lifecycle, public std::enable_shared_from_this<Corelet> {
  public:
    virtual const char* getClassTypeName() const { return "core.Corelet"; }

    void startApp() override;
    void pauseApp() override;
    void destroyApp(bool unconditional) override;

    // The fixed application property table; any other key (null included) has no value.
    virtual std::optional<String> getAppProperty(const String& key);
    std::optional<String> getAppProperty(std::optional<String> key) {
        return key ? getAppProperty(*key) : std::nullopt;
    }

    // Makes the game object and registers it as the game-loop singleton (game::Game::create in
    // the application). Without one, startApp throws core::Exception.
    using GameFactory = std::function<std::shared_ptr<MainThread>()>;
    static void setGameFactory(GameFactory factory);

    // The game object held by the lifecycle; empty until the first startApp.
    static std::shared_ptr<MainThread> getMainThread() { return mainThread.load(); }
    static void Corelet_globalStaticDestroy();

  private:
    static std::atomic<std::shared_ptr<MainThread>> mainThread;
};

}  // namespace core
