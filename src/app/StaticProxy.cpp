#include "app/StaticProxy.h"

#include "core/AsyncLoader.h"
#include "core/Corelet.h"
#include "core/MainThread.h"
#include "core/Temporaries.h"
#include "core/nativewrappers/psp/PSPSaveData.h"
#include "debug/Debug.h"
#include "debug/Profiler.h"

namespace {

// Later create functions read the fixed-point constants, so core::math::FM comes first.
const StaticProxy::Entry kCreate[] = {
    {"core::math::FM", nullptr},
    {"core::RM", nullptr},
    {"core::Point", nullptr},
    {"core::Rect", nullptr},
    {"core::Point3D", nullptr},
    {"core::Matrix33", nullptr},
    {"core::Matrix34", nullptr},
    {"core::Quaternion", nullptr},
    {"core::AsyncLoader", &core::AsyncLoader::AsyncLoader_globalStaticCreate},
    {"core::graphics::BitmapFont", nullptr},
    {"core::util::HashtableFast", nullptr},
    {"core::Temporaries", &core::Temporaries::Temporaries_globalStaticCreate},
    {"core::graphics::AbstractGraphics", nullptr},
    {"debug::Debug", &debug::Debug::Debug_globalStaticCreate},
    {"debug::Profiler", &debug::Profiler::Profiler_globalStaticCreate},
    {"render3d::animation::AnimationChannel", nullptr},
    {"render3d::opengles::ImageRenderer11", nullptr},
    {"render3d::opengles::Mesh10_VBO", nullptr},
    {"render3d::opengles::Mesh11", nullptr},
    {"render3d::opengles::Object3D", nullptr},
    {"render3d::ParticleSystem3D", nullptr},
    {"render3d::opengles::PointspriteRenderer11", nullptr},
    {"render3d::opengles::RendererGLES", nullptr},
    {"localization::Text", nullptr},
    {"sensor::Accelerometer", nullptr},
    {"mathf::DualQuat", nullptr},
    {"game::Game", nullptr},
    {"game3d::Game3d", nullptr},
    {"game::GameFeatures", nullptr},
    {"mathf::Mathf", nullptr},
    {"mathf::Matrix34", nullptr},
    {"mathf::Matrix44", nullptr},
    {"game::PlayState", nullptr},
    {"mathf::Quaternion", nullptr},
    {"layout::Region", nullptr},
    {"mathf::Vector3D", nullptr},
};

const StaticProxy::Entry kDestroy[] = {
    {"core::graphics::AbstractGraphics", nullptr},
    {"sensor::Accelerometer", nullptr},
    {"render3d::animation::AnimationChannel", nullptr},
    {"core::AsyncLoader", &core::AsyncLoader::AsyncLoader_globalStaticDestroy},
    {"core::graphics::BitmapFont", nullptr},
    {"debug::Debug", &debug::Debug::Debug_globalStaticDestroy},
    {"mathf::DualQuat", nullptr},
    {"core::math::FM", nullptr},
    {"game::Game", nullptr},
    {"game3d::Game3d", nullptr},
    {"core::MainThread", &core::MainThread::MainThread_globalStaticDestroy},
    {"core::Matrix33", nullptr},
    {"mathf::Matrix34", nullptr},
    {"core::Matrix34", nullptr},
    {"mathf::Matrix44", nullptr},
    {"game::PlayState", nullptr},
    {"core::Point", nullptr},
    {"core::Point3D", nullptr},
    {"debug::Profiler", &debug::Profiler::Profiler_globalStaticDestroy},
    {"core::nativewrappers::psp::PSPSaveData", &core::nativewrappers::psp::PSPSaveData::PSPSaveData_globalStaticDestroy},
    {"mathf::Quaternion", nullptr},
    {"core::Quaternion", nullptr},
    {"core::Rect", nullptr},
    {"layout::Region", nullptr},
    {"render3d::opengles::RendererGLES", nullptr},
    {"core::RM", nullptr},
    {"core::Temporaries", &core::Temporaries::Temporaries_globalStaticDestroy},
    {"localization::Text", nullptr},
    {"core::Corelet", &core::Corelet::Corelet_globalStaticDestroy},
    {"mathf::Vector3D", nullptr},
    {"gui::Widget", nullptr},
};

std::function<void(const char*)> gTrace;

void runAll(std::span<const StaticProxy::Entry> entries) {
    for (const auto& e : entries) {
        if (!e.function) continue;
        if (gTrace) gTrace(e.className);
        e.function();
    }
}

}  // namespace

void StaticProxy::initialiseAllStatics() { runAll(kCreate); }

void StaticProxy::destroyAllStatics() {
    runAll(kDestroy);
    debug::Debug::log("destroyAllStatics");
}

std::span<const StaticProxy::Entry> StaticProxy::createOrder() { return kCreate; }
std::span<const StaticProxy::Entry> StaticProxy::destroyOrder() { return kDestroy; }
void StaticProxy::setTrace(std::function<void(const char*)> trace) { gTrace = std::move(trace); }
