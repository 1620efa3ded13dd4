/*
 * Drives OpenGL ES 1.1 for the 3D renderer: it sets up the display, opens and closes frames, and
 * turns rows of the pass table into GL state. begin creates the context when there is none yet; a
 * frame counts as open only once a GL is there, and end ignores any other. Batchers call
 * bindMaterial with the vertex streams they offer and get back those the pass takes. Copies of
 * GL's switches, active unit, depth mask and environment modes save repeated calls, so that state
 * has to be changed through these methods. shutDown releases GL resources while the context still
 * exists.
 */
#include "render3d/opengles/RendererGLES.h"

#include "base/Format.h"
#include "core/app/MainThread.h"
#include "core/graphics/IGXGraphics.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "platform/EGL10.h"
#include "platform/GL11.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/IImageRenderer.h"
#include "render3d/opengles/ILineRenderer.h"
#include "render3d/opengles/IPointspriteRenderer.h"
#include "render3d/opengles/IRectRenderer.h"
#include "render3d/opengles/OGLGraphics.h"
#include "render3d/opengles/TextureInfo.h"

namespace render3d::opengles {

namespace gl = platform::gl;
namespace egl = platform::egl;

// The EGL handles of one renderer. A null egl means that set-up has not got past finding the
// display binding, and begin uses that to decide whether to run initializeGL.
struct RendererGLES::DisplayLink {
    std::shared_ptr<platform::EGL10> egl;
    egl::Display display = egl::NO_DISPLAY;
    egl::Context context = egl::NO_CONTEXT;
    egl::Surface surface = egl::NO_SURFACE;
    egl::Config config = nullptr;
};

float RendererGLES::UNFIX = 0.0f;
float RendererGLES::ONE_OVER_0XFF = 0.0f;
core::IntArray RendererGLES::CONFIG;
core::ArrayRef<core::IntArray> RendererGLES::sTextureFlagMapping;
int32_t RendererGLES::mMode = 0;

void RendererGLES::RendererGLES_globalStaticCreate() {
    UNFIX = 1.0f / static_cast<float>(core::math::FM::ONE);
    ONE_OVER_0XFF = 1.0f / 255.0f;
    // Name and value pairs closed by NONE, as eglChooseConfig expects: at least 8 bits for each of
    // red, green and blue, no demand for alpha, at least 16 bits of depth, and a window surface.
    CONFIG =
        core::newArray<int32_t>({egl::RED_SIZE, 8, egl::GREEN_SIZE, 8, egl::BLUE_SIZE, 8, egl::ALPHA_SIZE, 0,
                                 egl::DEPTH_SIZE, 16, egl::SURFACE_TYPE, egl::WINDOW_BIT, egl::NONE});
    // Indexed by texture unit, then by coordinate set; bindMaterial adds the entry to the streams
    // that the pass takes.
    sTextureFlagMapping = core::newArray<core::IntArray>(
        {core::newArray<int32_t>({0x208, 0x408}), core::newArray<int32_t>({0x810, 0x1010})});
    mMode = 0;
}

void RendererGLES::RendererGLES_globalStaticDestroy() {
    CONFIG.reset();
    sTextureFlagMapping.reset();
}

namespace {
// The statics are made by the application's static creation; a renderer made without it (tests,
// tools) makes them itself so that no value is read empty.
void ensureStatics() {
    // The arrays stand for all the statics: after a static destroy they are empty, so the next
    // renderer makes everything again.
    if (!RendererGLES::CONFIG || !RendererGLES::sTextureFlagMapping)
        RendererGLES::RendererGLES_globalStaticCreate();
}

bool isSuspended() {
    std::shared_ptr<core::MainThread> main = core::MainThread::getInstance();
    return main && main->isSuspended();
}

// Takes one byte of the packed colour and scales it to 0..1: for 0xFF804020 a shift of 16 gives
// 0x80 = 128, and 128 / 255 is about 0.502.
float channel(int32_t argb, int shift) {
    return static_cast<float>((static_cast<uint32_t>(argb) >> shift) & 0xFF) * RendererGLES::ONE_OVER_0XFF;
}
}  // namespace

RendererGLES::RendererGLES() : mDisplay(std::make_unique<DisplayLink>()) {
    ensureStatics();
    mViewMatrix = std::make_shared<mathf::Matrix44>();
    mLightMatrix = std::make_shared<mathf::Matrix44>();
    mShadowMatrix = std::make_shared<mathf::Matrix44>();
    mLightCamera = std::make_shared<VCamera>();
    mFogColour = static_cast<int32_t>(0xFF000000u);
    mTextureCache = std::make_shared<core::util::HashtableFast<std::shared_ptr<TextureInfo>>>(365);
    core::RM::load(STATE_TABLE);
    mStates = core::RM::getInts(STATE_TABLE);
    // Ten cells make five key and value pairs, the layout that allocate scans; -1 marks a free
    // pair.
    mLightSlots = core::newArray<int32_t>(std::vector<int32_t>(10, -1));
    // Virtual: the version's own batchers.
    initVersionSpecific();
    mUnitRecordIds = {-1, -1};
    mTexEnvModes = {gl::MODULATE, gl::MODULATE};
    // Two cells per unit, texturing and then the coordinate array, all off as in a new GL context.
    mTextureStates = {0, 0, 0, 0};
    mDeferredScenes.resize(32);
}

RendererGLES::~RendererGLES() = default;

bool RendererGLES::isGLReady() const { return mDisplay->egl && mGL; }

// ------------------------------------------------------------------------------ set-up and frame

void RendererGLES::initializeGL(const std::shared_ptr<platform::Graphics>& screen) {
    DisplayLink& d = *mDisplay;
    d.egl = platform::EGL10::getEGL();
    if (!d.egl) {
        debug::Debug::logOnce("renderer.noDisplay",
                              "renderer: the runtime has no display binding; nothing is drawn");
        return;
    }
    d.display = d.egl->eglGetDisplay(egl::DEFAULT_DISPLAY);
    int32_t version[2] = {0, 0};
    d.egl->eglInitialize(d.display, version);
    // One config is asked for, so the first match is taken; the entry stays null when nothing
    // matches.
    egl::Config configs[1] = {nullptr};
    int32_t count[1] = {0};
    d.egl->eglChooseConfig(d.display, CONFIG->data(), configs, 1, count);
    d.config = configs[0];
    d.context = d.egl->eglCreateContext(d.display, d.config, egl::NO_CONTEXT, nullptr);
    d.surface = d.egl->eglCreateWindowSurface(d.display, d.config, screen, nullptr);
    d.egl->eglMakeCurrent(d.display, d.surface, d.surface, d.context);
    mGL = d.egl->getGL(d.context);
    if (!mGL) {
        // The binding has reported why; without a GL every later frame draws nothing.
        debug::Debug::log("renderer: no GL context; nothing is drawn");
        return;
    }
    mGL->glHint(gl::FOG_HINT, gl::FASTEST);
    mGL->glDisable(gl::DITHER);
    mGL->glEnable(gl::RESCALE_NORMAL);
    // Raw levels are tightly packed; rows of 1, 2 or 3 bytes must not be read as 4.
    mGL->glPixelStorei(gl::UNPACK_ALIGNMENT, 1);
    // The list is separated by blanks. Padding both it and the sought name makes the search match
    // whole names, so an extension whose name merely begins with the sought one is not taken for
    // it.
    const std::string extensions = " " + mGL->glGetString(gl::EXTENSIONS) + " ";
    auto offered = [&](const char* name) {
        return extensions.find(std::string(" ") + name + " ") != std::string::npos;
    };
    mSupportsPVRTC = offered("GL_IMG_texture_compression_pvrtc");
    mSupportsATC = offered("GL_AMD_compressed_ATC_texture") || offered("GL_ATI_texture_compression_atitc");
    mSupportsETC1 = offered("GL_OES_compressed_ETC1_RGB8_texture");
    mSupportsPaletted = offered("GL_OES_compressed_paletted_texture");
    debug::Debug::log(
        core::msg("renderer: GL initialised (display version ", version[0], ".", version[1], ")"));
}

void RendererGLES::begin(const Graphics& graphics, int32_t flags) {
    mMode = 2;
    mStateChangesApplied = 0;
    mStateChangesSkipped = 0;
    mTextureRequests = 0;
    flushMaterial();
    std::shared_ptr<platform::Graphics> screen = graphics ? graphics->getGraphics() : nullptr;
    // Tested on egl and not on mGL: a runtime without a display binding is asked again at the next
    // frame, while a failed context creation is not repeated.
    if (!mDisplay->egl) {
        initializeGL(screen);
        // An object table and lights given before the GL existed take effect now.
        if (mGL) {
            loadStartObjects();
            applyHeldLights();
        }
    }
    // Returning here leaves mIn3DFrame as it was, so a frame without a GL is not opened and end
    // has nothing to close.
    if (!isGLReady()) return;
    // Lets native drawing to the surface finish before GL draws over it.
    mDisplay->egl->eglWaitNative(egl::CORE_NATIVE_ENGINE, screen);
    disableState(STATE_OFF_AT_BEGIN);
    enableState(STATE_CULL);
    enableState(STATE_DEPTH_TEST);
    if (flags & 2) clearDepthBuffer();
    // Bit 0 asks for a colour clear, bit 1 for a depth clear. Without a background table the
    // colour is cleared here and bit 0 is removed, so flags of 3 reach the base class as 2; with a
    // table the bit is passed on.
    if ((flags & 1) && mBackgroundTable < 0) {
        int32_t c = graphics ? graphics->getColor() : 0;
        mGL->glClearColor(channel(c, 16), channel(c, 8), channel(c, 0), 1.0f);
        mGL->glClear(gl::COLOR_BUFFER_BIT);
        flags &= ~1;
    }
    AbstractRenderer::begin(graphics, flags);
    mIn3DFrame = true;
}

void RendererGLES::end(int32_t flags) {
    // Only a frame that begin opened is closed (and presented).
    if (!mIn3DFrame) return;
    mIn3DFrame = false;
    // Lines still queued have to be drawn before the frame is closed, or they would miss it.
    if (mLineRenderer) mLineRenderer->flush();
    // The wait for GL is left out while the application is suspended, and when the caller sets bit
    // 0.
    if (!isSuspended() && !(flags & 1)) mDisplay->egl->eglWaitGL();
    AbstractRenderer::end(flags);
}

void RendererGLES::clearDepthBuffer() {
    if (!mGL) return;
    // glClear obeys the depth mask, so with writes off the clear would do nothing. The mask then
    // goes back to mDepthWrite, which bindMaterial relies on to skip needless glDepthMask calls.
    mGL->glDepthMask(true);
    mGL->glClear(gl::DEPTH_BUFFER_BIT);
    mGL->glDepthMask(mDepthWrite);
}

void RendererGLES::clearColorBuffer(int32_t argb) {
    if (!mGL) return;
    mGL->glClearColor(channel(argb, 16), channel(argb, 8), channel(argb, 0), 1.0f);
    mGL->glClear(gl::COLOR_BUFFER_BIT);
}

void RendererGLES::prepareForRendering() {
    AbstractRenderer::prepareForRendering();
    for (int32_t s = 0; s < mSceneCount; ++s) {
        const std::shared_ptr<SceneDesc>& scene = mScenes[static_cast<std::size_t>(s)];
        if (!scene) continue;
        // Bounded by both the count and the vector's size, so a count larger than the list does
        // not read past its end.
        for (int32_t i = 0; i < scene->objectCount && i < static_cast<int32_t>(scene->objects.size()); ++i) {
            const std::shared_ptr<SceneObject>& o = scene->objects[static_cast<std::size_t>(i)];
            // Only objects not yet present are loaded, so one that several scenes share is not
            // requested again once it is there.
            if (o && !getObject(o->objectId)) loadObject(o->objectId);
        }
    }
}

void RendererGLES::shutDown() {
    if (auto g = mGraphics2D.lock()) g->releaseRenderer();
    mGraphics2D.reset();
    DisplayLink& d = *mDisplay;
    if (d.egl && d.display) {
        // The batchers let go of the renderer first; textures and objects follow, and the context
        // is destroyed last because freeing GL names needs it.
        if (mImageRenderer) mImageRenderer->freeJ();
        if (mRectRenderer) mRectRenderer->freeJ();
        if (mLineRenderer) mLineRenderer->freeJ();
        if (mPointspriteRenderer) mPointspriteRenderer->freeJ();
        if (mTextureCache) {
            // The keys are copied out first, so the enumeration has ended before discardTexture
            // works on the cache.
            std::vector<int32_t> keys;
            mTextureCache->resetKeyEnumeration();
            while (mTextureCache->advanceKeyEnumeration()) keys.push_back(mTextureCache->getKeyEnumeration());
            for (int32_t key : keys) discardTexture(key);
        }
        if (mObjects)
            for (int32_t i = 0; i < mObjects->length(); ++i) unloadObject(i);
        if (d.context) d.egl->eglDestroyContext(d.display, d.context);
        if (d.surface) d.egl->eglDestroySurface(d.display, d.surface);
        d.egl->eglTerminate(d.display);
    }
    AbstractRenderer::shutDown();
}

// Claims the first free one of five pairs and returns its index, or -1 when all are taken. With a
// key of 7 in pair 0 and -1 in cell 2, the new key and value go to cells 2 and 3 and the result is
// 1. The key must not be negative, or the pair would still count as free.
int32_t RendererGLES::allocate(const core::IntArray& slots, int32_t key, int32_t value) {
    for (int32_t i = 0; i < 5; ++i) {
        if ((*slots)[2 * i] >= 0) continue;
        (*slots)[2 * i] = key;
        (*slots)[2 * i + 1] = value;
        return i;
    }
    return -1;
}

// Clearing the key is enough to free the pair; the old value stays until allocate overwrites it.
// The slot must be an index that allocate returned, not -1.
void RendererGLES::deallocate(const core::IntArray& slots, int32_t slot) { (*slots)[2 * slot] = -1; }

// ---------------------------------------------------------------------------------- state cache

int32_t* RendererGLES::stateRow(int32_t id) {
    // A renderer made before the pack has loaded (the boot frames) takes the table once it is
    // there; until then nothing is switched, as GL's defaults match the table's start.
    if (!mStates) {
        if (!core::RM::isLoaded(STATE_TABLE)) return nullptr;
        mStates = core::RM::getInts(STATE_TABLE);
    }
    // The whole row has to fit, hence id + 1. The callers use cell 0 as the GL name, cell 1 as the
    // kind of switch and cell 2 as the current setting.
    if (!mStates || id < 0 || (id + 1) * STATE_COLUMNS > mStates->length()) {
        debug::Debug::logOnce(core::msg("renderer.state.", id),
                              core::msg("renderer: GL state table ", STATE_TABLE, " has no state ", id,
                                        "; it is not switched"));
        return nullptr;
    }
    return mStates->data() + id * STATE_COLUMNS;
}

void RendererGLES::enableState(int32_t id) {
    int32_t* row = stateRow(id);
    if (!row) return;
    // Cell 2 mirrors GL, so a switch that is already on costs no GL call.
    if (row[2] != 0) {
        ++mStateChangesSkipped;
        return;
    }
    if (mGL) {
        // Kind 0 is a server switch and kind 1 a client array, which GL turns on through different
        // calls. Other kinds only change the stored setting.
        if (row[1] == 0)
            mGL->glEnable(row[0]);
        else if (row[1] == 1)
            mGL->glEnableClientState(row[0]);
    }
    row[2] = 1;
    ++mStateChangesApplied;
}

void RendererGLES::disableState(int32_t id) {
    int32_t* row = stateRow(id);
    if (!row) return;
    if (row[2] == 0) {
        ++mStateChangesSkipped;
        return;
    }
    if (mGL) {
        if (row[1] == 0)
            mGL->glDisable(row[0]);
        else if (row[1] == 1)
            mGL->glDisableClientState(row[0]);
    }
    row[2] = 0;
    ++mStateChangesApplied;
}

void RendererGLES::setState(int32_t id, bool on) {
    if (on)
        enableState(id);
    else
        disableState(id);
}

// Server and client units move together, so texture binds and coordinate pointers address the same
// unit. A glActiveTexture call made elsewhere would leave mActiveTexture out of step, and a later
// change could be skipped.
void RendererGLES::setActiveTexture(int32_t unit) {
    if (unit == mActiveTexture) return;
    mGL->glActiveTexture(unit);
    mGL->glClientActiveTexture(unit);
    mActiveTexture = unit;
}

void RendererGLES::setTextureState(int32_t unit, int32_t kind, bool on) {
    // Kind 0 is texturing and kind 1 the coordinate array: TEXTURE1 with kind 1 gives cell 1 * 2 +
    // 1 = 3. These switches exist per unit, so they are kept apart from the state table.
    int32_t cell = (unit - gl::TEXTURE0) * 2 + kind;
    if (cell < 0 || cell >= 4 || (mTextureStates[static_cast<std::size_t>(cell)] != 0) == on) return;
    setActiveTexture(unit);
    if (kind == 0) {
        if (on)
            mGL->glEnable(gl::TEXTURE_2D);
        else
            mGL->glDisable(gl::TEXTURE_2D);
    } else if (kind == 1) {
        if (on)
            mGL->glEnableClientState(gl::TEXTURE_COORD_ARRAY);
        else
            mGL->glDisableClientState(gl::TEXTURE_COORD_ARRAY);
    }
    mTextureStates[static_cast<std::size_t>(cell)] = on ? 1 : 0;
}

void RendererGLES::updateClientStates(int32_t flags) {
    setState(STATE_VERTEX_ARRAY, flags & CS_POSITIONS);
    setState(STATE_NORMAL_ARRAY, flags & CS_NORMALS);
    setTextureState(gl::TEXTURE1, 1, flags & CS_UV1);
    // Generated coordinates use the same array as the mesh's own, so any of these streams turns it
    // on.
    setTextureState(gl::TEXTURE0, 1,
                    flags & (CS_UV0 | CS_GEN_NORMALS | CS_GEN_PROJECTION | CS_GEN_REFLECTION));
    // Light vectors travel in the colour array, where the combiner reads them as the primary
    // colour.
    setState(STATE_COLOR_ARRAY, flags & (CS_COLOURS | CS_LIGHT_VECTORS | CS_OWN_COLOURS));
    mClientFlags = flags;
}

// ------------------------------------------------------------------------------ material binding

int32_t RendererGLES::unitMipmapFlag(int32_t unitIndex) const {
    // A unit without a record counts as having no mipmaps, which makes setTextureFilter choose
    // filters that need none.
    const std::shared_ptr<TextureInfo>& record = mUnitRecords[static_cast<std::size_t>(unitIndex)];
    return record ? record->hasMipmaps : 0;
}

bool RendererGLES::passRowValid(const int32_t* row) {
    return (row[15] == 0 || row[15] == 1) && (row[16] == 0 || row[16] == 1);
}

// Bit 0: unit 0 is on, bit 1: unit 1 is on, for a pass row and the streams a caller offers.
int32_t RendererGLES::unitsOn(const int32_t* row, int32_t requested) {
    // A texture cell of -2 turns the unit on without naming a texture, so the one the caller has
    // bound is used; -1 keeps it off. Unit 0 also needs generated coordinates or an offered
    // CS_UV0, and unit 1 an offered CS_UV1.
    const bool on0 = (row[13] == -2 || row[13] >= 0) && (row[10] != 0 || (requested & CS_UV0));
    const bool on1 = (row[14] == -2 || row[14] >= 0) && (requested & CS_UV1);
    return (on0 ? 1 : 0) | (on1 ? 2 : 0);
}

// Applies one row of the pass table and returns the streams that are both offered and taken by the
// pass; their arrays are on afterwards, and the caller sets the pointers. A result of 0 comes back
// when there is no GL or the pass is outside the table.
int32_t RendererGLES::bindMaterial(int32_t pass, int32_t requested) {
    if (!mGL) return 0;
    // A re-bind costs a flag comparison while the units stay as they are; a caller that offers
    // other texture coordinates binds the pass anew, so that its units follow.
    if (pass == mCurrentPass && unitsOn(mPasses->data() + pass * PASS_COLUMNS, requested) == mBoundUnits) {
        // The pass's own set stays bound whatever a caller offered before: each caller gets the
        // part of it that it offers, and arrays it no longer needs are switched off.
        int32_t flags = mBoundFlags & requested;
        if (flags != mClientFlags) updateClientStates(flags);
        return flags;
    }
    if (!mPasses || pass < 0 || pass >= mPassCount) {
        debug::Debug::logOnce(core::msg("renderer.pass.", pass),
                              core::msg("renderer: pass ", pass, " is outside the pass table (", mPassCount,
                                        " passes); nothing is bound"));
        return 0;
    }
    const int32_t* row = mPasses->data() + pass * PASS_COLUMNS;
    ++mMaterialBinds;
    int32_t bound = CS_POSITIONS;
    mGL->glShadeModel(row[0]);
    setState(STATE_DEPTH_TEST, row[3] != 0);
    mGL->glDepthFunc(row[5]);
    setState(STATE_CULL, row[1] != 0);
    if ((row[4] != 0) != mDepthWrite) {
        mDepthWrite = row[4] != 0;
        mGL->glDepthMask(mDepthWrite);
    }
    setState(STATE_BLEND, row[6] != 0);
    // The blend function matters only while blending is on, so it is left as it was otherwise.
    if (row[6] != 0) mGL->glBlendFunc(row[7], row[8]);
    setState(STATE_POLYGON_OFFSET, row[11] != 0);
    if (row[11] != 0) mGL->glPolygonOffset(static_cast<float>(row[11]), static_cast<float>(row[12]));
    setState(STATE_LIGHTING, row[2] != 0);
    if (row[2] != 0) bound |= CS_NORMALS;
    bool dot3 = row[9] != 0;
    if (dot3) bound |= CS_LIGHT_VECTORS;
    // A set other than 0 or 1 was reported when the table was loaded; it adds no coordinates.
    auto setFlags = [](int32_t unit, int32_t set) {
        return set == 0 || set == 1 ? (*(*sTextureFlagMapping)[unit])[set] : 0;
    };

    // Each unit's parameters and environment go to that unit, whichever unit the calls before
    // left active.
    mBoundUnits = unitsOn(row, requested);
    const bool on0 = (mBoundUnits & 1) != 0, on1 = (mBoundUnits & 2) != 0;
    setTextureState(gl::TEXTURE1, 0, on1);
    if (row[14] > 0) zptr_bindTexture(row[14], gl::TEXTURE1);
    // Texture parameters and environment act on the active unit. The condition covers the three
    // blocks below, so the unit is selected whenever one of them runs.
    if (on1 || dot3 || row[26] != mTexEnvModes[1]) setActiveTexture(gl::TEXTURE1);
    if (on1) {
        bound |= setFlags(1, row[16]);
        // Filters and wrap modes belong to the texture object and not to the unit, so they are set
        // after the texture is bound.
        setTextureFilter(row[20], row[18], unitMipmapFlag(1));
        mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, row[22]);
        mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, row[24]);
    }
    if (dot3) {
        // Unit 1 multiplies what unit 0 produced by its own texture, so the lighting result tints
        // the surface texture.
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<float>(gl::COMBINE));
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::SRC0_RGB, static_cast<float>(gl::PREVIOUS));
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::SRC1_RGB, static_cast<float>(gl::TEXTURE));
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::COMBINE_RGB, static_cast<float>(gl::MODULATE));
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::RGB_SCALE, 1.0f);
        // Recorded so that a later pass with another mode sees the difference and sets it again.
        mTexEnvModes[1] = gl::COMBINE;
    } else if (row[26] != mTexEnvModes[1]) {
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<float>(row[26]));
        mTexEnvModes[1] = row[26];
    }

    // Unit 0.
    int32_t gen = row[10];
    setTextureState(gl::TEXTURE0, 0, on0);
    if (row[13] > 0) zptr_bindTexture(row[13], gl::TEXTURE0);
    if (on0 || dot3 || row[25] != mTexEnvModes[0]) setActiveTexture(gl::TEXTURE0);
    if (on0) {
        bound |= gen;
        // With generated coordinates the stream in gen feeds the unit, so the pass's coordinate
        // set is not added.
        if (gen == 0) bound |= setFlags(0, row[15]);
        setTextureFilter(row[19], row[17], unitMipmapFlag(0));
        mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, row[21]);
        mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, row[23]);
    }
    if (dot3) {
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<float>(gl::COMBINE));
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::SRC0_RGB, static_cast<float>(gl::PRIMARY_COLOR));
        // The dot product of the interpolated light vector and the texture's texel gives the
        // brightness, which goes to red, green and blue alike.
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::COMBINE_RGB, static_cast<float>(gl::DOT3_RGB));
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::SRC1_RGB, static_cast<float>(gl::TEXTURE));
        mTexEnvModes[0] = gl::COMBINE;
    } else if (row[25] != mTexEnvModes[0]) {
        mGL->glTexEnvf(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<float>(row[25]));
        mTexEnvModes[0] = row[25];
    }

    // Caller colours count only if the pass asks for them. When this cell is 0, the CS_COLOURS
    // that the sprite batcher offers is missing from the result, and it sets no colour pointer.
    if (row[27] != 0) bound |= CS_COLOURS;
    bound |= CS_OWN_COLOURS;
    mBoundFlags = bound;
    mCurrentPass = pass;
    int32_t flags = bound & requested;
    updateClientStates(flags);
    return flags;
}

