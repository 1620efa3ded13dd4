/*
 * Owns one EGL pbuffer and carries finished frames from it to the callbacks set on the view.
 * setupBuffers must succeed before anything can be presented; after that presentRenderbuffer makes
 * the context current, waits for GL, optionally reads the pixels back through readUpright and
 * upright, then raises the frame count and tells the listener. The count is atomic and the main
 * view is guarded by a lock, while the callbacks and the surface handle are plain members without
 * one.
 */
#include "platform/GLView.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <mutex>

#include "base/Format.h"
#include "platform/EglDevice.h"
#include "platform/Log.h"

namespace platform {

namespace {
std::mutex gMainLock;
// Read and written under gMainLock. main() hands out a shared_ptr copy, so a caller's view stays
// alive even if setMain replaces it meanwhile.
std::shared_ptr<GLView> gMain;
}  // namespace

GLView::GLView(std::shared_ptr<EglDevice> device, int width, int height)
    : mDevice(std::move(device)), mWidth(width), mHeight(height) {}

// Virtual dispatch stops at GLView here: a subclass's destroyFramebuffer is not run, so a subclass
// must release its own resources in its own destructor.
GLView::~GLView() { destroyFramebuffer(); }

bool GLView::setupBuffers() {
    // The old surface goes first, because createFramebuffer overwrites mSurface and its handle
    // would be lost.
    destroyFramebuffer();
    return createFramebuffer();
}

bool GLView::createFramebuffer() {
    if (!mDevice || mWidth <= 0 || mHeight <= 0) return false;
    const EGLint attrs[] = {EGL_WIDTH, mWidth, EGL_HEIGHT, mHeight, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(mDevice->display(), mDevice->config(), attrs);
    if (surface == EGL_NO_SURFACE) {
        log::write(core::msg("GL view: cannot create a ", mWidth, "x", mHeight, " framebuffer (",
                             eglErrorName(eglGetError()), ")"));
        return false;
    }
    mSurface = surface;
    if (!makeCurrent()) return false;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    // The game thread makes the context current for its frames; it may be current on one
    // thread only.
    releaseCurrent();
    return true;
}

void GLView::destroyFramebuffer() {
    if (!mSurface) return;
    // EGL puts off destroying a surface that is still current, so it is released first. The check
    // sees the calling thread's binding only.
    if (eglGetCurrentSurface(EGL_DRAW) == mSurface) mDevice->releaseCurrent();
    eglDestroySurface(mDevice->display(), mSurface);
    mSurface = nullptr;
}

bool GLView::makeCurrent() { return mSurface && mDevice->makeCurrent(mSurface); }

void GLView::releaseCurrent() {
    // Leaves a different context on this thread untouched.
    if (mDevice && eglGetCurrentContext() == mDevice->context()) mDevice->releaseCurrent();
}

bool GLView::presentRenderbuffer() {
    if (!makeCurrent()) return false;
    glFinish();
    if (mWantFrames && mSink) mSink(readUpright());
    // fetch_add returns the old value, so the first present reports 1.
    int64_t n = mPresented.fetch_add(1) + 1;
    if (mPresentListener) mPresentListener(n);
    return true;
}

int64_t GLView::framesPresented() const { return mPresented.load(); }

Frame GLView::readUpright() {
    std::vector<uint8_t> rows(static_cast<std::size_t>(mWidth) * mHeight * 4);
    if (makeCurrent()) {
        // Keeps the rows tightly packed, as upright expects. With alignment 8, a 3-pixel row of 12
        // bytes would be padded to 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    }
    int orientation = mOrientation ? mOrientation() : 2;
    return upright(rows.data(), mWidth, mHeight, orientation);
}

void GLView::setFrameSink(FrameSink sink, bool wantFrames) {
    mSink = std::move(sink);
    mWantFrames = wantFrames;
}
void GLView::setPresentListener(std::function<void(int64_t)> listener) {
    mPresentListener = std::move(listener);
}
void GLView::setOrientationSource(std::function<int()> source) { mOrientation = std::move(source); }

std::shared_ptr<GLView> GLView::main() {
    std::lock_guard<std::mutex> lock(gMainLock);
    return gMain;
}
void GLView::setMain(std::shared_ptr<GLView> view) {
    std::lock_guard<std::mutex> lock(gMainLock);
    gMain = std::move(view);
}

Frame GLView::upright(const uint8_t* glRows, int width, int height, int orientation) {
    Frame f;
    bool swap = orientation == 2 || orientation == 4;
    f.width = swap ? height : width;
    f.height = swap ? width : height;
    f.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // device pixel (vx, vy) with vy from the top lives in GL row height - 1 - vy
    auto device = [&](int vx, int vy) {
        return glRows + (static_cast<std::size_t>(height - 1 - vy) * width + vx) * 4;
    };
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            int vx, vy;
            switch (orientation) {
                case 2:
                    // For a 320x480 device, window (0, 0) of the 480x320 result takes device pixel
                    // (319, 0), which lies in GL row 479.
                    vx = width - 1 - y;
                    vy = x;
                    break;
                case 3:
                    vx = width - 1 - x;
                    vy = height - 1 - y;
                    break;
                case 4:
                    vx = y;
                    vy = height - 1 - x;
                    break;
                default:
                    vx = x;
                    vy = y;
                    break;
            }
            const uint8_t* s = device(vx, vy);
            uint8_t* d = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = s[3];
        }
    }
    return f;
}

}  // namespace platform
