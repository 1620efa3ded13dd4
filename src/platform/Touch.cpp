/*
 * Hands out touch keys and does the geometry between the upright picture and the device screen.
 */
#include "platform/Touch.h"

namespace platform {

int32_t TouchKeys::next() {
    int32_t key = mNext;
    // 0x7FFFFFFE and 0x7FFFFFFF mark free slots of the game's int-keyed table.
    mNext = mNext >= 0x7FFFFFFD ? 1 : mNext + 1;
    return key;
}

// On a 320 x 480 device under orientation 2, the upright point (100, 50) becomes the view point
// (320 - 50, 100) = (270, 100).
void viewPointFromUpright(float ux, float uy, int orientation, int deviceWidth, int deviceHeight, float& vx,
                          float& vy) {
    const float wd = static_cast<float>(deviceWidth);
    const float hd = static_cast<float>(deviceHeight);
    switch (orientation) {
        case 2:
            vx = wd - uy;
            vy = ux;
            break;
        case 3:
            vx = wd - ux;
            vy = hd - uy;
            break;
        case 4:
            vx = uy;
            vy = hd - ux;
            break;
        default:
            vx = ux;
            vy = uy;
            break;
    }
}

void uprightSize(int orientation, int deviceWidth, int deviceHeight, int& width, int& height) {
    // Quarter turns swap the sides; a half turn keeps them.
    bool turned = orientation == 2 || orientation == 4;
    width = turned ? deviceHeight : deviceWidth;
    height = turned ? deviceWidth : deviceHeight;
}

}  // namespace platform
