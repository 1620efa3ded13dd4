#pragma once
// Writes an upright frame as an 8-bit RGBA PNG (alpha forced opaque: the window shows it so).
#include <string>

#include "platform/GLView.h"

namespace platform {

class PngWriter {
  public:
    // False with error set when the file cannot be written.
    static bool write(const std::string& path, const Frame& frame, std::string& error);
};

}  // namespace platform
