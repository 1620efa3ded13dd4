/*
 * Ties the renderer's life to the game's and runs the work queued between paints. initialize
 * creates the renderer, the first draw after loading calls initRenderer, and onExitGame shuts it
 * down and drops it, after which draw falls back to the base class. The menu, level and tapline
 * hooks mostly set a flag or an id, which draw acts on and clears before it opens the frame.
 * Game3d_globalStaticCreate must have filled the static node names and the pose time before the
 * camera or the poses use them.
 */
#include "game3d/Game3d.h"

#include "core/app/ClassRegistry.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"
#include "render3d/HNode.h"
#include "render3d/animation/AnimationTrack.h"

namespace game3d {

std::optional<std::string> Game3d::NODE_UPPERBODY;
std::optional<std::string> Game3d::NODE_HEAD;
std::optional<std::string> Game3d::NODE_BELT;
core::IntArray Game3d::MENU_STATIC_TEXTURES;
float Game3d::POSE_TIME = 0.0f;

void Game3d::Game3d_globalStaticCreate() {
    NODE_UPPERBODY = "UpperBody";
    NODE_HEAD = "Head";
    NODE_BELT = "skeleton_belt";
    MENU_STATIC_TEXTURES = core::newArray<int32_t>(std::vector<int32_t>{
        2700, 2188, 2187, 2713, 2699, 2712, 2710, 2190, 2189, 2709, 2145, 2715, 2711, 2714, 2698});
    // Beats per pose: drawStaticView divides the beat position by this, so beat 9 falls in pose 2.
    // It is 0 outside the create and destroy pair.
    POSE_TIME = 4.0f;
}

void Game3d::Game3d_globalStaticDestroy() {
    NODE_UPPERBODY.reset();
    NODE_HEAD.reset();
    NODE_BELT.reset();
    MENU_STATIC_TEXTURES = nullptr;
    POSE_TIME = 0.0f;
}

Game3d::Game3d() = default;

Game3d::~Game3d() = default;

// tickCamera writes into these points without a null check, so they must exist before any camera
// is used.
void Game3d::ZELTinvokeconstructor() {
    game::Game::ZELTinvokeconstructor();
    mCameraEye = std::make_shared<core::Point3D>();
    mEyeGoal = std::make_shared<core::Point3D>();
    mCameraTarget = std::make_shared<core::Point3D>();
    mTargetGoal = std::make_shared<core::Point3D>();
    mRootTransform = std::make_shared<mathf::Matrix34>();
    mPoseTextures = core::newArray<int32_t>(8);
}

void Game3d::initialize() {
    game::Game::initialize();
    if (hasStartFailed()) return;
    // The cast gives null both when nothing was created and when the object is no IRenderer, so
    // both cases end in failStart.
    mRenderer = std::dynamic_pointer_cast<render3d::IRenderer>(core::ClassRegistry::create(RENDERER_CLASS));
    if (!mRenderer) {
        // Every frame is drawn through the renderer: without it the game cannot run.
        failStart(std::string("cannot start: the renderer class ") + RENDERER_CLASS + " is not available");
        return;
    }
    mRenderer->setRendererProperty(2, 2126);
    mRenderer->setRendererProperty(0, 1885);
    mRenderer->setRendererProperty(1, 1828);
    mRenderer->setRendererProperty(4, static_cast<int32_t>(0xE0000000u));
}

void Game3d::initRenderer() {
    // The material and pass tables come with the pack, which start-up had not read yet.
    mRenderer->setRendererProperty(0, 1885);
    mRenderer->setRendererProperty(1, 1828);
    mRenderer->init(OBJECT_DEFINITIONS);
    // setViewPort passes nothing on while there is no renderer, so a view port set that early
    // reaches it here.
    if (mViewPort)
        mRenderer->setViewport(mViewPort->left, mViewPort->top, mViewPort->getWidth(),
                               mViewPort->getHeight());
    mRendererReady = true;
}

void Game3d::lockMenuTexturesInternal() {
    if (!mRenderer || !MENU_STATIC_TEXTURES) return;
    for (int32_t i = 0; i < MENU_STATIC_TEXTURES->length(); ++i)
        mRenderer->lockTexture((*MENU_STATIC_TEXTURES)[i]);
}

void Game3d::purgeMenuTexturesInternal() {
    if (!mRenderer || !MENU_STATIC_TEXTURES) return;
    for (int32_t i = 0; i < MENU_STATIC_TEXTURES->length(); ++i)
        mRenderer->discardTexture((*MENU_STATIC_TEXTURES)[i]);
}

void Game3d::draw(const GraphicsRef& g) {
    if (!mRenderer) {
        game::Game::draw(g);
        return;
    }
    if (mTextureRequest == 1) lockMenuTexturesInternal();
    if (mTextureRequest == 2) purgeMenuTexturesInternal();
    mTextureRequest = 0;
    if (isLoaded() && !mRendererReady) initRenderer();
    // The flag stays set until the renderer is ready, so a transition that ends earlier is still
    // handled. With the level menu current or on the stack the flush is skipped, but the flag is
    // cleared all the same.
    if (mRendererReady && mMenuTransitionDone) {
        if (getCurrentMenu() != MENU_IN_LEVEL && !isMenuOnStack(MENU_IN_LEVEL)) mRenderer->flushTextureLRU(5);
        mMenuTransitionDone = false;
    }
    if (getCurrentMenu() == MENU_MAIN && !isMenuTransitionActive()) {
        mRenderer->discardTexture(BOOT_IMAGE);
        mRenderer->discardTexture(2202);
    }
    // Comes after initRenderer, so a level started before the renderer was ready finds it
    // initialised once loading is done.
    if (mLevelSetUpPending) {
        initLevel(mLevel);
        mLevelSetUpPending = false;
    }
    if (mLostGameCheckPending) {
        // Cleared before the call, so a request raised during the check is kept for the next
        // paint.
        mLostGameCheckPending = false;
        checkForLostGame();
    }
    GraphicsRef graphics = g;
    // Done once. The frame that installs the renderer's graphics must also draw through it, as g
    // was passed in before the switch.
    if (!mGraphicsInstalled) {
        GraphicsRef target = getTargetGraphics();
        GraphicsRef gl = mRenderer->getGraphics(target);
        if (gl != target) setTargetGraphics(gl);
        mGraphicsInstalled = true;
        graphics = gl;
    }
    if (mAnnotatePending) {
        annotateCurrentCharacter();
        mAnnotatePending = false;
    }
    if (mTaplineRendererPending) {
        startTaplineRenderer();
        mTaplineRendererPending = false;
    }
    if (mPending2DPreload >= 0) {
        preload2DAssets(mPending2DPreload);
        mPending2DPreload = -1;
    }
    // Camera ticks since the last paint collapse into this one call, made before begin so that the
    // frame uses the latest eye and target.
    if (mCameraUpdatePending) {
        mCameraUpdatePending = false;
        setCameraPositionTarget();
    }
    mRenderer->begin(graphics, 0);
    mRenderer->begin2D(graphics);
    game::Game::draw(graphics);
    mRenderer->end2D();
    mRenderer->end(0);
}

void Game3d::screenSizeChanged(int32_t width, int32_t height) {
    if (mRenderer) mRenderer->discardTexture(2202);
    game::Game::screenSizeChanged(width, height);
}

void Game3d::setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
    game::Game::setViewPort(x, y, width, height);
    if (mRenderer) mRenderer->setViewport(x, y, width, height);
}

