// Lights, the view and light projections, planar shadows and the GL side of the background.
#include "base/Format.h"
#include "core/app/GCanvas.h"
#include "core/math/FM.h"
#include "core/math/Matrix33.h"
#include "core/math/Point3D.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/IPointspriteRenderer.h"
#include "render3d/opengles/RendererGLES.h"

namespace render3d::opengles {

namespace gl = platform::gl;

namespace {
// Light table columns.
constexpr int32_t TYPE = 0, AMBIENT = 1, DIFFUSE = 4, POSITION = 7, DIRECTION = 10, MATERIAL = 13, FOV = 14;
constexpr int32_t DIRECTIONAL = 1, PROJECTED = 2;
// Side length given to the light camera's view when the projected material has no pass with a
// texture to take the size from.
constexpr int32_t DEFAULT_PROJECTOR = 256;

// Light table cells are fixed-point integers; UNFIX scales them to the floats that GL and the
// vector code work with.
float unfixed(int32_t table, int32_t row, int32_t column) {
    return static_cast<float>(core::RM::getValue(table, row, column)) * RendererGLES::UNFIX;
}
}  // namespace

// A directional light takes a slot and returns its index, or -1 when allocate finds none. A
// projected light takes no slot: it only aims mLightCamera and sets mProjectedLightMaterial, so it
// returns -1 as well. disableLight ignores a negative slot, so a caller can pass either result
// back to it.
int32_t RendererGLES::setLight(int32_t table, int32_t row) {
    int32_t type = core::RM::getValue(table, row, TYPE);
    if (type == DIRECTIONAL) {
        int32_t slot = allocate(mLightSlots, table, row);
        if (slot < 0) return -1;
        applyLight(slot);
        return slot;
    }
    if (type == PROJECTED) {
        core::Point3D p(core::RM::getValue(table, row, POSITION),
                        core::RM::getValue(table, row, POSITION + 1),
                        core::RM::getValue(table, row, POSITION + 2));
        core::Point3D t(core::RM::getValue(table, row, DIRECTION),
                        core::RM::getValue(table, row, DIRECTION + 1),
                        core::RM::getValue(table, row, DIRECTION + 2));
        // The direction columns hold an offset from the light, while lookAt takes a point. A light
        // at (100, 80, 0) with direction (0, -50, 0) looks at (100, 30, 0).
        t.add(p);
        mProjectedLightMaterial = core::RM::getValue(table, row, MATERIAL);
        core::IntArray passes = getMaterialPasses(mProjectedLightMaterial);
        int32_t width = DEFAULT_PROJECTOR, height = DEFAULT_PROJECTOR;
        // The first pass with a texture decides the size of the projector view. The texture is
        // loaded before its width and height are read; with no passes, or none with a texture, the
        // default square stays.
        for (int32_t i = 0; passes && i < passes->length(); ++i) {
            int32_t texture = getMaterialPassValue((*passes)[i], 13);
            if (texture < 0) continue;
            core::RM::load(texture);
            width = core::RM::getWidth(texture);
            height = core::RM::getHeight(texture);
            break;
        }
        mLightCamera->setupView(width, height);
        mLightCamera->setFOV(core::RM::getValue(table, row, FOV));
        mLightCamera->setNearFar(core::math::FM::ONE, 32 << core::math::FM::FIX);
        mLightCamera->lookAt(p, t);
        mLightCamera->updateWorld();
    }
    return -1;
}

// Switches GL light `slot` on from the row its slot holds; without GL only the light direction
// is kept, and the GL set-up applies the slots later.
void RendererGLES::applyLight(int32_t slot) {
    // mLightSlots stores a (table, row) pair per slot, so slot 2 is read from entries 4 and 5.
    const int32_t table = (*mLightSlots)[2 * slot], row = (*mLightSlots)[2 * slot + 1];
    const int32_t light = gl::LIGHT0 + slot;
    if (mGL) mGL->glEnable(light);
    mathf::Vector3D d;
    d.set(unfixed(table, row, DIRECTION), unfixed(table, row, DIRECTION + 1),
          unfixed(table, row, DIRECTION + 2));
    d.unit();
    // A fourth component of 0 tells GL that this is a direction, not a place. GL transforms it by
    // the modelview matrix current at the glLightfv call, so that matrix matters when lights are
    // applied.
    mLightParams = {d.x, d.y, d.z, 0.0f};
    if (mGL) mGL->glLightfv(light, gl::POSITION, mLightParams.data());
    // Planar shadows are cast from slot 0: setShadowMatrix reads this direction.
    if (slot == 0) mLightDir.set(d);
    for (auto [column, pname] : {std::pair{AMBIENT, gl::AMBIENT}, {DIFFUSE, gl::DIFFUSE}}) {
        mLightParams = {unfixed(table, row, column), unfixed(table, row, column + 1),
                        unfixed(table, row, column + 2), 1.0f};
        if (mGL) mGL->glLightfv(light, pname, mLightParams.data());
    }
}

// Applies the lights that were set before the GL was there. A negative table in a slot's pair
// marks the slot as free.
void RendererGLES::applyHeldLights() {
    for (int32_t slot = 0; slot < 5; ++slot)
        if ((*mLightSlots)[2 * slot] >= 0) applyLight(slot);
}

// Frees the slot for the next setLight even without GL; GL's own light is switched off only when
// there is one.
void RendererGLES::disableLight(int32_t slot) {
    if (slot < 0) return;
    deallocate(mLightSlots, slot);
    if (mGL) mGL->glDisable(gl::LIGHT0 + slot);
}

// Writes the colour into the light table, not into GL: it shows once applyLight reads the row
// again. Each 8-bit channel is shifted up by three bits, so 0xFF8000 is stored as 2040, 1024, 0.
void RendererGLES::setLightColor(int32_t table, int32_t row, int32_t rgb) {
    core::RM::setValue(table, row, DIFFUSE, ((rgb >> 16) & 0xFF) << 3);
    core::RM::setValue(table, row, DIFFUSE + 1, ((rgb >> 8) & 0xFF) << 3);
    core::RM::setValue(table, row, DIFFUSE + 2, (rgb & 0xFF) << 3);
}

bool RendererGLES::hasLights() {
    for (int32_t i = 0; i < 5; ++i)
        if ((*mLightSlots)[2 * i] >= 0) return true;
    return false;
}

// ------------------------------------------------------------------------------ projections

void RendererGLES::generateCameraTransform(mathf::Matrix44& m, const core::Matrix33& rotation,
                                           const core::Point3D& position) {
    // Builds the view matrix as the inverse of the camera's placement. X and Z are negated on a
    // copy, which turns the camera's axes to GL's, where the view looks along negative Z. The axes
    // become the rows of the rotation part, stored column by column, and the translation is the
    // negated camera position expressed in those axes.
    core::Matrix33 c(rotation);
    c.X.set(-c.X.x, -c.X.y, -c.X.z);
    c.Z.set(-c.Z.x, -c.Z.y, -c.Z.z);
    core::Point3D q(position);
    c.invTransform(q);
    const core::Point3D* axes[3] = {&c.X, &c.Y, &c.Z};
    for (int r = 0; r < 3; ++r) {
        m.m[static_cast<std::size_t>(r)] = static_cast<float>(axes[r]->x) * UNFIX;
        m.m[static_cast<std::size_t>(4 + r)] = static_cast<float>(axes[r]->y) * UNFIX;
        m.m[static_cast<std::size_t>(8 + r)] = static_cast<float>(axes[r]->z) * UNFIX;
    }
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[12] = static_cast<float>(-q.x);
    m.m[13] = static_cast<float>(-q.y);
    m.m[14] = static_cast<float>(-q.z);
    m.m[15] = 1.0f;
}

// Brings GL's projection, the view matrix and the eye vectors in line with mCamera. It has to run
// after each change of the camera or of the near and far planes; the latter also need
// mProjectionChanged set, or the old frustum stays.
void RendererGLES::onCameraChanged() {
    if (!mGL) return;
    VCamera& cam = *mCamera;
    cam.updateWorld();
    const core::Point3D pos = cam.getPosition();
    const core::Matrix33 rot = cam.getRotation();
    mEyeDir.set(static_cast<float>(rot.Z.x), static_cast<float>(rot.Z.y), static_cast<float>(rot.Z.z));
    mEyeDir.unit();
    mEyePos.set(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z));

