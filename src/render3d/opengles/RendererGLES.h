#pragma once
// The renderer over OpenGL ES 1.1: everything of the renderer interface that touches the graphics
// library. It calls GL only through platform::GL11 and the display binding only through the
// runtime's platform interface; nothing is called before the first begin, which sets both up.
//
// GL state goes through caches: capabilities and client arrays through the enabled column of the
// GL state table (three ints a row: GL enum, kind 0 capability / 1 client array / other tracked
// only, enabled), the texture units through their state cache and the active-unit field, the
// texture environment modes and the depth mask through theirs, and a pass through the current
// pass. Code that changes GL state behind them calls flushMaterial.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "mathf/Matrix34.h"
#include "mathf/Matrix44.h"
#include "mathf/Vector3D.h"
#include "render3d/AbstractRenderer.h"

namespace platform {
class GL11;
class Graphics;
}  // namespace platform
namespace core::util {
template <class V>
class HashtableFast;
}

namespace render3d {
class HNode;
class SceneDesc;
class SceneObject;
class VCamera;
}  // namespace render3d

namespace render3d::opengles {

class IImageRenderer;
class ILineRenderer;
class IPointspriteRenderer;
class IRectRenderer;
class Object3D;
struct TextureInfo;
class OGLGraphics;

class RendererGLES : public AbstractRenderer {
  public:
    // The GL state table.
    static constexpr int32_t STATE_TABLE = 173;
    static constexpr int32_t STATE_LIGHTING = 0, STATE_DEPTH_TEST = 1, STATE_OFF_AT_BEGIN = 2,
                             STATE_BLEND = 3, STATE_CULL = 4, STATE_POLYGON_OFFSET = 5,
                             STATE_VERTEX_ARRAY = 6, STATE_NORMAL_ARRAY = 7, STATE_COLOR_ARRAY = 8;
    static constexpr int32_t STATE_COLUMNS = 3, STATE_ROWS = 9;
    static constexpr int32_t MATERIAL_COLUMNS = 6, PASS_COLUMNS = 29;

    // Client-state flags: the streams a pass uses.
    static constexpr int32_t CS_POSITIONS = 0x2, CS_NORMALS = 0x4, CS_UV0 = 0x8, CS_UV1 = 0x10,
                             CS_COLOURS = 0x20, CS_LIGHT_VECTORS = 0x40, CS_OWN_COLOURS = 0x80,
                             CS_GEN_NORMALS = 0x2000, CS_GEN_PROJECTION = 0x4000, CS_GEN_REFLECTION = 0x8000;

    static float UNFIX;
    static float ONE_OVER_0XFF;
    static core::IntArray CONFIG;
    static core::ArrayRef<core::IntArray> sTextureFlagMapping;
    static int32_t mMode;

    static void RendererGLES_globalStaticCreate();
    static void RendererGLES_globalStaticDestroy();

    RendererGLES();
    ~RendererGLES() override;

    // ---- construction, frame and lifetime
    virtual void initVersionSpecific() {}
    // A mesh of the given object type, or null when this renderer makes none.
    virtual std::shared_ptr<Object3D> createMesh(int32_t type) { return nullptr; }
    virtual void initializeGL(const std::shared_ptr<platform::Graphics>& screen);
    void begin(const Graphics& graphics, int32_t flags) override;
    void end(int32_t flags) override;
    void prepareForRendering() override;
    void flush() override {}
    bool supports(int32_t feature) override { return feature == 1; }
    void clearDepthBuffer() override;
    void clearColorBuffer(int32_t argb) override;
    void shutDown() override;
    virtual std::shared_ptr<platform::GL11> getGL() { return mGL; }
    virtual int32_t getMode() { return mMode; }
    virtual int32_t getNextBuffer() { return ++mBufferNames; }
    // The view camera the meshes cull against.
    virtual std::shared_ptr<VCamera> getVCamera() { return mCamera; }
    // Five (key, value) pairs; a negative key is free.
    virtual int32_t allocate(const core::IntArray& slots, int32_t key, int32_t value);
    virtual void deallocate(const core::IntArray& slots, int32_t slot);
    bool isGLReady() const;

