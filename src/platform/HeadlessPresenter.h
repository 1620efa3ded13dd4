#pragma once
// Headless runs: frames are shown nowhere and there are no window events; the main thread only
// waits for queued work.
#include "platform/Presenter.h"

namespace platform {

class HeadlessPresenter : public Presenter {
  public:
    bool open(std::string&) override { return true; }
    bool showsFrames() const override { return false; }
    void startInput(InputSink*) override {}
    void pump(int timeoutMs, HostEvents* events) override;
    void show(FrameStore&) override {}
};

}  // namespace platform
