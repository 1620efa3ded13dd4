// The object table, its loading and dropping, annotations, and the GL side of scene drawing: one
// scene object, an object at a transform, and the depth-first scenes of scene flag 2.
#include <any>

#include "base/Format.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/GL11.h"
#include "render3d/HNode.h"
#include "render3d/SceneDesc.h"
#include "render3d/SceneObject.h"
#include "render3d/VCamera.h"
#include "render3d/opengles/Mesh.h"
#include "render3d/opengles/MorphController.h"
#include "render3d/opengles/Object3D.h"
#include "render3d/opengles/RendererGLES.h"
#include "render3d/opengles/SkinnedMesh.h"

namespace render3d::opengles {

namespace gl = platform::gl;

namespace {
// Object definition columns and flags.
constexpr int32_t FLAGS = 2, RESOURCE = 3, TYPE = 4;
// Bits of the FLAGS column. Objects without ON_FIRST_USE are loaded at the start and survive
// clearScenes; the other two bits allow the projected light's extra pass and the planar shadow.
constexpr int32_t ON_FIRST_USE = 1, PROJECTED_PASS = 2, SHADOW = 4;
constexpr int32_t DEFERRED_FLAG = 2;
}  // namespace

// Guards the callers that index mObjects directly. A bad id is reported once, not on each frame
// that tries to draw it.
bool RendererGLES::validObject(int32_t id) {
    if (mObjects && id >= 0 && id < mObjects->length()) return true;
    debug::Debug::logOnce(core::msg("renderer.object.", id),
                          core::msg("renderer: object ", id, " is outside the object definition table (",
                                    mObjects ? mObjects->length() : 0, " rows); it is not drawn"));
    return false;
}

// The base class goes first; initObjects then fills the tables and loads the start objects.
void RendererGLES::init(int32_t objectDefinitions) {
    AbstractRenderer::init(objectDefinitions);
    initObjects(objectDefinitions);
}

// Sizes both arrays from the table's row count. A table that does not load gives empty arrays, so
// later ids fail the range check instead of meeting a null array.
void RendererGLES::initObjects(int32_t table) {
    core::RM::load(table);
    int32_t n = core::RM::isLoaded(table) ? core::RM::getHeight(table) : 0;
    if (n < 0) n = 0;
    mObjects = core::newArray<std::shared_ptr<Object3D>>(static_cast<std::size_t>(n));
    mObjectFlags = core::newArray<int32_t>(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) (*mObjectFlags)[i] = core::RM::getValue(table, i, FLAGS);
    loadStartObjects();
}

// May run again once the GL exists: loadObject does nothing without GL and skips rows that already
// hold a mesh.
void RendererGLES::loadStartObjects() {
    if (!mObjects) return;
    for (int32_t i = 0; i < mObjects->length(); ++i)
        if (!((*mObjectFlags)[i] & ON_FIRST_USE)) loadObject(i);
}

// Gives null for an id out of range as well as for an object not loaded, and logs neither.
std::shared_ptr<Object3D> RendererGLES::getObject(int32_t id) {
    if (!mObjects || id < 0 || id >= mObjects->length()) return nullptr;
    return (*mObjects)[id];
}

// Builds the mesh of a row and stores it only after it reports itself loaded. After a failure the
// entry stays null, so a later call tries again.
void RendererGLES::loadObject(int32_t id) {
    // A mesh needs the GL for its buffers.
    if (!mGL || !validObject(id) || (*mObjects)[id]) return;
    int32_t res = core::RM::getValue(mObjectDefinitions, id, RESOURCE);
    int32_t type = core::RM::getValue(mObjectDefinitions, id, TYPE);
    if (res < 0) return;  // a row without a model
    std::shared_ptr<Object3D> object = createMesh(type);
    if (!object) return;
    core::RM::load(res);
    object->init(*this, res);
    if (!object->isLoaded()) return;
    (*mObjects)[id] = object;
    // The mesh has been built, so its source can go. A first-use object from a resource that is
    // not external keeps it, as clearScenes drops such meshes and a later loadObject builds them
    // anew.
    if (core::RM::isExternal(res) || !((*mObjectFlags)[id] & ON_FIRST_USE)) core::RM::unload(res);
}

// freeJ comes before the reference is dropped, because other holders of the pointer could keep the
// object alive past the reset.
void RendererGLES::unloadObject(int32_t id) {
    std::shared_ptr<Object3D> object = getObject(id);
    if (!object) return;
    object->freeJ();
    (*mObjects)[id].reset();
}

// Replaces the mesh of a row with one built from the given table. The row must fit the object
// table set up by init, since it also indexes mObjects and mObjectFlags.
void RendererGLES::reloadObject(int32_t table, int32_t row) {
    if (!mGL || !validObject(row)) return;
    int32_t res = core::RM::getValue(table, row, RESOURCE);
    core::RM::reload(res);
    // If the resource cannot be reloaded, the old mesh stays in place. Past this point it is gone,
    // and a failure to build the new one leaves the entry empty.
    if (!core::RM::isLoaded(res)) return;
    // The old mesh gives its buffers back before the new one takes names.
    unloadObject(row);
    std::shared_ptr<Object3D> object = createMesh(core::RM::getValue(table, row, TYPE));
    (*mObjectFlags)[row] = core::RM::getValue(table, row, FLAGS);
    if (!object) return;
    object->init(*this, res);
    if (object->isLoaded()) (*mObjects)[row] = object;
}

// Loads the object first, so an annotation can be the first use of a row. The any must hold
// exactly a shared_ptr to MorphController or to HNode: any_cast does not convert from a derived
// class. A matching annotation on the wrong kind of mesh ends in the log message.
void RendererGLES::annotateObject(int32_t id, const std::any& annotation) {
    loadObject(id);
    std::shared_ptr<Object3D> object = getObject(id);
    if (!object) return;
    if (const auto* controller = std::any_cast<std::shared_ptr<MorphController>>(&annotation)) {
        if (auto mesh = std::dynamic_pointer_cast<Mesh>(object)) {
            mesh->setMorphController(*controller);
            return;
        }
    } else if (const auto* skeleton = std::any_cast<std::shared_ptr<HNode>>(&annotation)) {
        if (bindSkeleton(object, *skeleton)) return;
    } else {
        return;  // another class: nothing to bind
    }
    debug::Debug::logOnce(core::msg("renderer.annotate.", id),
                          core::msg("renderer: object ", id, " (", object->getClassName(),
                                    ") takes no such annotation; it is ignored"));
}

// Property 1 binds the skeleton made from value to the mesh behind a scene slot; other properties
// go to the base class. Unlike annotateObject this does not load the object, so it must be loaded
// already. The skeleton belongs to the mesh, so scene objects with the same objectId share it.
void RendererGLES::setObjectProperty(int32_t scene, int32_t slot, int32_t property, int32_t value) {
    if (property != 1) {
        AbstractRenderer::setObjectProperty(scene, slot, property, value);
        return;
    }
    std::shared_ptr<SceneDesc> desc = getSceneDesc(scene);
    if (!desc || slot < 0 || slot >= static_cast<int32_t>(desc->objects.size()) ||
        !desc->objects[static_cast<std::size_t>(slot)])
        return;
    int32_t id = desc->objects[static_cast<std::size_t>(slot)]->objectId;
    std::shared_ptr<Object3D> object = getObject(id);
    if (!object || !bindSkeleton(object, HNode::create(value)))
        debug::Debug::logOnce(core::msg("renderer.skeleton.", id),
                              core::msg("renderer: object ", id, " is no loaded skinned mesh; skeleton ",
                                        value, " is not bound"));
}

// Returns false, changing nothing, for an object that is no SkinnedMesh and for a null skeleton;
// the callers turn that into their log messages.
bool RendererGLES::bindSkeleton(const std::shared_ptr<Object3D>& object,
                                const std::shared_ptr<HNode>& skeleton) {
    auto mesh = std::dynamic_pointer_cast<SkinnedMesh>(object);
    if (!mesh || !skeleton) return false;
    mesh->setSkeleton(skeleton);
    return true;
}

// ------------------------------------------------------------------------------ drawing

void RendererGLES::drawObject(const std::shared_ptr<SceneObject>& sceneObject) {
    // Draws up to three passes: the shadow, the object itself, and the object again with the
    // projected light's material. A row whose mesh is not loaded is skipped, not loaded here. A
    // shadowed object adds two to mObjectsDrawn, while the projected pass is not counted.
    int32_t id = sceneObject->objectId;
    if (!mGL || !validObject(id)) return;
    int32_t flags = (*mObjectFlags)[id];
    if (mShadowMaterial >= 0 && (flags & SHADOW)) drawObjectShadow(sceneObject);
    mathf::Matrix34 t;
    t.set(sceneObject->rotation, sceneObject->position);
    mGL->glPushMatrix();
    std::shared_ptr<Object3D> object = (*mObjects)[id];
    if (!object) {
        mGL->glPopMatrix();
        return;
    }
    // Culling is done in object space, so the camera's frustum must be moved there for this object
    // before render runs.
    if (object->needsCulling())
        mCamera->transformToObjectSpace(sceneObject->position, &sceneObject->rotation);
    // The last argument is a material override, with -1 for the object's own materials.
    object->render(*this, t, sceneObject->colour, -1);
    mGL->glPopMatrix();
    if (mProjectedLightMaterial >= 0 && (flags & PROJECTED_PASS)) {
        mGL->glPushMatrix();
        object->render(*this, t, -1, mProjectedLightMaterial);
        mGL->glPopMatrix();
    }
    ++mObjectsDrawn;
}

// Draws the object flattened by setShadowMatrix, in the shadow colour and material. The shadow
// matrix is multiplied in before render applies the object's transform, so it acts on points
// already placed in the world. Culling still uses the object's real place, not that of its shadow.
void RendererGLES::drawObjectShadow(const std::shared_ptr<SceneObject>& sceneObject) {
    const core::Matrix33& rot = sceneObject->rotation;
    const core::Point3D& pos = sceneObject->position;
    mGL->glPushMatrix();
    setShadowMatrix();
    mathf::Matrix34 t;
    t.set(rot, pos);
    mGL->glPushMatrix();
    std::shared_ptr<Object3D> object = getObject(sceneObject->objectId);
    if (object) {
        if (object->needsCulling()) mCamera->transformToObjectSpace(pos, &rot);
        object->render(*this, t, mShadowColour, mShadowMaterial);
    }
    mGL->glPopMatrix();
    mGL->glPopMatrix();
    if (object) ++mObjectsDrawn;
}

void RendererGLES::drawObjectScaled(int32_t id, const core::Matrix33& rotation, const core::Point3D& position,
                                    const core::Point3D* scale) {
    // Draws a table object outside a scene, with no shadow or projected pass. A null scale means
    // unscaled; otherwise its components are fixed point and are multiplied by UNFIX.
    if (!mGL || !validObject(id)) return;
    std::shared_ptr<Object3D> object = (*mObjects)[id];
    if (!object) return;
    mathf::Matrix34 t;
    t.set(rotation, position);
    if (scale) t.scale(scale->x * UNFIX, scale->y * UNFIX, scale->z * UNFIX);
    mGL->glPushMatrix();
    // The object-space frustum knows no scale: a scaled object is drawn whole.
    if (object->needsCulling()) {
        if (scale)
            mCamera->acceptAllInObjectSpace();
        else
            mCamera->transformToObjectSpace(position, &rotation);
    }
    object->render(*this, t, -1, -1);
    mGL->glPopMatrix();
    ++mObjectsDrawn;
}

// ------------------------------------------------------------------------------ scenes

bool RendererGLES::preRenderScene(const std::shared_ptr<SceneDesc>& scene) {
    // Returns true when the scene is still to be drawn, after the waiting depth-first scenes have
    // had their colour. A scene with the deferred flag is drawn here into the depth buffer alone
    // and queued for colour, and the result is false.
    if (!(scene->flags & DEFERRED_FLAG)) {
        drawDeferredScenes();
        return true;
    }
    if (!mGL) return false;
    mGL->glColorMask(false, false, false, false);
    // Through the state cache, so that the next pass wanting an offset of its own gets it.
    enableState(STATE_POLYGON_OFFSET);
    // Positive values push the stored depth slightly away from the eye, so the later colour pass
    // over the same surfaces does not lose the depth test to them.
    mGL->glPolygonOffset(0.1f, 10.0f);
    renderScene(scene);
    disableState(STATE_POLYGON_OFFSET);
    mGL->glColorMask(true, true, true, true);
    flushMaterial();
    // The queue has a fixed size. When it is full, the colour pass follows at once instead of
    // waiting.
    if (mDeferredSceneCount < static_cast<int32_t>(mDeferredScenes.size())) {
        mDeferredScenes[static_cast<std::size_t>(mDeferredSceneCount++)] = scene;
    } else {
        debug::Debug::logOnce("renderer.deferred",
                              core::msg("renderer: more than ", mDeferredScenes.size(),
                                        " depth-first scenes wait; the next is drawn at once"));
        renderScene(scene);
    }
    return false;
}

// Takes the last scene queued first: after A and B, B is drawn before A. The count is lowered and
// the pointer moved out before drawing, so the queue no longer holds a scene while it is rendered.
void RendererGLES::drawDeferredScenes() {
    while (mDeferredSceneCount > 0) {
        --mDeferredSceneCount;
        std::shared_ptr<SceneDesc> waiting =
            std::move(mDeferredScenes[static_cast<std::size_t>(mDeferredSceneCount)]);
        renderScene(waiting);
    }
}

void RendererGLES::postRendering() {
    // Depth-first scenes at the end of the table get their colour in this frame, with its camera.
    drawDeferredScenes();
}

// Drops the first-use objects and keeps the start objects for the next scenes. Waiting depth-first
// scenes are released without being drawn, before the base class clears its own.
void RendererGLES::clearScenes() {
    if (mObjects)
        for (int32_t i = 0; i < mObjects->length(); ++i)
            if ((*mObjectFlags)[i] & ON_FIRST_USE) unloadObject(i);
    for (int32_t i = 0; i < mDeferredSceneCount; ++i) mDeferredScenes[static_cast<std::size_t>(i)].reset();
    mDeferredSceneCount = 0;
    AbstractRenderer::clearScenes();
}

}  // namespace render3d::opengles