void RendererGLES::setTextureFilter(int32_t minFilter, int32_t magFilter, int32_t mipmapFlag) {
    mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, filterTextureFilter(mipmapFlag, minFilter));
    mGL->glTexParameterx(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, filterTextureFilter(mipmapFlag, magFilter));
}

int32_t RendererGLES::filterTextureFilter(int32_t mipmapFlag, int32_t filter) {
    // A texture without mipmap levels is incomplete in GL under a mipmap filter and is drawn as if
    // texturing were off. The filter therefore falls back to its in-level part:
    // LINEAR_MIPMAP_NEAREST becomes LINEAR.
    if (mipmapFlag & 1) return filter;
    switch (filter) {
        case gl::NEAREST_MIPMAP_NEAREST:
        case gl::NEAREST_MIPMAP_LINEAR:
            return gl::NEAREST;
        case gl::LINEAR_MIPMAP_NEAREST:
        case gl::LINEAR_MIPMAP_LINEAR:
            return gl::LINEAR;
        default:
            return filter;
    }
}

void RendererGLES::resetUVTransform(int32_t unit) {
    setActiveTexture(unit);
    mGL->glMatrixMode(gl::TEXTURE);
    mGL->glLoadIdentity();
    // Other matrix calls here, such as applyTransformation, multiply whichever matrix is current,
    // so the mode has to return to the model view.
    mGL->glMatrixMode(gl::MODELVIEW);
}