void Game3d::onPreMenuChanged(int32_t oldMenu, int32_t newMenu) {
    game::Game::onPreMenuChanged(oldMenu, newMenu);
    // A later change replaces a preload not yet carried out. -1 is skipped, as it is also the
    // value that means nothing is pending.
    if (mRendererReady && !isMenuOnStack(MENU_IN_LEVEL) && newMenu != -1) mPending2DPreload = newMenu;
}

void Game3d::onMenuCreated(const WidgetRef& root, int32_t menu) {
    game::Game::onMenuCreated(root, menu);
    if (menu != MENU_TITLE || !root || !mViewPort) return;
    if (WidgetRef w = root->findByWidgetType(1))
        w->setFixedSize(mViewPort->getWidth(), mViewPort->getHeight());
}

void Game3d::onMenuTransitionCompleted() {
    game::Game::onMenuTransitionCompleted();
    mMenuTransitionDone = true;
}

void Game3d::startGame(int32_t level, bool resume) {
    mTutorial = level == 28;
    mLevelSetUpPending = true;
    game::Game::startGame(level, resume);
    // A new level's stage is set up at once, so the level's first tick, before its first paint,
    // puts the dancer on it; a restored level sets it up once its state is read.
    if (!resume && mRendererReady) {
        initLevel(level);
        mLevelSetUpPending = false;
    }
}

void Game3d::startTapline(int32_t track, int32_t tapsTable, int32_t start) {
    mTaplineRendererPending = true;
    game::Game::startTapline(track, tapsTable, start);
}

void Game3d::onExitGame() {
    game::Game::onExitGame();
    // Dropping the pointer matters: draw, setViewPort and the menu texture methods test it to know
    // whether there is a renderer.
    if (mRenderer) {
        mRenderer->shutDown();
        mRenderer = nullptr;
    }
}

}  // namespace game3d
