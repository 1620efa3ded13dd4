#pragma once
// Touches as the runtime's multi-touch view reports them: one set per platform event, each touch
// with a key that stays the same from its start to its end, a phase, a point in view (device
// screen) coordinates and the time the platform took it in. Keys are small positive numbers,
// never the hash table's marker values.
#include <cstdint>
#include <vector>

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int32_t key = 0;
    TouchPhase phase = TouchPhase::Began;
    float x = 0.0f;
    float y = 0.0f;
    // Milliseconds of the platform clock (Clock::currentTimeMillis) when the event arrived; read
    // once here so that everyone downstream sees the same time.
    int64_t time = 0;
};

using TouchSet = std::vector<Touch>;

// Hands out touch keys: 1, 2, 3 ... and around again before the reserved top values.
class TouchKeys {
  public:
    explicit TouchKeys(int32_t first = 1) : mNext(first) {}
    int32_t next();

  private:
    int32_t mNext;
};

// The inverse of the upright presentation (see GLView.h): a point of the upright picture
// (window coordinates, scaled to the picture's size) to device view coordinates, in continuous
// coordinates. With the game's rotation of view points into the logical screen, an integer
// upright point comes back as the same logical point.
//   orientation 2: view (Wd - y, x);  3: (Wd - x, Hd - y);  4: (y, Hd - x);  other: (x, y)
void viewPointFromUpright(float ux, float uy, int orientation, int deviceWidth, int deviceHeight, float& vx,
                          float& vy);
// The size of the upright picture of a device screen under an orientation.
void uprightSize(int orientation, int deviceWidth, int deviceHeight, int& width, int& height);

}  // namespace platform
