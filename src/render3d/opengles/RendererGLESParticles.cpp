/*
 * Draws a particle system as point sprites. drawParticles takes the system's sprite definitions,
 * walks its records until the enumeration returns null, and passes each to renderPointSprite,
 * which looks up the sprite entry and hands it to the point sprite renderer. The definitions must
 * be set before the walk, and the final flush must come before the matrix is popped.
 */
#include "base/Format.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/IParticleSystem3D.h"
#include "render3d/opengles/IPointspriteRenderer.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

void RendererGLES::drawParticles(const std::shared_ptr<IParticleSystem3D>& system) {
    if (!system || !mGL || !mPointspriteRenderer) return;
    mParticleSpriteEntries = system->getParticleDefinitions();
    mGL->glPushMatrix();
    system->resetEnumeration();
    while (core::IntArray record = system->zptr_enumerate()) {
        const core::Array<int32_t>& r = *record;
        renderPointSprite(r[0], r[1], r[2], r[3], r[4], r[5]);
    }
    mPointspriteRenderer->flush();
    mGL->glPopMatrix();
}

// Each entry is six integers. The renderer takes two corners, so the extents in e[3] and e[4] are
// added to the start: 32 with extent 16 ends at 48.
void RendererGLES::renderPointSprite(int32_t entry, int32_t size, int32_t x, int32_t y, int32_t z,
                                     int32_t argb) {
    const int32_t entries = mParticleSpriteEntries ? mParticleSpriteEntries->length() / 6 : 0;
    if (entry < 0 || entry >= entries) {
        debug::Debug::logOnce(core::msg("renderer.sprite.", entry),
                              core::msg("renderer: sprite entry ", entry, " outside the ", entries,
                                        " entries; the particle is not drawn"));
        return;
    }
    const int32_t* e = mParticleSpriteEntries->data() + entry * 6;
    mPointspriteRenderer->renderPointSprite(entry, e[0], e[1], e[2], e[1] + e[3], e[2] + e[4], size, x, y, z,
                                            e[5], argb);
}

}  // namespace render3d::opengles
