#pragma once
// The newest presented frame, handed from the presenting thread to the main thread, which shows
// it in the window and writes it as the screenshot.
#include <mutex>
#include <optional>

#include "platform/GLView.h"

namespace platform {

class FrameStore {
  public:
    // Presenting thread.
    void put(Frame&& frame) {
        std::lock_guard<std::mutex> lock(mLock);
        mFrame = std::move(frame);
        mNew = true;
    }
    // Calls show with the frame when it is new since the last call; under the lock, no copy.
    template <class Show>
    void takeNew(Show show) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mNew || !mFrame) return;
        mNew = false;
        show(*mFrame);
    }
    // The window lost its picture: the next takeNew shows the newest frame again.
    void markStale() {
        std::lock_guard<std::mutex> lock(mLock);
        mNew = mFrame.has_value();
    }
    // A copy of the newest frame; empty when nothing was presented.
    std::optional<Frame> latest() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mFrame;
    }

  private:
    mutable std::mutex mLock;
    std::optional<Frame> mFrame;
    bool mNew = false;
};

}  // namespace platform