    // Without a canvas or its size (tools, tests) the screen is the viewport's extent.
    std::shared_ptr<core::GCanvas> canvas = core::GCanvas::getGCanvasInstance();
    int32_t o = canvas ? canvas->getPhysicalScreenOrientation() : 0;
    if (mProjectionChanged) {
        float near = static_cast<float>(mNear), far = static_cast<float>(mFar);
        mGL->glMatrixMode(gl::PROJECTION);
        mGL->glLoadIdentity();
        float fov = static_cast<float>(cam.getFOV());
        int32_t W = canvas && canvas->getScreenWidth() > 0 ? canvas->getScreenWidth() : mLeft + mWidth;
        int32_t H = canvas && canvas->getScreenHeight() > 0 ? canvas->getScreenHeight() : mTop + mHeight;
        // Half the frustum's width at the near plane: a field of view equal to FM::ONE gives near
        // / 2.
        float w = near * fov / (2.0f * static_cast<float>(core::math::FM::ONE));
        // Orientations 2 and 4 are quarter turns, so the viewport's width and height change
        // places.
        if (o == 2 || o == 4) {
            mGL->glViewport(H - mTop - mHeight, W - mLeft - mWidth, mHeight, mWidth);
            float a = static_cast<float>(mHeight) / static_cast<float>(mWidth);
            mGL->glFrustumf(-w, w, -w / a, w / a, near, far);
        } else {
            // GL counts rows from the bottom: on a screen 480 high, a viewport with top 20 and
            // height 400 starts at 60.
            mGL->glViewport(mLeft, H - mTop - mHeight, mWidth, mHeight);
            float a = static_cast<float>(mWidth) / static_cast<float>(mHeight);
            // The shorter side gets the field of view and the longer one is widened. At 480x320, a
            // is 1.5 and the frustum spans 1.5w by w.
            if (a < 1.0f)
                mGL->glFrustumf(-w, w, -w / a, w / a, near, far);
            else
                mGL->glFrustumf(-w * a, w * a, -w, w, near, far);
        }
        mProjectionChanged = false;
    }
    mGL->glMatrixMode(gl::MODELVIEW);
    mGL->glLoadIdentity();
    core::Matrix33 r(rot);
    const core::Point3D x = rot.X, y = rot.Y;
    // Turns the picture with the screen by turning the camera's X and Y axes: a half turn for 3,
    // quarter turns in opposite senses for 4 and 2. The copies x and y are needed because r.X is
    // overwritten before r.Y is set. The point sprite renderer is handed the unturned rotation.
    switch (o) {
        case 3:
            r.X.set(-x.x, -x.y, -x.z);
            r.Y.set(-y.x, -y.y, -y.z);
            break;
        case 4:
            r.X.set(y);
            r.Y.set(-x.x, -x.y, -x.z);
            break;
        case 2:
            r.X.set(-y.x, -y.y, -y.z);
            r.Y.set(x);
            break;
        default:
            break;
    }
    generateCameraTransform(*mViewMatrix, r, pos);
    mGL->glMultMatrixf(mViewMatrix->m.data());
    if (mPointspriteRenderer) mPointspriteRenderer->onCameraChanged(rot);
}

