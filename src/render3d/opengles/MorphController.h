#pragma once
// Chooses the two morph targets a static mesh blends and the factor between them (0 = target 0,
// FM::ONE = target 1). The mesh reads the values at each drawing; the owner changes them at any
// time.
#include <cstdint>

namespace render3d::opengles {

class MorphController {
  public:
    static constexpr const char* CLASS_NAME = "render3d.opengles.MorphController";

    virtual ~MorphController() = default;

    const char* getClassTypeName() const { return CLASS_NAME; }
    virtual int32_t getTarget0() const { return mTarget0; }
    virtual int32_t getTarget1() const { return mTarget1; }
    virtual int32_t getFactor() const { return mFactor; }
    virtual void set(int32_t target0, int32_t target1, int32_t factor) {
        mTarget0 = target0;
        mTarget1 = target1;
        mFactor = factor;
    }

  private:
    int32_t mTarget0 = 0;
    int32_t mTarget1 = 0;
    int32_t mFactor = 0;
};

}  // namespace render3d::opengles