    // ---- state cache, materials and passes
    void setRendererProperty(int32_t property, int32_t value) override;
    virtual void enableState(int32_t id);
    virtual void disableState(int32_t id);
    virtual void setState(int32_t id, bool on);
    virtual void setTextureState(int32_t unit, int32_t kind, bool on);
    virtual void setActiveTexture(int32_t unit);
    virtual void flushMaterial() { mCurrentPass = -1; }
    virtual int32_t getMaterialIDFromHash(int32_t hash);
    virtual int32_t bindMaterial(int32_t pass, int32_t requested);
    virtual void updateClientStates(int32_t flags);
    virtual core::IntArray getMaterialPasses(int32_t material);
    virtual void getMaterialPasses(const core::IntArray& hashes, const core::ArrayRef<core::String>& names,
                                   const core::ArrayRef<core::IntArray>& out);
    virtual int32_t getMaterialPassValue(int32_t pass, int32_t column);
    virtual int32_t getMaterialValue(int32_t material, int32_t column);
    int32_t updateMaterial(int32_t material, int32_t passSlot, int32_t column, int32_t value) override;
    virtual void loadTexturesForPass(int32_t pass);
    virtual void setTextureFilter(int32_t minFilter, int32_t magFilter, int32_t mipmapFlag);
    virtual int32_t filterTextureFilter(int32_t mipmapFlag, int32_t filter);
    virtual void resetUVTransform(int32_t unit);
    virtual void applyUVBias(int32_t unit, const float* bias);
    virtual void applyBias(const float* bias);
    // Multiplies the current GL matrix by the 3x4 transform.
    virtual void applyTransformation(const mathf::Matrix34& transform);
    virtual void setColor(int32_t argb);

    // ---- texture cache
    // Texture ids are resource ids of texture blocks or render-target ids (0x7fff downward);
    // negative ids name no texture and are ignored.
    virtual std::shared_ptr<TextureInfo> zptr_getTextureInfo(int32_t texture);
    // No GL call when the unit's record already holds the id.
    virtual std::shared_ptr<TextureInfo> zptr_bindTexture(int32_t texture, int32_t unit);
    // Uploads a texture met for the first time on GL_TEXTURE1, so that unit 0 keeps its binding.
    virtual std::shared_ptr<TextureInfo> zptr_defineTexture(int32_t texture);
    virtual std::shared_ptr<TextureInfo> zptr_cacheTexture(int32_t texture, int32_t unit);
    void defineTexture(int32_t texture) override { zptr_defineTexture(texture); }
    void lockTexture(int32_t texture) override;
    void discardTexture(int32_t texture) override;
    void flushTextureLRU(int32_t frames) override;
    // Power-of-two storage for a copy of the frame; a negative id takes the next free one.
    virtual int32_t createRenderTarget(int32_t texture, int32_t width, int32_t height);
    virtual void makeSnapShot(int32_t texture);
    // Decodes an own-header texture block into the bound texture: mode 0 raw levels (types 18
    // and 19). Answers 1 when more than one level was uploaded.
    virtual int32_t loadOGLTexture(int32_t texture, TextureInfo& info, int32_t mode);
    // A PVR version 2 block (PVRTC 4 or 2 bpp); answers 1 when levels beyond level 0 were uploaded.
    virtual int32_t loadPVRTexture(int32_t texture, TextureInfo& info);
    // A DDS block with ATC data; answers 1 when more than one level was uploaded.
    virtual int32_t loadDDSTexture(int32_t texture, TextureInfo& info);
    // What GL_EXTENSIONS offered when GL was set up; formats without support are decoded here.
    bool supportsPVRTC() const { return mSupportsPVRTC; }
    bool supportsATC() const { return mSupportsATC; }
    bool supportsETC1() const { return mSupportsETC1; }

    // ---- 2D mode and the 2D pipe
    // The GL 2D graphics; a foreign graphics gets a new one, after one black frame.
    Graphics getGraphics(const Graphics& device) override;
    void begin2D(const Graphics& graphics) override;
    void end2D() override;
    void drawLine(const core::Point3D& start, const core::Point3D& end, int32_t argb) override;
    virtual void renderImage(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                             int32_t srcY, int32_t srcW, int32_t srcH, int32_t argb, int32_t angle);
    virtual void fillRect2D(int32_t x, int32_t y, int32_t w, int32_t h, int32_t argb);
    virtual void fillQuad2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t x3, int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3);
    // Lines, then rectangles, then images.
    virtual void flush2DPipe();
    virtual void setAlpha2D(int32_t alpha) { mAlpha2D = alpha; }
    virtual void setDepth2D(int32_t depth) { mDepth2D = depth; }
    virtual void setMaterialImagePass2D(int32_t pass) { mImagePass2D = pass; }
    virtual void setMaterialPrimitivePass2D(int32_t pass) { mPrimitivePass2D = pass; }
    // The colour with its alpha scaled by the 2D alpha.
    virtual int32_t adjustTransparency(int32_t argb);
    // A matrix multiplies the model-view matrix (pushed); null pops it again.
    virtual void setOrthoTransform(const mathf::Matrix44* transform);