// Loads the projected light's transform into the current matrix, so the caller must select the
// matrix mode first. Read from the last call back, a point goes into light space, is divided by
// the field of view, and is then moved from -1..1 to 0..1. A field of view of 0 counts as 1 to
// avoid dividing by zero.
void RendererGLES::applyLightProjection() {
    mGL->glLoadIdentity();
    mGL->glTranslatef(0.5f, 0.5f, 0.5f);
    mGL->glScalef(0.5f, 0.5f, 0.5f);
    int32_t fov = mLightCamera->getFOV();
    float s = 1.0f / static_cast<float>(fov != 0 ? fov : 1);
    mGL->glScalef(s, s, s);
    generateCameraTransform(*mLightMatrix, mLightCamera->getRotation(), mLightCamera->getPosition());
    mGL->glMultMatrixf(mLightMatrix->m.data());
}

// Multiplies in a matrix that slides each point along the light direction onto the plane y = 0.
// With direction (1, -2, 0) the point (3, 4, 5) lands at (5, 0, 5). A horizontal light never meets
// that plane, so a y of 0 is replaced by 1.
void RendererGLES::setShadowMatrix() {
    float x = mLightDir.x, y = mLightDir.y != 0.0f ? mLightDir.y : 1.0f, z = mLightDir.z;
    std::array<float, 16>& m = mShadowMatrix->m;
    m = {1.0f, 0.0f, 0.0f, 0.0f, -x / y, 0.0f, -z / y, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    mGL->glMultMatrixf(m.data());
}

// ------------------------------------------------------------------------------ background

void RendererGLES::fillColorBuffer() {
    begin2D(mGraphics);
    core::RM::load(mBackgroundImage);
    renderImage(mBackgroundImage, mLeft, mTop, mWidth, mHeight, 0, 0, core::RM::getWidth(mBackgroundImage),
                core::RM::getHeight(mBackgroundImage), static_cast<int32_t>(0xFFFFFFFF), 0);
    end2D();
}

// Draws the sky from a camera position scaled by skyScale, then puts the real position back. The
// flush must come before the restore, so that drawing still waiting is done with the sky's view.
void RendererGLES::renderSkyMesh(int32_t object, int32_t skyScale) {
    core::Point3D saved = mCamera->getPosition();
    core::Point3D p(saved);
    p.scale(skyScale);
    mCamera->setPosition(p);
    onCameraChanged();
    AbstractRenderer::drawObject(object, *core::Matrix33::IDENTITY, *core::Point3D::ZERO);
    flush();
    mCamera->setPosition(saved);
    onCameraChanged();
}

void RendererGLES::renderSkyScene(const std::shared_ptr<SceneDesc>& scene, int32_t skyScale) {
    int32_t far = mFar;
    mFar = far << 3;
    // mFar takes effect only when the projection is rebuilt, so the flag must be set before
    // onCameraChanged, here and again when the old value returns.
    mProjectionChanged = true;
    core::Point3D saved = mCamera->getPosition();
    core::Point3D p(saved);
    p.scale(skyScale);
    mCamera->setPosition(p);
    onCameraChanged();
    drawScene(scene);
    flush();
    mFar = far;
    // The eightfold far plane would cost the rest of the frame most of a 16-bit depth buffer.
    mProjectionChanged = true;
    mCamera->setPosition(saved);
    onCameraChanged();
}

}  // namespace render3d::opengles
