/*
 * Keeps a renderer's scenes and background and drives a frame, leaving the drawing to virtual
 * hooks. Scenes are filled through integer indices, and calls with a bad index or slot are logged
 * and ignored. A frame runs begin, renderScenes, end: begin advances the frame counter and paints
 * the background, renderScenes walks the scene table, and end flushes. The frame counter ties
 * these together, since each scene remembers the last frame it was visited in. clearScenes ends
 * the use of all indices handed out so far and forgets the background too.
 */
#include "render3d/AbstractRenderer.h"

#include <algorithm>

#include "base/Format.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/Matrix34.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/VCamera.h"

namespace render3d {

namespace {
constexpr int32_t FLAGS = 0, CLEAR_COLOUR = 1, IMAGE = 2, SKY = 3, SKY_SCALE = 4;
constexpr int32_t CLEAR = 1, FILL = 2, SKY_OBJECT = 4, SKY_SCENE = 8;
}  // namespace

// The scene table gets its full size here, so createScene can assign by index without growing it.
AbstractRenderer::AbstractRenderer() : mScenes(MAX_SCENES), mCamera(std::make_shared<VCamera>()) {
    mCamera->setNearFar(mNear, mFar);
}

AbstractRenderer::~AbstractRenderer() = default;

void AbstractRenderer::init(int32_t objectDefinitions) {
    mObjectDefinitions = objectDefinitions;
    // sObjDef is static, so this value reaches every SceneObject, and a later init on another
    // renderer replaces it.
    SceneObject::sObjDef = objectDefinitions;
}

void AbstractRenderer::setViewport(int32_t left, int32_t top, int32_t width, int32_t height) {
    mLeft = left;
    mTop = top;
    mWidth = width;
    mHeight = height;
    mCamera->setupView(width, height);
    // Raised before the hook runs, so an override of onCameraChanged already sees it.
    mProjectionChanged = true;
    onCameraChanged();
}

void AbstractRenderer::setCamera(const core::Point3D& eye, const core::Point3D& target) {
    mCamera->lookAt(eye, target);
    onCameraChanged();
}

void AbstractRenderer::setCamera(const core::Point3D& position, const core::Matrix33& orientation) {
    mCamera->setPosition(position);
    mCamera->setOrientation(orientation);
    onCameraChanged();
}

// These flags are separate from the background table's: bit 1 clears colour, bit 2 clears depth,
// so 3 does both. Without a background the clear takes the graphics' current colour, or 0 when
// graphics is null.
void AbstractRenderer::begin(const Graphics& graphics, int32_t flags) {
    mCamera->beginScene();
    mGraphics = graphics;
    ++mFrame;
    mObjectsDrawn = 0;
    if (flags & 1) {
        if (mBackgroundTable < 0)
            clearColorBuffer(graphics ? graphics->getColor() : 0);
        else
            clear();
    }
    // Comes after the background, so any depth the sky left behind is gone before the scenes are
    // drawn.
    if (flags & 2) clearDepthBuffer();
}

void AbstractRenderer::end(int32_t) {
    // mGraphics is null before the first begin and after shutDown, so end does nothing then.
    if (!mGraphics) return;
    flush();
    mCamera->endScene();
}

void AbstractRenderer::shutDown() { mGraphics.reset(); }

void AbstractRenderer::drawObject(int32_t object, const core::Matrix33& rotation,
                                  const core::Point3D& position) {
    drawObjectScaled(object, rotation, position, nullptr);
}

void AbstractRenderer::setBackground(int32_t table, int32_t row) {
    // Setting the same background again costs nothing; in particular the sky scene is not rebuilt.
    if (table == mBackgroundTable && row == mBackgroundRow) return;
    mBackgroundTable = table;
    mBackgroundRow = row;
    // renderBackground goes by these fields, not by the flags, so what the former background left
    // must be dropped before the new row is read.
    mSkyScene.reset();
    mSkyObject = -1;
    mBackgroundImage = -1;
    int32_t f = core::RM::getValue(table, row, FLAGS);
    // Sky scene and sky object share one column: a row with both bits set uses the same number as
    // scene table id and as object id.
    if (f & SKY_SCENE) mSkyScene = createSceneDesc(core::RM::getValue(table, row, SKY), 1, 1);
    if (f & SKY_OBJECT) mSkyObject = core::RM::getValue(table, row, SKY);
    if (f & FILL) mBackgroundImage = core::RM::getValue(table, row, IMAGE);
    mClearColour = core::RM::getValue(table, row, CLEAR_COLOUR);
}

// The order lets later layers go over earlier ones: colour, image, sky. Flags of 5, for example,
// clear to the colour, skip the image and then draw the sky object.
void AbstractRenderer::clear() {
    int32_t f = core::RM::getValue(mBackgroundTable, mBackgroundRow, FLAGS);
    if (f & CLEAR) clearColorBuffer(mClearColour);
    if (f & FILL) fillColorBuffer();
    if (f & (SKY_OBJECT | SKY_SCENE)) renderBackground();
}

void AbstractRenderer::renderBackground() {
    if (mSkyObject >= 0)
        renderSkyMesh(mSkyObject, core::RM::getValue(mBackgroundTable, mBackgroundRow, SKY_SCALE));
    if (mSkyScene) renderSkyScene(mSkyScene, core::RM::getValue(mBackgroundTable, mBackgroundRow, SKY_SCALE));
}

// Returns the scene's index, or -1 when the table is full. A negative count gives a scene without
// slots. The slots start null, and setObject fills them.
int32_t AbstractRenderer::createScene(int32_t count, int32_t kind, int32_t flags) {
    if (mSceneCount >= MAX_SCENES) {
        debug::Debug::logOnce("renderer.scenes.full", core::msg("renderer: more than ", MAX_SCENES,
                                                                " scenes; the scene is not made"));
        return -1;
    }
    auto scene = std::make_shared<SceneDesc>();
    scene->objectCount = count < 0 ? 0 : count;
    scene->kind = kind;
    scene->flags = flags;
    scene->objects.resize(static_cast<std::size_t>(scene->objectCount));
    int32_t index = mSceneCount;
    mScenes[static_cast<std::size_t>(index)] = scene;
    mSceneCount = index + 1;
    return index;
}

std::shared_ptr<SceneDesc> AbstractRenderer::getSceneDesc(int32_t scene) {
    // Tested against the scenes in use, not the table's size. After clearScenes an old index gives
    // null until new scenes reach it again, and then it means the new scene.
    if (scene < 0 || scene >= mSceneCount) return nullptr;
    return mScenes[static_cast<std::size_t>(scene)];
}

std::shared_ptr<SceneDesc> AbstractRenderer::sceneForCall(int32_t scene, const char* operation) {
    std::shared_ptr<SceneDesc> s = getSceneDesc(scene);
    if (!s)
        debug::Debug::logOnce(
            core::msg("renderer.scene.", operation, ".", scene),
            core::msg("renderer: ", operation, " on scene ", scene, " of ", mSceneCount, " scenes; ignored"));
    return s;
}

std::shared_ptr<SceneDesc> AbstractRenderer::sceneForSlot(int32_t scene, int32_t slot,
                                                          const char* operation) {
    std::shared_ptr<SceneDesc> s = sceneForCall(scene, operation);
    if (s && (slot < 0 || slot >= s->objectCount)) {
        debug::Debug::logOnce(core::msg("renderer.slot.", operation, ".", scene, ".", slot),
                              core::msg("renderer: ", operation, " on slot ", slot, " of scene ", scene, " (",
                                        s->objectCount, " slots); ignored"));
        return nullptr;
    }
    return s;
}

void AbstractRenderer::clearScenes() {
    while (mSceneCount > 0) {
        --mSceneCount;
        mScenes[static_cast<std::size_t>(mSceneCount)].reset();
    }
    mParticleScene = -1;
    mSkyScene.reset();
    // With the table at -1, setBackground no longer takes its early return for the previous
    // background and builds the dropped sky scene again.
    mBackgroundTable = -1;
    mBackgroundRow = -1;
}

bool AbstractRenderer::isParticleScene(int32_t scene) {
    return scene == mParticleScene && mParticleSystem != nullptr;
}

// The particle operations keep their base answers: the particle system the renderer holds and no
// particle scene.
std::shared_ptr<IParticleSystem3D> AbstractRenderer::createParticleSystem(int32_t, int32_t) {
    return mParticleSystem;
}
int32_t AbstractRenderer::addParticleSystem() { return -1; }

void AbstractRenderer::setObject(int32_t scene, int32_t slot, int32_t object) {
    std::shared_ptr<SceneDesc> s = sceneForSlot(scene, slot, "setObject");
    if (!s) return;
    // A reference, so that a newly made object lands in the slot itself.
    std::shared_ptr<SceneObject>& o = s->objects[static_cast<std::size_t>(slot)];
    if (!o) o = std::make_shared<SceneObject>();
    o->setObject(object);
}

void AbstractRenderer::setObjectTransform(int32_t scene, int32_t slot, const mathf::Matrix34& m) {
    std::shared_ptr<SceneDesc> s = sceneForSlot(scene, slot, "setObjectTransform");
    if (!s) return;
    const std::shared_ptr<SceneObject>& o = s->objects[static_cast<std::size_t>(slot)];
    // A transform given before setObject is dropped, not kept for later.
    if (!o) {
        debug::Debug::logOnce(core::msg("renderer.transform.", scene, ".", slot),
                              core::msg("renderer: setObjectTransform on the empty slot ", slot, " of scene ",
                                        scene, "; ignored"));
        return;
    }
    // Both temporaries must go back through freeLocal; a return added before that would skip it.
    std::shared_ptr<core::Matrix33> rotation = core::Matrix33::getLocal();
    std::shared_ptr<core::Point3D> position = core::Point3D::getLocal();
    m.getRotation(*rotation);
    m.getTranslation(*position);
    o->setTransform(*rotation, *position);
    core::Point3D::freeLocal(position);
    core::Matrix33::freeLocal(rotation);
}

void AbstractRenderer::setObjectVisibility(int32_t scene, int32_t slot, bool visible) {
    std::shared_ptr<SceneDesc> s = sceneForSlot(scene, slot, "setObjectVisibility");
    if (!s) return;
    // An empty list means every slot is visible, so it is made at the first hide. Hiding slot 1 of
    // 3 gives true, false, true.
    if (s->visibility.empty()) {
        if (visible) return;
        s->visibility.assign(static_cast<std::size_t>(s->objectCount), true);
    }
    s->visibility[static_cast<std::size_t>(slot)] = visible;
}

void AbstractRenderer::setSceneVisibility(int32_t scene, bool visible) {
    std::shared_ptr<SceneDesc> s = sceneForCall(scene, "setSceneVisibility");
    if (s) s->hidden = !visible;
}

void AbstractRenderer::renderScenes() {
    prepareRendering();
    for (int32_t i = 0; i < getNumScenes(); ++i) {
        // Checked before the scene itself is looked at, so hiding a particle scene has no effect
        // here.
        if (isParticleScene(i)) {
            drawParticles(getParticleSystem());
            continue;
        }
        const std::shared_ptr<SceneDesc>& s = mScenes[static_cast<std::size_t>(i)];
        if (!s) continue;
        if (!s->hidden) {
            // Draws a scene at most once per begin: a second renderScenes in frame 5 finds
            // lastFrame at 5 and skips it. postRenderScene runs even when preRenderScene refuses
            // the drawing.
            if (s->lastFrame < mFrame) {
                if (preRenderScene(s)) renderScene(s);
                postRenderScene(s);
            }
            // Flag bit 1 flushes after this scene, before the next one is drawn.
            if (s->flags & 1) flush();
        }
        // Hidden scenes are marked as well, so one shown between two renderScenes calls of the
        // same frame first appears after the next begin.
        s->lastFrame = mFrame;
    }
    postRendering();
}

// A scene of any other kind draws nothing, though the hooks before and after it still run.
void AbstractRenderer::renderScene(const std::shared_ptr<SceneDesc>& scene) {
    if (scene->kind == 0 || scene->kind == 1)
        drawScene(scene);
    else if (scene->kind == 2)
        drawSceneGraph(scene);
}

void AbstractRenderer::drawScene(const std::shared_ptr<SceneDesc>& scene) {
    // The smaller of the two sizes keeps the loop inside the object list should the count differ
    // from it.
    const auto slots =
        std::min<std::size_t>(static_cast<std::size_t>(scene->objectCount), scene->objects.size());
    for (std::size_t i = 0; i < slots; ++i) {
        if (!scene->visibility.empty() && !scene->visibility[i]) continue;
        if (scene->objects[i]) drawObject(scene->objects[i]);
    }
}

// Row i of the table fills slot i. A negative table or one without rows gives a scene with no
// objects, never null.
std::shared_ptr<SceneDesc> AbstractRenderer::createSceneDesc(int32_t table, int32_t kind, int32_t flags) {
    auto scene = std::make_shared<SceneDesc>();
    scene->kind = kind;
    scene->flags = flags;
    if (table < 0) return scene;
    scene->objectCount = core::RM::getHeight(table);
    if (scene->objectCount <= 0) {
        scene->objectCount = 0;
        return scene;
    }
    scene->objects.resize(static_cast<std::size_t>(scene->objectCount));
    for (int32_t i = 0; i < scene->objectCount; ++i) {
        auto o = std::make_shared<SceneObject>();
        o->init(table, i, kind);
        scene->objects[static_cast<std::size_t>(i)] = o;
    }
    return scene;
}

}  // namespace render3d
