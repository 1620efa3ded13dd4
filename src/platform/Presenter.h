#pragma once
// Where the host shows finished frames and where its main-thread events come from: a window, or
// nothing for headless runs. The host drives either through this one interface.
#include <string>

#include "platform/FrameStore.h"
#include "platform/InputSink.h"

namespace platform {

// What the presenter's events mean to the host; called on the main thread from pump.
class HostEvents {
  public:
    virtual ~HostEvents() = default;
    // The window was closed.
    virtual void quitRequested() = 0;
    virtual void focusLost() = 0;
    virtual void focusGained() = 0;
    // The physical orientation presented frames are turned upright by; input maps back by it.
    virtual int orientation() const = 0;
};

class Presenter {
  public:
    virtual ~Presenter() = default;

    // False with error set to one line naming what failed.
    virtual bool open(std::string& error) = 0;
    // Whether presented frames are shown, so they must be read back for it.
    virtual bool showsFrames() const = 0;
    // From now on input goes to sink (null: nowhere) and focus changes are reported.
    virtual void startInput(InputSink* sink) = 0;
    // Main thread: waits up to timeoutMs for an event or main-queue work (0: takes only what is
    // there) and hands each event to events; null events drops them, as at shutdown.
    virtual void pump(int timeoutMs, HostEvents* events) = 0;
    // Main thread: shows the newest frame when there is one not shown yet.
    virtual void show(FrameStore& frames) = 0;
};

}  // namespace platform