    // ---- particles: every live particle of a system as one point sprite
    void drawParticles(const std::shared_ptr<IParticleSystem3D>& system) override;
    // One particle through its sprite entry; an entry outside the system's table is skipped.
    virtual void renderPointSprite(int32_t entry, int32_t size, int32_t x, int32_t y, int32_t z,
                                   int32_t argb);
    std::shared_ptr<IPointspriteRenderer> getPointspriteRenderer() const { return mPointspriteRenderer; }

    // ---- objects and scene drawing
    // The base init, then the object table from the object definition table.
    void init(int32_t objectDefinitions) override;
    // Loads every object without flag 1 (load on first use); before the GL exists, the first
    // begin does.
    virtual void initObjects(int32_t table);
    virtual std::shared_ptr<Object3D> getObject(int32_t id);
    virtual void loadObject(int32_t id);
    virtual void unloadObject(int32_t id);
    void reloadObject(int32_t table, int32_t row) override;
    // A morph controller binds to a static mesh, a skeleton node to a skinned mesh.
    void annotateObject(int32_t object, const std::any& annotation) override;
    // Property 1 builds a skeleton from that resource for the skinned mesh in the slot.
    void setObjectProperty(int32_t scene, int32_t slot, int32_t property, int32_t value) override;
    using AbstractRenderer::setObjectProperty;
    void drawObject(const std::shared_ptr<SceneObject>& sceneObject) override;
    using AbstractRenderer::drawObject;
    virtual void drawObjectShadow(const std::shared_ptr<SceneObject>& sceneObject);
    void drawObjectScaled(int32_t object, const core::Matrix33& rotation, const core::Point3D& position,
                          const core::Point3D* scale) override;
    // Scenes with scene flag 2 write depth now and are drawn with colour before the next scene
    // without the flag (or at the end of the loop).
    bool preRenderScene(const std::shared_ptr<SceneDesc>& scene) override;
    void postRendering() override;
    // Drops the objects loaded on first use and the waiting scenes, then the scenes.
    void clearScenes() override;

    // ---- lights, projection and shadows
    // Type 1 takes the first free of the five light slots (-1 when all are in use); type 2 sets
    // up the projected light and holds no slot.
    int32_t setLight(int32_t table, int32_t row) override;
    void disableLight(int32_t slot) override;
    void setLightColor(int32_t table, int32_t row, int32_t rgb) override;
    virtual bool hasLights();
    virtual const mathf::Vector3D& getLightDir() { return mLightDir; }
    virtual const mathf::Vector3D& getEyeDir() { return mEyeDir; }
    virtual const mathf::Vector3D& getEyePos() { return mEyePos; }
    void onCameraChanged() override;
    // m maps a fixed-point world point v to the transposed rotation (X and Z negated) times
    // (v - position).
    virtual void generateCameraTransform(mathf::Matrix44& m, const core::Matrix33& rotation,
                                         const core::Point3D& position);
    virtual void applyLightProjection();
    // The background image over the whole viewport, drawn in 2D.
    void fillColorBuffer() override;
    void renderSkyMesh(int32_t object, int32_t skyScale) override;
    void renderSkyScene(const std::shared_ptr<SceneDesc>& scene, int32_t skyScale) override;

    // Counters of the frame's state changes.
    int32_t getStateChangesApplied() const { return mStateChangesApplied; }
    int32_t getStateChangesSkipped() const { return mStateChangesSkipped; }
    int32_t getMaterialBinds() const { return mMaterialBinds; }

  protected:
    // Paletted (mode 1) and compressed (mode 2) own-header levels.
    int32_t loadPalettedLevels(int32_t texture, const core::ByteArray& block, int32_t format, int32_t levels,
                               int32_t w, int32_t h);
    int32_t loadCompressedLevels(int32_t texture, const core::ByteArray& block, int32_t format,
                                 int32_t levels, int32_t minBytes, int32_t bitsPerPixel, int32_t w,
                                 int32_t h);
    // One compressed level: straight to GL when it takes the format, else decoded to RGBA here.
    // False when the bytes cannot be decoded.
    bool uploadCompressedLevel(int32_t level, uint32_t format, int32_t w, int32_t h, const uint8_t* data,
                               int32_t size);
    // A 2x2 stand-in for data no decoder reads; the image keeps its size from the pack.
    // Uploads a compressed chain of `levels` levels from `offset` of the block; a level that runs
    // past the block ends the chain. Returns 1 when more than one level went up.
    int32_t uploadCompressedChain(int32_t texture, TextureInfo& info, const core::ByteArray& block,
                                  const char* kind, int64_t offset, int32_t levels, uint32_t format,
                                  int32_t w0, int32_t h0,
                                  const std::function<int32_t(int32_t, int32_t)>& levelSize);
    void uploadPlaceholder(int32_t texture, TextureInfo& info, const std::string& why);
    bool mSupportsPVRTC = false;
    bool mSupportsATC = false;
    bool mSupportsETC1 = false;
    bool mSupportsPaletted = false;
    // PVR and DDS levels pass through this one buffer, the size of their level 0.
    std::vector<uint8_t> mStaging;
    std::vector<uint8_t> mDecoded;
    // The display binding's interface and handles (the runtime's types, kept out of this header).
    struct DisplayLink;

