#pragma once
// A scene: a numbered group of object slots the renderer draws once a frame.
#include <cstdint>
#include <memory>
#include <vector>

namespace render3d {

class SceneObject;

class SceneDesc {
  public:
    virtual ~SceneDesc() = default;

    bool hidden = false;
    int32_t objectCount = 0;
    // 0 a plain list, 1 a list whose scene-table rows carry rotations, 2 a scene graph.
    int32_t kind = 0;
    // 1: flush after drawing; 2: drawn depth-first with its colour pass deferred.
    int32_t flags = 0;
    // The renderer's frame when renderScenes last handled the scene.
    int32_t lastFrame = 0;
    // Per slot; made on the first hide.
    std::vector<bool> visibility;
    // One entry per slot, empty until filled.
    std::vector<std::shared_ptr<SceneObject>> objects;
};

}  // namespace render3d
