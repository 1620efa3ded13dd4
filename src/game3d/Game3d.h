#pragma once
// The 3D stage: the concrete class of the one game object. It owns the GL renderer, made by class
// name, and turns the game's hooks into renderer work. Logic, menu hooks and loading only record
// requests; the next paint carries every pending request out in a fixed order before its frame.
#include <array>
#include <memory>
#include <string>

#include "core/graphics/IGXGraphics.h"
#include "core/math/Point3D.h"
#include "game/Game.h"
#include "mathf/Matrix34.h"
#include "render3d/IRenderer.h"

namespace render3d {
class HNode;
class IParticleSystem3D;
namespace animation {
class AnimationTrack;
}
}  // namespace render3d

namespace game3d {

class Game3d : public game::Game {
  public:
    static constexpr const char* RENDERER_CLASS = "render3d.opengles.RendererGLES11";
    static constexpr int32_t OBJECT_DEFINITIONS = 1886;
    static constexpr int32_t MENU_TEXTURE_COUNT = 15;
    static constexpr int32_t STAGES = 1887;
    static constexpr int32_t CAMERAS = 8;
    static constexpr int32_t SKELETON = 1110;
    static constexpr int32_t BELT_OBJECT = 14;
    static constexpr int32_t POSE_COUNT = 8;

    static std::optional<std::string> NODE_UPPERBODY;
    static std::optional<std::string> NODE_HEAD;
    static std::optional<std::string> NODE_BELT;
    static core::IntArray MENU_STATIC_TEXTURES;
    static float POSE_TIME;
    static void Game3d_globalStaticCreate();
    static void Game3d_globalStaticDestroy();

    Game3d();
    ~Game3d() override;
    const char* getClassTypeName() const override { return "game3d.Game3d"; }
    void ZELTinvokeconstructor() override;

    // ---- inherited operations the stage replaces
    void init() override { core::GCanvas::init(); }
    void onExitGame() override;
    using game::Game::executeAction;
    void executeAction(int32_t word) override { game::Game::executeAction(word); }
    void initialize() override;
    void draw(const GraphicsRef& g) override;
    void screenSizeChanged(int32_t width, int32_t height) override;
    void setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void onPreMenuChanged(int32_t oldMenu, int32_t newMenu) override;
    void onMenuCreated(const WidgetRef& root, int32_t menu) override;
    void onMenuTransitionCompleted() override;
    void startGame(int32_t level, bool resume) override;
    void tickGame() override;
    void postResume() override;
    void drawGame(const GraphicsRef& g) override;
    void lockMenuTextures() override { mTextureRequest = 1; }
    void purgeMenuTextures() override { mTextureRequest = 2; }

    void startTapline(int32_t track, int32_t tapsTable, int32_t start) override;
    void unloadLevelData() override;
    void preloadAnimations() override;
    void changeCamera(int32_t camera, int32_t duration) override;
    void startAnimationTrack(int32_t dancer, int32_t sequence, int32_t startPosition, int32_t start,
                             int32_t offset) override;
    void startAnimation(int32_t dancer, int32_t animation, int32_t start, int32_t offset) override;
    void startOutroTimeLine(int32_t outcome) override;
    void saveGameState(platform::DataOutputStream& out) override;
    bool loadGameStateLevel(platform::DataInputStream& in) override;
    void loadGameState(platform::DataInputStream& in) override;
    void checkStageSection(platform::DataInputStream& in) override;

    // ---- the operations the stage introduces, in slot order
    virtual void initLevel(int32_t level);
    virtual void startAnimationInternal(int32_t dancer, int32_t animation, int32_t start, int32_t offset);
    virtual void initStage(int32_t stage);
    virtual void lockMenuTexturesInternal();
    virtual void purgeMenuTexturesInternal();
    virtual void initRenderer();
    virtual void preload2DAssets(int32_t menu);
    virtual void preloadAssets(const RegionRef& region, bool visibleOnly);
    virtual void generateSnapshots(int32_t dancer, const core::IntArray& poses);
    virtual float getCharacterScale(int32_t dancer);
    virtual void getNodePosition(const std::shared_ptr<render3d::HNode>& skeleton, const std::string& name,
                                 core::Point3D& out);
    virtual void showSnapShot(const GraphicsRef& g, int32_t texture, int32_t alpha);
    virtual void setCameraPositionTarget();
    virtual bool isViewStatic() { return isTaplineActive(); }
    virtual void startTaplineRenderer();
    virtual void annotateCurrentCharacter();
    virtual int32_t getCharacterModel(int32_t dancer);
    virtual bool isEnabled(int32_t column) { return column != 9; }
    virtual void tickCamera() { tickCamera(mCameraId, mCameraDuration, false); }
    virtual std::shared_ptr<render3d::HNode> getCurrentSkeleton() { return mSkeleton; }
    virtual void tickCamera(int32_t camera, int32_t duration, bool snap);
    // The 3D view while a tapline runs: the pre-rendered poses cross-fading by the beat, or the
    // location's picture when option 4 asks for it.
    virtual void drawStaticView(const GraphicsRef& g);

    std::shared_ptr<render3d::IRenderer> getRenderer() const { return mRenderer; }
    bool isRendererReady() const { return mRendererReady; }

  protected:
    bool mMenuTransitionDone = false;
    std::shared_ptr<render3d::animation::AnimationTrack> mTrack;
    std::shared_ptr<render3d::IRenderer> mRenderer;
    std::shared_ptr<core::Point3D> mCameraEye;
    std::shared_ptr<core::Point3D> mEyeGoal;
    std::shared_ptr<core::Point3D> mCameraTarget;
    std::shared_ptr<core::Point3D> mTargetGoal;
    int32_t mCameraId = 0;
    int32_t mCameraDuration = 0;
    int32_t mEyeEaseCount = 0;
    int32_t mTargetEaseCount = 0;
    int32_t mCameraFrames = 0;
    int32_t mCameraStartTime = 0;
    int32_t mAnimationId = -1;
    int32_t mAnimationStartTime = 0;
    int32_t mAnimationOffset = 0;
    int32_t mStartPositionResource = 0;
    bool mSequenceMode = false;
    int32_t mCurrentDancer = 0;
    int32_t mStageScene = -1;
    int32_t mExtraScene = -1;
    int32_t mDancerScene = -1;
    std::shared_ptr<render3d::IParticleSystem3D> mParticles;
    std::shared_ptr<render3d::HNode> mSkeleton;
    std::shared_ptr<mathf::Matrix34> mRootTransform;
    core::IntArray mPoseTextures;
    // 0 none, 1 lock the menu textures, 2 discard them; the later request wins.
    int32_t mTextureRequest = 0;
    bool mLevelSetUpPending = false;
    bool mRendererReady = false;
    int32_t mPending2DPreload = -1;
    bool mGraphicsInstalled = false;
    float mCharacterScale = 1.0f;
    bool mTaplineRendererPending = false;
    bool mAnnotatePending = false;
    bool mCameraUpdatePending = false;
    // The size the pose targets were made at; other sizes make them again.
    int32_t mPoseWidth = 0;
    int32_t mPoseHeight = 0;
    // The per-frame update and the 3D view: the renderer frame whose paint drew the view.
    int32_t mViewFrame = -1;
};

}  // namespace game3d
