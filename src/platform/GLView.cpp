#include "platform/GLView.h"

#include <GLES/gl.h>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex gMainLock;
std::shared_ptr<GLView> gMain;
}  // namespace

GLView::GLView(std::shared_ptr<EglDevice> device, int width, int height)
    : mDevice(std::move(device)), mWidth(width), mHeight(height) {}

GLView::~GLView() { destroyFramebuffer(); }

bool GLView::setupBuffers() {
    destroyFramebuffer();
    return createFramebuffer();
}

bool GLView::createFramebuffer() {
    if (!mDevice || mWidth <= 0 || mHeight <= 0) return false;
    const EGLint attrs[] = {EGL_WIDTH, mWidth, EGL_HEIGHT, mHeight, EGL_NONE};
    mSurface = eglCreatePbufferSurface(mDevice->display(), mDevice->config(), attrs);
    if (mSurface == EGL_NO_SURFACE) {
        std::fprintf(stderr, "vortana: GL view: cannot create a %dx%d framebuffer (%s)\n", mWidth, mHeight,
                     eglErrorName(eglGetError()).c_str());
        return false;
    }
    return true;
}

void GLView::destroyFramebuffer() {
    if (mSurface == EGL_NO_SURFACE) return;
    if (eglGetCurrentSurface(EGL_DRAW) == mSurface) mDevice->releaseCurrent();
    eglDestroySurface(mDevice->display(), mSurface);
    mSurface = EGL_NO_SURFACE;
}

bool GLView::makeCurrent() { return mSurface != EGL_NO_SURFACE && mDevice->makeCurrent(mSurface); }

void GLView::releaseCurrent() {
    if (mDevice && eglGetCurrentContext() == mDevice->context()) mDevice->releaseCurrent();
}

bool GLView::presentRenderbuffer() {
    if (!makeCurrent()) return false;
    glFinish();
    if (mWantFrames && mSink) mSink(readUpright());
    int64_t n = mPresented.fetch_add(1) + 1;
    if (mPresentListener) mPresentListener(n);
    return true;
}

Frame GLView::readUpright() {
    std::vector<uint8_t> rows(static_cast<std::size_t>(mWidth) * mHeight * 4);
    if (makeCurrent()) {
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
