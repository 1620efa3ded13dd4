/*
 * Keeps timed 3D keys in one array per coordinate and evaluates a cubic Hermite curve through
 * them. setPoint fills the keys, setup derives the inner tangents from the neighbouring keys, and
 * eval finds the segment for a time and blends its two keys and two tangents. The result stays in
 * mX, mY and mZ until the next eval.
 */
#include "mathf/SplineCatmulRom.h"

#include <string>

#include "mathf/Vector3D.h"

namespace mathf {

namespace {
// Runs while mCount is initialized, before the arrays are sized, so a negative n is refused before
// its cast to std::size_t could ask for a huge array.
int checkedCount(int n) {
    if (n < 1)
        throw core::IndexOutOfBoundsException("a spline needs at least one key, not " + std::to_string(n));
    return n;
}
}  // namespace

SplineCatmulRom::SplineCatmulRom(int n)
    : mCount(checkedCount(n)),
      mTime(static_cast<std::size_t>(n)),
      mKeyX(static_cast<std::size_t>(n)),
      mKeyY(static_cast<std::size_t>(n)),
      mKeyZ(static_cast<std::size_t>(n)),
      mTanX(static_cast<std::size_t>(n)),
      mTanY(static_cast<std::size_t>(n)),
      mTanZ(static_cast<std::size_t>(n)) {}

void SplineCatmulRom::setPoint(int index, float time, float x, float y, float z) {
    (void)mTime[index];  // refuses a bad index before anything is stored
    mTime[index] = time;
    mKeyX[index] = x;
    mKeyY[index] = y;
    mKeyZ[index] = z;
}

void SplineCatmulRom::setPoint(int index, float time, const Vector3D& v) {
    setPoint(index, time, v.x, v.y, v.z);
}

void SplineCatmulRom::setup(float d) {
    for (int i = 1; i < mCount - 1; ++i) {
        mTanX[i] = (mKeyX[i + 1] - mKeyX[i - 1]) / d;
        mTanY[i] = (mKeyY[i + 1] - mKeyY[i - 1]) / d;
        mTanZ[i] = (mKeyZ[i + 1] - mKeyZ[i - 1]) / d;
    }
}

void SplineCatmulRom::eval(float u) {
    const int last = mCount - 1;
    const float endTime = mTime[last];
    const float a = endTime * u;
    if (!(a > mTime[0])) {  // also a NaN time
        mX = mKeyX[0];
        mY = mKeyY[0];
        mZ = mKeyZ[0];
        return;
    }
    if (a >= endTime) {
        mX = mKeyX[last];
        mY = mKeyY[last];
        mZ = mKeyZ[last];
        return;
    }
    // i stops at last - 1, so key i + 1 exists. With times 0, 1, 3 and u = 0.5, a is 1.5, i
    // becomes 1 and s is 0.25.
    int i = 0;
    while (i < last - 1 && !(a <= mTime[i + 1])) ++i;
    const float s = (a - mTime[i]) / (mTime[i + 1] - mTime[i]);
    const float r = 1.0f - s;
    // The two key weights add up to 1: s = 0.25 gives h00 = 0.84375 and h01 = 0.15625.
    const float h00 = (1.0f + 2.0f * s) * (r * r);
    const float h10 = s * (r * r);
    const float h01 = s * s * (3.0f - 2.0f * s);
    const float h11 = s * s * (s - 1.0f);
    mX = h10 * mTanX[i] + h00 * mKeyX[i] + h01 * mKeyX[i + 1] + h11 * mTanX[i + 1];
    mY = h10 * mTanY[i] + h00 * mKeyY[i] + h01 * mKeyY[i + 1] + h11 * mTanY[i + 1];
    mZ = h10 * mTanZ[i] + h00 * mKeyZ[i] + h01 * mKeyZ[i + 1] + h11 * mTanZ[i + 1];
}

}  // namespace mathf