    // The has-mipmaps flag of the texture a unit record holds; none counts as without mipmaps.
    int32_t unitMipmapFlag(int32_t unitIndex) const;
    void applyLight(int32_t slot);
    void applyHeldLights();
    static int32_t unitsOn(const int32_t* row, int32_t requested);
    // The row of a state id, or null (logged once) when the table lacks it.
    int32_t* stateRow(int32_t id);
    // Loads a material or pass table; rows that name what does not exist are refused.
    void loadMaterialTable(int32_t table);
    void loadPassTable(int32_t table);
    static bool passRowValid(const int32_t* row);
    // Multiplies the current matrix by the projection along the light direction onto y = 0.
    void setShadowMatrix();
    // An id inside the object table; one outside is logged once.
    bool validObject(int32_t id);
    void loadStartObjects();
    void drawDeferredScenes();
    // Binds the node to the object when it is a skinned mesh.
    bool bindSkeleton(const std::shared_ptr<Object3D>& object, const std::shared_ptr<HNode>& skeleton);

    std::unique_ptr<DisplayLink> mDisplay;
    std::shared_ptr<platform::GL11> mGL;
    std::shared_ptr<IImageRenderer> mImageRenderer;
    std::shared_ptr<IPointspriteRenderer> mPointspriteRenderer;
    std::shared_ptr<IRectRenderer> mRectRenderer;
    std::shared_ptr<ILineRenderer> mLineRenderer;
    int32_t mShadowMaterial = 0;
    int32_t mShadowColour = 0;
    core::ArrayRef<std::shared_ptr<Object3D>> mObjects;
    core::IntArray mObjectFlags;
    int32_t mDeferredSceneCount = 0;
    std::vector<std::shared_ptr<SceneDesc>> mDeferredScenes;
    int32_t mBufferNames = 0;
    // Removing during a key enumeration is safe (a removed slot is only marked, the table never
    // shrinks), so flushTextureLRU discards while it walks; nothing may be put meanwhile.
    std::shared_ptr<core::util::HashtableFast<std::shared_ptr<TextureInfo>>> mTextureCache;
    // The 2D graphics made by getGraphics, told at shut-down that the renderer is gone.
    std::weak_ptr<OGLGraphics> mGraphics2D;
    std::array<int32_t, 2> mUnitRecordIds{};
    std::array<int32_t, 2> mTexEnvModes{};
    bool mDepthWrite = false;
    std::array<std::shared_ptr<TextureInfo>, 2> mUnitRecords;
    std::array<int32_t, 4> mTextureStates{};
    int32_t mActiveTexture = -1;
    core::IntArray mStates;
    int32_t mCurrentPass = -1;
    int32_t mMaterialCount = 0;
    core::IntArray mMaterials;
    int32_t mPassCount = 0;
    core::IntArray mPasses;
    int32_t mImagePass2D = 0;
    int32_t mPrimitivePass2D = 1;
    int32_t mDepth2D = 0;
    int32_t mAlpha2D = 255;
    // The flags of the bound pass, and those whose client arrays are on.
    int32_t mBoundFlags = 0;
    int32_t mClientFlags = 0;
    int32_t mBoundUnits = 0;  // the texture units the bound pass switched on (unitsOn)
    mathf::Vector3D mLightDir;
    mathf::Vector3D mEyeDir;
    mathf::Vector3D mEyePos;
    std::array<float, 4> mLightParams{};
    core::IntArray mLightSlots;
    bool mIn3DFrame = false;
    std::shared_ptr<VCamera> mLightCamera;
    int32_t mProjectedLightMaterial = -1;
    std::shared_ptr<mathf::Matrix44> mViewMatrix;
    std::shared_ptr<mathf::Matrix44> mLightMatrix;
    std::shared_ptr<mathf::Matrix44> mShadowMatrix;
    int32_t mCurrentColour = 0;
    int32_t mStateChangesApplied = 0;
    int32_t mStateChangesSkipped = 0;
    int32_t mMaterialBinds = 0;
    int32_t mTextureRequests = 0;
    int32_t mCacheHitBinds = 0;
    int32_t mNextRenderTarget = 0x7fff;
};

}  // namespace render3d::opengles
