#pragma once
// The game clock: the platform's millisecond clock (epoch at start plus monotonic time).
#include <cstdint>

namespace game {

class GameTimer {
  public:
    static int64_t currentTimeMillis();
};

}  // namespace game
