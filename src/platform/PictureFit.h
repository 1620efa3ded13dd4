#pragma once
// Where the window shows the game's upright picture: scaled as large as the window allows with
// its aspect kept, centred, the rest of the window black; and a window point back to a point of
// the picture. No SDL here, so the arithmetic is testable on its own.

namespace platform {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The rectangle of the window that shows a picture of pictureWidth x pictureHeight. Empty when a
// size is not above 0.
PictureRect fitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

// A window point (pixels, continuous) to a picture point. False when the point lies outside
// the picture (on the black borders); the point is then clamped to the picture's edge, as a
// drag that leaves the picture keeps to its edge.
bool windowToPicture(const PictureRect& shown, int pictureWidth, int pictureHeight, float wx, float wy,
                     float& px, float& py);

// The largest whole scale, 1 to maxScale, at which a picture fits an area (1 when none does).
int largestScaleThatFits(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, int maxScale);

}  // namespace platform