void RendererGLES::applyUVBias(int32_t unit, const float* bias) {
    setActiveTexture(unit);
    mGL->glMatrixMode(gl::TEXTURE);
    mGL->glLoadIdentity();
    // GL applies the last call first, so coordinates are scaled and then moved: a bias of {2, 0.5,
    // 0, 0} takes u = 0.25 to 2 * 0.25 + 0.5 = 1.0.
    mGL->glTranslatef(bias[1], bias[2], bias[3]);
    mGL->glScalef(bias[0], bias[0], bias[0]);
    mGL->glMatrixMode(gl::MODELVIEW);
}

// Works on the current matrix without resetting it, so the bias is applied to vertices before
// whatever transformation is already there.
void RendererGLES::applyBias(const float* bias) {
    mGL->glTranslatef(bias[1], bias[2], bias[3]);
    mGL->glScalef(bias[0], bias[0], bias[0]);
}

void RendererGLES::applyTransformation(const mathf::Matrix34& t) {
    const auto& m = t.m;
    // GL wants 16 values column by column. The first nine cells are three axis columns and the
    // last three the translation; the added 0, 0, 0, 1 complete the bottom row.
    const float columns[16] = {m[0], m[1], m[2], 0, m[3], m[4],  m[5],  0,
                               m[6], m[7], m[8], 0, m[9], m[10], m[11], 1};
    mGL->glMultMatrixf(columns);
}

