#pragma once
// A timed cubic spline through n 3D keys with Catmull-Rom tangents at the inner keys; the end
// tangents stay 0, so the curve starts and ends at rest. Use: construct, setPoint every key,
// setup, then eval and read getX/getY/getZ; a changed key needs another setup.
#include "base/Types.h"

namespace mathf {

class Vector3D;

class SplineCatmulRom {
  public:
    // n is the key count, at least 1 (a smaller one throws core::IndexOutOfBoundsException).
    explicit SplineCatmulRom(int n);

    const char* getClassTypeName() const { return "mathf.SplineCatmulRom"; }

    float getX() const { return mX; }
    float getY() const { return mY; }
    float getZ() const { return mZ; }
    // Key times must increase strictly; an index outside 0..n-1 throws.
    void setPoint(int index, float time, float x, float y, float z);
    void setPoint(int index, float time, const Vector3D& v);
    void setup() { setup(2.0f); }
    // tangent[i] = (key[i+1] - key[i-1]) / d for the inner keys; times are not taken into
    // account, each segment counts as a unit interval.
    void setup(float d);
    // The point at the time u · (time of the last key), clamped to the first and last key; a NaN
    // u gives the first key.
    void eval(float u);

  private:
    int mCount;
    core::Array<float> mTime, mKeyX, mKeyY, mKeyZ, mTanX, mTanY, mTanZ;
    float mX = 0.0f, mY = 0.0f, mZ = 0.0f;
};

}  // namespace mathf
