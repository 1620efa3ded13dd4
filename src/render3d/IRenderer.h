#pragma once
// The one interface through which the 3D stage and the 2D graphics over GL drive the renderer.
// Everything drawn is addressed by small integers: an object is a row of the object definition
// table, a scene an index handed out by createScene or addParticleSystem (valid until
// clearScenes), a slot an index below the scene's object count; lights, backgrounds and settings
// are rows or ids of table resources. A scene or slot index outside those handed out is ignored
// (logged once). Positions are integer world units, directions and rotations fixed-point values,
// colours ARGB.
#include <any>
#include <cstdint>
#include <memory>

namespace core {
class Matrix33;
class Point3D;
namespace graphics {
class IGXGraphics;
}
}  // namespace core
namespace mathf {
class Matrix34;
}

namespace render3d {

class IParticleSystem3D;

class IRenderer {
  public:
    using Graphics = std::shared_ptr<core::graphics::IGXGraphics>;

    virtual ~IRenderer() = default;

    virtual bool supports(int32_t feature) = 0;
    // Called once, before the first setViewport.
    virtual void init(int32_t objectDefinitions) = 0;
    virtual void reloadObject(int32_t table, int32_t row) = 0;
    virtual void defineTexture(int32_t texture) = 0;
    virtual void lockTexture(int32_t texture) = 0;
    virtual void discardTexture(int32_t texture) = 0;
    // Releases the graphics library; the renderer is not used afterwards.
    virtual void shutDown() = 0;
    virtual void setViewport(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual void setCamera(const core::Point3D& eye, const core::Point3D& target) = 0;
    virtual void setCamera(const core::Point3D& position, const core::Matrix33& orientation) = 0;
    virtual void setBackground(int32_t table, int32_t row) = 0;
    // Returns the light slot, -1 for none.
    virtual int32_t setLight(int32_t table, int32_t row) = 0;
    virtual void setLightColor(int32_t table, int32_t row, int32_t rgb) = 0;
    virtual void disableLight(int32_t slot) = 0;
    // The 2D graphics to draw with while this renderer is active.
    virtual Graphics getGraphics(const Graphics& device) = 0;
    // Flag 1 clears colour (or draws the background), flag 2 clears depth.
    virtual void begin(const Graphics& graphics, int32_t flags) = 0;
    virtual void begin2D(const Graphics& graphics) = 0;
    virtual void end2D() = 0;
    // The renderer's one particle system: made by the first call, returned by every call.
    virtual std::shared_ptr<IParticleSystem3D> createParticleSystem(int32_t spriteEntries,
                                                                    int32_t definitions) = 0;
    virtual int32_t addParticleSystem() = 0;
    virtual int32_t createScene(int32_t count, int32_t kind, int32_t flags) = 0;
    virtual void setObject(int32_t scene, int32_t slot, int32_t object) = 0;
    virtual void setObjectTransform(int32_t scene, int32_t slot, const mathf::Matrix34& transform) = 0;
    virtual void setObjectVisibility(int32_t scene, int32_t slot, bool visible) = 0;
    virtual void setObjectProperty(int32_t scene, int32_t slot, int32_t property, int32_t value) = 0;
    virtual void setObjectProperty(int32_t object, int32_t property, int32_t value) = 0;
    virtual void setSceneVisibility(int32_t scene, bool visible) = 0;
    virtual void renderScenes() = 0;
    // Forgets all scenes, the particle scene and the background selection.
    virtual void clearScenes() = 0;
    // Draws whatever the batch renderers still hold.
    virtual void flush() = 0;
    // Without flag 1 (and while the game loop runs) the picture is presented.
    virtual void end(int32_t flags) = 0;
    virtual int32_t getLeft() = 0;
    virtual int32_t getTop() = 0;
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    virtual void drawObject(int32_t object, const core::Matrix33& rotation,
                            const core::Point3D& position) = 0;
    // scale may be null (none).
    virtual void drawObjectScaled(int32_t object, const core::Matrix33& rotation,
                                  const core::Point3D& position, const core::Point3D* scale) = 0;
    virtual void drawParticles(const std::shared_ptr<IParticleSystem3D>& system) = 0;
    virtual void drawLine(const core::Point3D& start, const core::Point3D& end, int32_t argb) = 0;
    // Binds a skeleton or a morph controller (held in the any) to an object.
    virtual void annotateObject(int32_t object, const std::any& annotation) = 0;
    virtual void setRendererProperty(int32_t property, int32_t value) = 0;
    // Returns the old value of the cell.
    virtual int32_t updateMaterial(int32_t material, int32_t passSlot, int32_t column, int32_t value) = 0;
    virtual void flushTextureLRU(int32_t frames) = 0;
    // Loads every object placed in a scene so that the first frame need not.
    virtual void prepareForRendering() = 0;
};

}  // namespace render3d