void RendererGLES::setColor(int32_t argb) {
    mCurrentColour = argb;
    if (mGL) mGL->glColor4f(channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

// ------------------------------------------------------------------------------ material tables

void RendererGLES::setRendererProperty(int32_t property, int32_t value) {
    switch (property) {
        case 0:
            loadMaterialTable(value);
            break;
        case 1:
            loadPassTable(value);
            break;
        case 3:
            mShadowMaterial = value;
            break;
        case 4:
            mShadowColour = value;
            break;
        default:
            break;
    }
}

void RendererGLES::loadMaterialTable(int32_t table) {
    core::RM::load(table);
    core::IntArray cells = core::RM::getInts(table);
    int32_t rows = core::RM::getHeight(table);
    // A table shorter than its stated height is refused as a whole, since the lookups index its
    // rows without checking the length.
    if (!cells || cells->length() < rows * MATERIAL_COLUMNS) {
        // Before the pack is read the table is only not there yet; it is read again once it is.
        if (cells || core::RM::numResources > table)
            debug::Debug::log(core::msg("renderer: material table ", table, " is missing or shorter than ",
                                        rows, " rows of ", MATERIAL_COLUMNS, "; no materials"));
        cells.reset();
        rows = 0;
    }
    mMaterials = cells;
    mMaterialCount = rows;
    // Forgets the bound pass, so the next bindMaterial applies its row in full.
    mCurrentPass = -1;
}

void RendererGLES::loadPassTable(int32_t table) {
    core::RM::load(table);
    core::IntArray cells = core::RM::getInts(table);
    int32_t rows = core::RM::getHeight(table);
    if (!cells || cells->length() < rows * PASS_COLUMNS) {
        // Before the pack is read the table is only not there yet; it is read again once it is.
        if (cells || core::RM::numResources > table)
            debug::Debug::log(core::msg("renderer: pass table ", table, " is missing or shorter than ", rows,
                                        " rows of ", PASS_COLUMNS, "; no passes"));
        cells.reset();
        rows = 0;
    }
    // A bad row is reported but kept: its other cells are still used, and bindMaterial adds no
    // coordinates for the faulty set.
    for (int32_t p = 0; p < rows; ++p)
        if (!passRowValid(cells->data() + p * PASS_COLUMNS))
            debug::Debug::log(core::msg("renderer: pass ", p, " of table ", table,
                                        " names a texture-coordinate set other than 0 or 1; that unit reads "
                                        "no coordinates"));
    mPasses = cells;
    mPassCount = rows;
    // The same pass number may now mean a different row, so the shortcut in bindMaterial must not
    // match it.
    mCurrentPass = -1;
}

int32_t RendererGLES::getMaterialIDFromHash(int32_t hash) {
    // Column 0 holds the hash. The first match wins if two rows share one, and -1 means that none
    // has it.
    for (int32_t m = 0; m < mMaterialCount; ++m)
        if ((*mMaterials)[m * MATERIAL_COLUMNS] == hash) return m;
    return -1;
}

// Only a missing table is caught; material and column must already be in range.
int32_t RendererGLES::getMaterialValue(int32_t material, int32_t column) {
    return mMaterials ? (*mMaterials)[material * MATERIAL_COLUMNS + column] : -1;
}

int32_t RendererGLES::getMaterialPassValue(int32_t pass, int32_t column) {
    return mPasses ? (*mPasses)[pass * PASS_COLUMNS + column] : -1;
}

core::IntArray RendererGLES::getMaterialPasses(int32_t material) {
    std::vector<int32_t> passes;
    if (material >= 0 && material < mMaterialCount) {
        // Pass numbers start at column 2 and end at the first negative cell: 5, 9, -1 gives the
        // list 5, 9, and cells after the -1 are not read.
        for (int32_t c = 2; c < MATERIAL_COLUMNS; ++c) {
            int32_t p = getMaterialValue(material, c);
            if (p < 0) break;
            if (p >= mPassCount) {
                debug::Debug::logOnce(
                    core::msg("renderer.material.", material, ".", c),
                    core::msg("renderer: material ", material, " names pass ", p,
                              ", outside the pass table (", mPassCount, " passes); its list ends before it"));
                break;
            }
            passes.push_back(p);
        }
    } else {
        debug::Debug::logOnce(core::msg("renderer.material.", material),
                              core::msg("renderer: material ", material, " is outside the material table (",
                                        mMaterialCount, " materials); it has no passes"));
    }
    // Textures are defined when the passes are looked up, ahead of the first draw that binds them.
    for (int32_t p : passes) loadTexturesForPass(p);
    return core::newArray<int32_t>(std::move(passes));
}

void RendererGLES::getMaterialPasses(const core::IntArray& hashes, const core::ArrayRef<core::String>&,
                                     const core::ArrayRef<core::IntArray>& out) {
    for (int32_t i = 0; i < hashes->length(); ++i) {
        int32_t m = getMaterialIDFromHash((*hashes)[i]);
        // An unknown hash leaves its entry in out untouched. out needs at least as many entries as
        // hashes.
        if (m >= 0) (*out)[i] = getMaterialPasses(m);
    }
}

int32_t RendererGLES::updateMaterial(int32_t material, int32_t passSlot, int32_t column, int32_t value) {
    // Slots 0 to 3 map to columns 2 to 5 of the material row; anything else becomes -1 and is
    // refused below.
    int32_t pass = material >= 0 && material < mMaterialCount && passSlot >= 0 && passSlot < 4
                       ? getMaterialValue(material, 2 + passSlot)
                       : -1;
    if (pass < 0 || pass >= mPassCount || column < 0 || column >= PASS_COLUMNS) {
        debug::Debug::logOnce(core::msg("renderer.update.", material, ".", passSlot, ".", column),
                              core::msg("renderer: material ", material, " has no pass in slot ", passSlot,
                                        " with a column ", column, "; nothing is changed"));
        return 0;
    }
    // The cell belongs to the shared pass table, so the change reaches every material that names
    // this pass. The old value is returned so that the caller can put it back.
    int32_t& cell = (*mPasses)[pass * PASS_COLUMNS + column];
    int32_t old = cell;
    cell = value;
    return old;
}

void RendererGLES::loadTexturesForPass(int32_t pass) {
    // Negative cells name no texture, so units that are off or use the caller's texture are passed
    // over.
    if (getMaterialPassValue(pass, 13) >= 0) zptr_defineTexture(getMaterialPassValue(pass, 13));
    if (getMaterialPassValue(pass, 14) >= 0) zptr_defineTexture(getMaterialPassValue(pass, 14));
}

}  // namespace render3d::opengles
