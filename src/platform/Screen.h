#pragma once
// The device screen: the size of the surface the game draws on (portrait, 320x480 by default).
// The shell sets it from --screen before anything reads it.
#include <atomic>

namespace platform {

class Screen {
  public:
    static void setSize(int width, int height);
    static int width();
    static int height();
};

}  // namespace platform
