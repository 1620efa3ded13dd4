#pragma once
// The half of every renderer that does not depend on the graphics library: the viewport, the near
// and far planes, the frame counter, the view camera, the scene table, the particle scene and the
// background, and the order of work of a frame. Everything that touches the graphics library is a
// hook that does nothing here and that the GL renderer overrides.
//
// Background table (one row per background): column 0 flags (1 clear to the colour of column 1,
// 2 fill the viewport with the image of column 2, 4 draw the object of column 3 as sky, 8 draw
// the scene table of column 3 as sky scene; they combine), 1 clear colour ARGB, 2 image id,
// 3 sky object or scene table id, 4 sky scale (fixed point).
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "render3d/IRenderer.h"

namespace render3d {

class SceneDesc;
class SceneObject;
class VCamera;

class AbstractRenderer : public virtual IRenderer {
  public:
    static constexpr int32_t MAX_SCENES = 64;
    static constexpr int32_t DEFAULT_NEAR = 700;
    static constexpr int32_t DEFAULT_FAR = 328000;

    AbstractRenderer();
    ~AbstractRenderer() override;

    // Hooks of the graphics library.
    virtual void clearColorBuffer(int32_t argb) {}
    virtual void onCameraChanged() {}
    virtual void drawObject(const std::shared_ptr<SceneObject>& object) {}
    using IRenderer::drawObject;

    virtual int32_t getNumScenes() { return mSceneCount; }
    virtual bool isParticleScene(int32_t scene);
    virtual std::shared_ptr<IParticleSystem3D> getParticleSystem() { return mParticleSystem; }
    virtual void clearDepthBuffer() {}
    virtual int32_t getCurrentFrame() { return mFrame; }
    virtual void fillColorBuffer() {}
    Graphics getGraphics(const Graphics& device) override { return device; }
    std::shared_ptr<IParticleSystem3D> createParticleSystem(int32_t spriteEntries,
                                                            int32_t definitions) override;
    int32_t addParticleSystem() override;
    void prepareForRendering() override {}
    void clearScenes() override;
    virtual void clear();
    virtual void renderBackground();
    virtual void renderSkyMesh(int32_t object, int32_t skyScale) {}
    virtual void renderSkyScene(const std::shared_ptr<SceneDesc>& scene, int32_t skyScale) {}
    void setBackground(int32_t table, int32_t row) override;
    void setObjectTransform(int32_t scene, int32_t slot, const mathf::Matrix34& transform) override;
    void setSceneVisibility(int32_t scene, bool visible) override;
    void setObjectVisibility(int32_t scene, int32_t slot, bool visible) override;
    void setObject(int32_t scene, int32_t slot, int32_t object) override;
    virtual std::shared_ptr<SceneDesc> getSceneDesc(int32_t scene);
    int32_t createScene(int32_t count, int32_t kind, int32_t flags) override;
    void begin(const Graphics& graphics, int32_t flags) override;
    void end(int32_t flags) override;
    void shutDown() override;
    int32_t getHeight() override { return mHeight; }
    int32_t getLeft() override { return mLeft; }
    int32_t getTop() override { return mTop; }
    int32_t getWidth() override { return mWidth; }
    void setCamera(const core::Point3D& eye, const core::Point3D& target) override;
    void setCamera(const core::Point3D& position, const core::Matrix33& orientation) override;
    void setViewport(int32_t left, int32_t top, int32_t width, int32_t height) override;
    virtual void prepareRendering() {}
    virtual void postRendering() {}
    virtual bool preRenderScene(const std::shared_ptr<SceneDesc>& scene) { return true; }
    virtual void postRenderScene(const std::shared_ptr<SceneDesc>& scene) {}
    void renderScenes() override;
    virtual void renderScene(const std::shared_ptr<SceneDesc>& scene);
    virtual void drawScene(const std::shared_ptr<SceneDesc>& scene);
    void drawObject(int32_t object, const core::Matrix33& rotation, const core::Point3D& position) override;
    void init(int32_t objectDefinitions) override;
    void discardTexture(int32_t texture) override {}
    void begin2D(const Graphics& graphics) override {}
    void end2D() override {}
    int32_t setLight(int32_t table, int32_t row) override { return -1; }
    void disableLight(int32_t slot) override {}
    void annotateObject(int32_t object, const std::any& annotation) override {}
    void setRendererProperty(int32_t property, int32_t value) override {}
    void setObjectProperty(int32_t scene, int32_t slot, int32_t property, int32_t value) override {}
    void setObjectProperty(int32_t object, int32_t property, int32_t value) override {}
    bool supports(int32_t feature) override { return false; }
    // A scene built from a scene table resource, not entered in the scene table (the sky scene).
    virtual std::shared_ptr<SceneDesc> createSceneDesc(int32_t table, int32_t kind, int32_t flags);
    virtual void drawSceneGraph(const std::shared_ptr<SceneDesc>& scene) {}

  protected:
    // The scene of an operation, or null (logged once) for an index not handed out; the slot
    // form also refuses a slot outside the scene.
    std::shared_ptr<SceneDesc> sceneForCall(int32_t scene, const char* operation);
    std::shared_ptr<SceneDesc> sceneForSlot(int32_t scene, int32_t slot, const char* operation);

    int32_t mObjectsDrawn = 0;
    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mNear = DEFAULT_NEAR;
    int32_t mFar = DEFAULT_FAR;
    int32_t mFrame = 0;
    std::vector<std::shared_ptr<SceneDesc>> mScenes;
    int32_t mSceneCount = 0;
    std::shared_ptr<SceneDesc> mSkyScene;
    int32_t mSkyObject = -1;
    int32_t mBackgroundTable = -1;
    int32_t mClearColour = 0;
    int32_t mBackgroundImage = -1;
    int32_t mBackgroundRow = 0;
    Graphics mGraphics;
    std::shared_ptr<VCamera> mCamera;
    int32_t mObjectDefinitions = 0;
    core::IntArray mParticleSpriteEntries;
    int32_t mFogColour = 0;
    bool mProjectionChanged = false;
    int32_t mParticleScene = -1;
    std::shared_ptr<IParticleSystem3D> mParticleSystem;
};

}  // namespace render3d
