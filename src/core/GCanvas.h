#pragma once
// The game canvas: screen size and orientation and one frame's canvas work. This is the part the
// start-up needs; input, key masks, cheats, the sound facade and the platform canvas join later.
#include <memory>

#include "core/ActionHandler.h"

namespace core {

class GCanvas : public ActionHandler {
public:
    const char* getClassTypeName() const override { return "core.GCanvas"; }

    // The game-loop singleton as a canvas; null before the game object exists and after exit.
    static std::shared_ptr<GCanvas> getGCanvasInstance();

    void init() override;
    void internalTick() override;
    void flashBacklight() override {}
    void externalPause() override;
    void onExitGame() override;

    // Hooks of the later classes of the chain.
    virtual void initialize() {}
    virtual void tick() {}
    virtual void screenSizeChanged(int32_t width, int32_t height) {}
    virtual void onFlush() {}

    virtual void setScreenSize(int32_t width, int32_t height);
    virtual void setScreenSize(int32_t orientation, int32_t width, int32_t height);
    virtual int32_t getScreenWidth() { return mScreenWidth; }
    virtual int32_t getScreenHeight() { return mScreenHeight; }
    virtual int32_t getPhysicalScreenOrientation() { return mPhysicalOrientation.load(); }
    virtual int32_t getLogicalScreenOrientation() { return mLogicalOrientation.load(); }
    virtual bool isLandscape() { return mLogicalOrientation.load() != 0; }

protected:
    // Read by the shell on other threads (presenting the frame upright).
    std::atomic<int32_t> mPhysicalOrientation{0};
    std::atomic<int32_t> mLogicalOrientation{0};
    int32_t mPhysicalWidth = 0;
    int32_t mPhysicalHeight = 0;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
};

}  // namespace core
