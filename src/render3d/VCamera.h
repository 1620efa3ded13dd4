#pragma once
// The renderer's fixed-point view camera: position, rotation (three axis columns; the camera
// looks along its Z axis), field of view, near and far distances and the viewport size, from
// which it derives the six planes of its view frustum. Planes 0 and 1 are the sides, 2 the
// bottom, 3 the top, 4 the near and 5 the far plane; every normal points into the frustum. A
// placed plane is a normal n and a distance d: p is inside when the fixed-point dot of n and p
// is at least d.
//
// Mended against the plain formulas: setupView with a height or an aspect of 0 and lookAt with
// the eye on the target leave the camera as it was (logged once); the box test sums in 64 bits.
#include <array>
#include <cstdint>

#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"

namespace render3d {

class VCamera {
  public:
    using Normals = std::array<core::Point3D, 6>;
    using Distances = std::array<int32_t, 6>;

    static constexpr int32_t DEFAULT_FOV = 750;
    static constexpr int32_t ALL_PLANES = 0x3F;
    // |d.y| above this (of ONE) looks too steeply for the Y axis to serve as up.
    static constexpr int32_t STEEP = 900;

    VCamera();
    virtual ~VCamera() = default;

    virtual core::Matrix33& getRotation() { return mRotation; }
    virtual core::Point3D& getPosition() { return mPosition; }
    virtual void beginScene() {}
    virtual void endScene() {}
    virtual void setFOV(int32_t fov);
    virtual int32_t getFOV() const { return mFov; }
    virtual void setNearFar(int32_t near, int32_t far);
    virtual int32_t getNear() const { return mNear; }
    virtual int32_t getFar() const { return mFar; }
    virtual int32_t getWidth() const { return mWidth; }
    virtual int32_t getHeight() const { return mHeight; }
    virtual void setupView(int32_t width, int32_t height);
    virtual void setPosition(const core::Point3D& position);
    virtual void setOrientation(const core::Matrix33& rotation);
    virtual void lookAt(const core::Point3D& eye, const core::Point3D& target);
    virtual void lookAt(const core::Point3D& target);
    virtual void updateWorld();
    virtual int32_t getActivePlanes() const { return mActivePlanes; }
    virtual void setActivePlanes(int32_t mask) { mActivePlanes = mask; }
    virtual void resetActivePlanes() { mActivePlanes = ALL_PLANES; }
    // -1 when the box (centre, half extents) is at least partly inside the object-space
    // frustum, else the index of a plane that rejects it; hint is tried first (-1: none).
    virtual int32_t centeredBoxInFrustum(int32_t cx, int32_t cy, int32_t cz, int32_t hx, int32_t hy,
                                         int32_t hz, int32_t hint);
    // rotation may be null (an object without rotation).
    virtual void transformToObjectSpace(const core::Point3D& position, const core::Matrix33* rotation);
    // An object-space frustum that rejects nothing, for an object drawn at a scale the planes do
    // not follow.
    virtual void acceptAllInObjectSpace();
    virtual void updateFrustum(const core::Point3D& position, const core::Matrix33& rotation,
                               Normals& normals, Distances& distances);

    int32_t getHalfWidth() const { return mHalfWidth; }
    int32_t getHalfHeight() const { return mHalfHeight; }
    const Normals& getCameraPlanes() const { return mCameraPlanes; }
    const Normals& getWorldNormals() const { return mWorldNormals; }
    const Distances& getWorldDistances() const { return mWorldDistances; }
    const core::Point3D& getObjectPosition() const { return mObjectPosition; }
    const core::Matrix33& getObjectRotation() const { return mObjectRotation; }
    const Normals& getObjectNormals() const { return mObjectNormals; }
    const Distances& getObjectDistances() const { return mObjectDistances; }

  private:
    core::Point3D mPosition;
    core::Matrix33 mRotation;
    core::Point3D mObjectPosition;
    core::Matrix33 mObjectRotation;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFov = DEFAULT_FOV;
    int32_t mNear = 0;
    int32_t mFar = 0;
    int32_t mHalfWidth = 0;
    int32_t mHalfHeight = 0;
    int32_t mActivePlanes = 0;
    Normals mCameraPlanes;
    Normals mWorldNormals;
    Distances mWorldDistances{};
    Normals mObjectNormals;
    Distances mObjectDistances{};
};

}  // namespace render3d
