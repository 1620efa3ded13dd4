#include "render3d/AbstractRenderer.h"

#include "core/graphics/IGXGraphics.h"
#include "core/resources/RM.h"
#include "render3d/ParticleSystem3D.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/VCamera.h"

namespace render3d {

namespace {
constexpr int32_t FLAGS = 0, CLEAR_COLOUR = 1, IMAGE = 2, SKY = 3, SKY_SCALE = 4;
constexpr int32_t CLEAR = 1, FILL = 2, SKY_OBJECT = 4, SKY_SCENE = 8;
}  // namespace

AbstractRenderer::AbstractRenderer() : mScenes(MAX_SCENES), mCamera(std::make_shared<VCamera>()) {
    mCamera->setNearFar(mNear, mFar);
}

AbstractRenderer::~AbstractRenderer() = default;

void AbstractRenderer::init(int32_t objectDefinitions) {
    mObjectDefinitions = objectDefinitions;
    SceneObject::sObjDef = objectDefinitions;
}

void AbstractRenderer::setViewport(int32_t left, int32_t top, int32_t width, int32_t height) {
    mLeft = left;
    mTop = top;
    mWidth = width;
    mHeight = height;
    mCamera->setupView(width, height);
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
    if (flags & 2) clearDepthBuffer();
}

void AbstractRenderer::end(int32_t) {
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
    if (table == mBackgroundTable && row == mBackgroundRow) return;
    mBackgroundTable = table;
    mBackgroundRow = row;
    mSkyScene.reset();
    mSkyObject = -1;
    mBackgroundImage = -1;
    int32_t f = core::RM::getValue(table, row, FLAGS);
    if (f & SKY_SCENE) mSkyScene = createSceneDesc(core::RM::getValue(table, row, SKY), 1, 1);
    if (f & SKY_OBJECT) mSkyObject = core::RM::getValue(table, row, SKY);
    if (f & FILL) mBackgroundImage = core::RM::getValue(table, row, IMAGE);
    mClearColour = core::RM::getValue(table, row, CLEAR_COLOUR);
}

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

int32_t AbstractRenderer::createScene(int32_t count, int32_t kind, int32_t flags) {
    auto scene = std::make_shared<SceneDesc>();
    scene->objectCount = count;
    scene->kind = kind;
    scene->flags = flags;
    scene->objects.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
    int32_t index = mSceneCount;
    mScenes[static_cast<std::size_t>(index)] = scene;
    mSceneCount = index + 1;
    return index;
}

std::shared_ptr<SceneDesc> AbstractRenderer::getSceneDesc(int32_t scene) {
    return mScenes[static_cast<std::size_t>(scene)];
}

void AbstractRenderer::clearScenes() {
    while (mSceneCount > 0) {
        --mSceneCount;
        mScenes[static_cast<std::size_t>(mSceneCount)].reset();
    }
    mParticleScene = -1;
    mSkyScene.reset();
    mBackgroundTable = -1;
    mBackgroundRow = -1;
}

bool AbstractRenderer::isParticleScene(int32_t scene) {
    return scene == mParticleScene && mParticleSystem != nullptr;
}

// The first call makes the system; later calls return it and ignore their tables.
std::shared_ptr<IParticleSystem3D> AbstractRenderer::createParticleSystem(int32_t spriteEntries,
                                                                          int32_t definitions) {
    if (!mParticleSystem) mParticleSystem = std::make_shared<ParticleSystem3D>(spriteEntries, definitions);
    return mParticleSystem;
}

int32_t AbstractRenderer::addParticleSystem() {
    mParticleScene = createScene(0, 0, 0);
    return mParticleScene;
}

// The scene operations below keep their base answers: an empty body and a sky scene without
// object slots.
void AbstractRenderer::setObjectTransform(int32_t, int32_t, const mathf::Matrix34&) {}
void AbstractRenderer::setSceneVisibility(int32_t, bool) {}
void AbstractRenderer::setObjectVisibility(int32_t, int32_t, bool) {}
void AbstractRenderer::setObject(int32_t, int32_t, int32_t) {}
void AbstractRenderer::renderScenes() {}
void AbstractRenderer::renderScene(const std::shared_ptr<SceneDesc>&) {}
void AbstractRenderer::drawScene(const std::shared_ptr<SceneDesc>&) {}

std::shared_ptr<SceneDesc> AbstractRenderer::createSceneDesc(int32_t, int32_t kind, int32_t flags) {
    auto scene = std::make_shared<SceneDesc>();
    scene->kind = kind;
    scene->flags = flags;
    return scene;
}

}  // namespace render3d
