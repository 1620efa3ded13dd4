#include "platform/PictureFit.h"

#include <algorithm>
#include <cstdint>

namespace platform {

PictureRect fitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
    PictureRect r;
    if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return r;
    // The side that limits the scale fills the window; the other keeps the aspect (64-bit: no
    // overflow for any window size).
    if (int64_t{windowWidth} * pictureHeight <= int64_t{windowHeight} * pictureWidth) {
        r.width = windowWidth;
        r.height = static_cast<int>(int64_t{windowWidth} * pictureHeight / pictureWidth);
    } else {
        r.height = windowHeight;
        r.width = static_cast<int>(int64_t{windowHeight} * pictureWidth / pictureHeight);
    }
    r.x = (windowWidth - r.width) / 2;
    r.y = (windowHeight - r.height) / 2;
    return r;
}

bool windowToPicture(const PictureRect& shown, int pictureWidth, int pictureHeight, float wx, float wy,
                     float& px, float& py) {
    if (shown.width <= 0 || shown.height <= 0) {
        px = 0;
        py = 0;
        return false;
    }
    const float fx = (wx - static_cast<float>(shown.x)) / static_cast<float>(shown.width);
    const float fy = (wy - static_cast<float>(shown.y)) / static_cast<float>(shown.height);
    const bool inside = fx >= 0 && fx < 1 && fy >= 0 && fy < 1;
    // Clamped just inside the last pixel, so the point still truncates to one of the picture's.
    const float maxX = static_cast<float>(pictureWidth) - 0.001f,
                maxY = static_cast<float>(pictureHeight) - 0.001f;
    px = std::clamp(fx * static_cast<float>(pictureWidth), 0.0f, maxX);
    py = std::clamp(fy * static_cast<float>(pictureHeight), 0.0f, maxY);
    return inside;
}

int largestScaleThatFits(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, int maxScale) {
    int best = 1;
    for (int s = 2; s <= maxScale; ++s)
        if (int64_t{pictureWidth} * s <= areaWidth && int64_t{pictureHeight} * s <= areaHeight) best = s;
    return best;
}

}  // namespace platform
