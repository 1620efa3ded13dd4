// 2D mode and the 2D pipe. Draw order is paint order (no depth test): queuing an image first draws
// the pending lines and rectangles, queuing a rectangle or quad the pending images and lines;
// lines queue without flushing the others, so they come out before what is pending.
#include "core/app/GCanvas.h"
#include "core/math/FM.h"
#include "core/math/Point3D.h"
#include "mathf/Matrix44.h"
#include "platform/GL11.h"
#include "render3d/opengles/IImageRenderer.h"
#include "render3d/opengles/ILineRenderer.h"
#include "render3d/opengles/IRectRenderer.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

// Pairs with end2D. It pushes one projection and one model-view matrix that end2D pops, and it
// leaves model-view as the current matrix mode, which setOrthoTransform relies on. The mode is set
// even when there is no GL yet; the rest is then skipped in both methods, so the stacks stay
// balanced.
void RendererGLES::begin2D(const Graphics&) {
    mMode = 1;
    if (!mGL) return;
    const float one = static_cast<float>(core::math::FM::ONE);
    const auto L = static_cast<float>(mLeft), T = static_cast<float>(mTop);
    const auto W = static_cast<float>(mWidth), H = static_cast<float>(mHeight);
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    int32_t o = canvas ? canvas->getPhysicalScreenOrientation() : 0;
    mGL->glMatrixMode(gl::PROJECTION);
    mGL->glPushMatrix();
    mGL->glLoadIdentity();
    // Screen y grows downward; a quarter turn swaps the viewport's sides.
    if (o == 2 || o == 4)
        mGL->glOrthof(T, T + H, L + W, L, -one, one);
    else
        mGL->glOrthof(L, L + W, T + H, T, -one, one);
    mGL->glMatrixMode(gl::MODELVIEW);
    mGL->glPushMatrix();
    mGL->glLoadIdentity();
    if (canvas && canvas->isLandscape()) {
        o = canvas->getPhysicalScreenOrientation();
        // GL applies the last call first, so each branch moves the picture and then turns it back
        // into the projected range. For 3, a point (x, y) ends at (W - x, H - y).
        if (o == 3) {
            mGL->glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
            mGL->glTranslatef(-W, -H, 0.0f);
        } else if (o == 4) {
            // (x, y) ends at (y, W - x): x now runs over H and y over W, matching the swapped
            // projection above.
            mGL->glRotatef(270.0f, 0.0f, 0.0f, 1.0f);
            mGL->glTranslatef(-W, 0.0f, 0.0f);
        } else if (o == 2) {
            // (x, y) ends at (H - y, x), the opposite quarter turn, so the origin lands at (H, 0).
            mGL->glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
            mGL->glTranslatef(0.0f, -H, 0.0f);
        }
    }
    // A texture matrix left on unit 0 by earlier drawing would otherwise shift the image
    // coordinates.
    resetUVTransform(gl::TEXTURE0);
    setColor(static_cast<int32_t>(0xFFFFFFFFu));
    // Goes through the state table so that its enabled column keeps matching GL.
    disableState(STATE_DEPTH_TEST);
}

void RendererGLES::end2D() {
    // Must come before the pops: what is still queued needs the 2D matrices.
    flush2DPipe();
    if (!mGL) return;
    mGL->glMatrixMode(gl::PROJECTION);
    mGL->glPopMatrix();
    mGL->glMatrixMode(gl::MODELVIEW);
    mGL->glPopMatrix();
}

int32_t RendererGLES::adjustTransparency(int32_t argb) {
    const auto c = static_cast<uint32_t>(argb);
    // Integer scaling that rounds down: with a 2D alpha of 128, 0x80FF0000 gives 128 * 128 / 255 =
    // 64, so 0x40FF0000. At 255 the colour is unchanged. The unsigned copy keeps the shift from
    // dragging in the sign bit.
    const uint32_t alpha = static_cast<uint32_t>(mAlpha2D) * (c >> 24) / 255u;
    return static_cast<int32_t>((c & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24));
}

// Each call with a matrix needs a later call with null before end2D, or end2D pops the wrong
// matrix. Nothing queued is flushed here.
void RendererGLES::setOrthoTransform(const mathf::Matrix44* transform) {
    if (!mGL) return;
    if (!transform) {
        mGL->glPopMatrix();
        return;
    }
    mGL->glPushMatrix();
    mGL->glMultMatrixf(transform->m.data());
}

// Depth comes from the two points, not from the 2D depth that images and rectangles use.
void RendererGLES::drawLine(const core::Point3D& start, const core::Point3D& end, int32_t argb) {
    if (mLineRenderer)
        mLineRenderer->render2D(start.x, start.y, start.z, end.x, end.y, end.z, adjustTransparency(argb));
}

void RendererGLES::renderImage(int32_t image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH, int32_t argb, int32_t angle) {
    if (mLineRenderer) mLineRenderer->flush();
    if (mRectRenderer) mRectRenderer->flush();
    if (mImageRenderer)
        mImageRenderer->render2D(image, x, y, w, h, srcX, srcY, srcW, srcH, mDepth2D, mImagePass2D,
                                 adjustTransparency(argb), angle);
}

void RendererGLES::fillRect2D(int32_t x, int32_t y, int32_t w, int32_t h, int32_t argb) {
    // Images go before lines because renderImage empties the line queue first, so lines still
    // pending were queued after the pending images.
    if (mImageRenderer) mImageRenderer->flush();
    if (mLineRenderer) mLineRenderer->flush();
    if (mRectRenderer)
        mRectRenderer->render2D(x, y, w, h, mDepth2D, mPrimitivePass2D, adjustTransparency(argb));
}

// Each corner's alpha is scaled separately, so a gradient fades evenly with the 2D alpha.
void RendererGLES::fillQuad2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              int32_t x3, int32_t y3, int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    if (mImageRenderer) mImageRenderer->flush();
    if (mLineRenderer) mLineRenderer->flush();
    if (mRectRenderer)
        mRectRenderer->render2D(x0, y0, x1, y1, x2, y2, x3, y3, mDepth2D, mPrimitivePass2D,
                                adjustTransparency(c0), adjustTransparency(c1), adjustTransparency(c2),
                                adjustTransparency(c3));
}

void RendererGLES::flush2DPipe() {
    if (mLineRenderer) mLineRenderer->flush();
    if (mRectRenderer) mRectRenderer->flush();
    if (mImageRenderer) mImageRenderer->flush();
}

}  // namespace render3d::opengles
