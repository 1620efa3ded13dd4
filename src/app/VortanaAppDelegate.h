#pragma once
// The game's application delegate: installs the game's GL view, starts the game once the start
// thread has made the game object, and forwards focus loss and gain to the game loop.
#include <atomic>

#include "platform/AppDelegate.h"
#include "platform/InputSink.h"

class VortanaAppDelegate : public platform::AppDelegate, public platform::InputSink {
  public:
    using platform::AppDelegate::AppDelegate;

    void didFinishLaunching() override;
    void applicationWillResignActive() override;
    void applicationDidBecomeActive() override;
    void cleanup() override {}
    platform::InputSink* inputSink() override { return this; }

    // Touch delivery: every touch of one set goes to the canvas as a multitap event under one
    // hold of the input lock; keys go to the canvas as the platform canvas forwards them.
    void processTouches(const platform::TouchSet& touches);
    void touchesEvent(const platform::TouchSet& touches) override { processTouches(touches); }
    void keyPressed(int32_t code) override;
    void keyReleased(int32_t code) override;
    // Scripted focus changes take the window's path.
    void focusChanged(bool gained) override {
        if (gained)
            applicationDidBecomeActive();
        else
            applicationWillResignActive();
    }

    // A scripted action runs between frames under the game-thread lock, as a click's would.
    void postAction(int32_t word) override;

    bool hasStartedGame() const { return mStarted.load(); }

  private:
    std::atomic<bool> mStarted{false};
};
