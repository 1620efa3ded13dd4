#pragma once
// The game's application delegate: installs the game's GL view, starts the game once the start
// thread has made the game object, and forwards focus loss and gain to the game loop.
#include <atomic>

#include "platform/AppDelegate.h"

class VortanaAppDelegate : public platform::AppDelegate {
public:
    using platform::AppDelegate::AppDelegate;

    void didFinishLaunching() override;
    void applicationWillResignActive() override;
    void applicationDidBecomeActive() override;
    void cleanup() override {}

    bool hasStartedGame() const { return mStarted.load(); }

private:
    std::atomic<bool> mStarted{false};
};
