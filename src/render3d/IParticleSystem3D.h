#pragma once
// A pool of particles: emitted from rows of a particle definition table, moved once per game tick
// and walked by the renderer as enumeration records (sprite entry, size, x, y, z, ARGB, 1).
#include <cstdint>

#include "base/Types.h"

namespace core {
class Point3D;
}

namespace render3d {

class IParticleSystem3D {
  public:
    virtual ~IParticleSystem3D() = default;

    virtual int32_t getMaxParticles() = 0;
    // The sprite entries (six ints each) that the records' first values index.
    virtual core::IntArray getParticleDefinitions() = 0;
    // Frees every slot.
    virtual void reset() = 0;
    virtual void addParticle(int32_t definition, const core::Point3D& position) = 0;
    virtual void addParticle(int32_t definition, const core::Point3D& position,
                             const core::Point3D& velocity) = 0;
    virtual void tick() = 0;
    // Life taken per tick (ONE at normal speed), also the weight of the current position when drawn.
    virtual void setBulletFactor(int32_t factor) = 0;
    virtual void resetEnumeration() = 0;
    // The next live particle's record (the same array every call), or null after the last one.
    virtual core::IntArray zptr_enumerate() = 0;
};

}  // namespace render3d
