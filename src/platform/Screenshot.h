#pragma once
// The --screenshot file: checked before the first frame, so a path that cannot be written fails
// the start instead of the end of a run; written at exit from the newest presented frame.
#include <string>

#include "platform/FrameStore.h"

namespace platform {

class Screenshot {
  public:
    explicit Screenshot(std::string path) : mPath(std::move(path)) {}

    bool wanted() const { return !mPath.empty(); }
    const std::string& path() const { return mPath; }

    // False with error set when the file cannot be created or overwritten. A file made to find
    // out is removed again.
    bool checkWritable(std::string& error) const;
    // Writes the newest frame. When no frame was presented nothing is written: a picture of no
    // frame would show nothing the game drew; that is reported in one log line.
    bool write(const FrameStore& frames, std::string& error) const;

  private:
    std::string mPath;
};

}  // namespace platform
