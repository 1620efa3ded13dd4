/*
 * Sets up and clears the static state of the program's classes by walking two tables of plain
 * function pointers. initialiseAllStatics registers the application's classes and then runs the
 * create table from top to bottom; destroyAllStatics does the same with the destroy table and logs
 * a line at the end. runApp hands both functions to the app delegate rather than calling them
 * itself. The order of the entries is the order of the calls, so moving a line changes behaviour.
 * An optional trace callback, shared by both walks, is told of each function about to run.
 */
#include "app/StaticProxy.h"

#include "app/ClassRegistrations.h"
#include "core/app/AsyncLoader.h"
#include "core/app/Corelet.h"
#include "core/app/MainThread.h"
#include "core/app/Temporaries.h"
#include "core/graphics/AbstractGraphics.h"
#include "core/graphics/BitmapFont.h"
#include "core/math/FM.h"
#include "core/math/Matrix33.h"
#include "core/math/Matrix34.h"
#include "core/math/Point.h"
#include "core/math/Point3D.h"
#include "core/math/Quaternion.h"
#include "core/math/Rect.h"
#include "core/nativewrappers/psp/PSPSaveData.h"
#include "core/resources/RM.h"
#include "core/util/HashtableFast.h"
#include "debug/Debug.h"
#include "debug/Profiler.h"
#include "game/Game.h"
#include "game/GameFeatures.h"
#include "game/PlayState.h"
#include "game3d/Game3d.h"
#include "gui/Widget.h"
#include "layout/Region.h"
#include "localization/Text.h"
#include "mathf/DualQuat.h"
#include "mathf/Mathf.h"
#include "mathf/Matrix34.h"
#include "mathf/Matrix44.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "render3d/animation/AnimationChannel.h"
#include "render3d/opengles/Mesh11.h"
#include "render3d/opengles/RendererGLES.h"
#include "sensor/Accelerometer.h"

namespace {

// Later create functions read the fixed-point constants, so core::math::FM comes first.
const StaticProxy::Entry kCreate[] = {
    {"core::math::FM", &core::math::FM::FM_globalStaticCreate},
    {"core::RM", &core::RM::RM_globalStaticCreate},
    {"core::Point", &core::Point::Point_globalStaticCreate},
    {"core::Rect", &core::Rect::Rect_globalStaticCreate},
    {"core::Point3D", &core::Point3D::Point3D_globalStaticCreate},
    {"core::Matrix33", &core::Matrix33::Matrix33_globalStaticCreate},
    {"core::Matrix34", &core::Matrix34::Matrix34_globalStaticCreate},
    {"core::Quaternion", &core::Quaternion::Quaternion_globalStaticCreate},
    {"core::AsyncLoader", &core::AsyncLoader::AsyncLoader_globalStaticCreate},
    {"core::graphics::BitmapFont", &core::graphics::BitmapFont::BitmapFont_globalStaticCreate},
    {"core::util::HashtableFast", &core::util::HashtableFast<>::HashtableFast_globalStaticCreate},
    {"core::Temporaries", &core::Temporaries::Temporaries_globalStaticCreate},
    {"core::graphics::AbstractGraphics",
     &core::graphics::AbstractGraphics::AbstractGraphics_globalStaticCreate},
    {"debug::Debug", &debug::Debug::Debug_globalStaticCreate},
    {"debug::Profiler", &debug::Profiler::Profiler_globalStaticCreate},
    {"render3d::animation::AnimationChannel",
     &render3d::animation::AnimationChannel::AnimationChannel_globalStaticCreate},
    {"render3d::opengles::ImageRenderer11", nullptr},
    {"render3d::opengles::Mesh11", &render3d::opengles::Mesh11::Mesh11_globalStaticCreate},
    {"render3d::opengles::Object3D", &render3d::opengles::Object3D::Object3D_globalStaticCreate},
    {"render3d::ParticleSystem3D", nullptr},
    {"render3d::opengles::PointspriteRenderer11", nullptr},
    {"render3d::opengles::RendererGLES", &render3d::opengles::RendererGLES::RendererGLES_globalStaticCreate},
    {"localization::Text", &localization::Text::Text_globalStaticCreate},
    {"sensor::Accelerometer", &sensor::Accelerometer::Accelerometer_globalStaticCreate},
    {"mathf::DualQuat", &mathf::DualQuat::DualQuat_globalStaticCreate},
    {"game::Game", &game::Game::Game_globalStaticCreate},
    {"game3d::Game3d", &game3d::Game3d::Game3d_globalStaticCreate},
    {"game::GameFeatures", &game::GameFeatures::GameFeatures_globalStaticCreate},
    {"mathf::Mathf", &mathf::Mathf::Mathf_globalStaticCreate},
    {"mathf::Matrix34", &mathf::Matrix34::Matrix34_globalStaticCreate},
    {"mathf::Matrix44", &mathf::Matrix44::Matrix44_globalStaticCreate},
    {"game::PlayState", &game::PlayState::PlayState_globalStaticCreate},
    {"mathf::Quaternion", &mathf::Quaternion::Quaternion_globalStaticCreate},
    {"layout::Region", &layout::Region::Region_globalStaticCreate},
    {"mathf::Vector3D", &mathf::Vector3D::Vector3D_globalStaticCreate},
};

// This is not the create table reversed. Apart from core::Corelet the entries follow the last part
// of the class name alphabetically, so core::math::FM, created first, is cleared before
// game::Game. A destroy function that reads another class's statics must therefore check whether
// that class stands above it. The two tables also differ in content: core::MainThread and
// gui::Widget, for example, appear only here, while mathf::Mathf appears only in the create table.
const StaticProxy::Entry kDestroy[] = {
    {"core::graphics::AbstractGraphics",
     &core::graphics::AbstractGraphics::AbstractGraphics_globalStaticDestroy},
    {"sensor::Accelerometer", &sensor::Accelerometer::Accelerometer_globalStaticDestroy},
    {"render3d::animation::AnimationChannel",
     &render3d::animation::AnimationChannel::AnimationChannel_globalStaticDestroy},
    {"core::AsyncLoader", &core::AsyncLoader::AsyncLoader_globalStaticDestroy},
    {"core::graphics::BitmapFont", &core::graphics::BitmapFont::BitmapFont_globalStaticDestroy},
    {"debug::Debug", &debug::Debug::Debug_globalStaticDestroy},
    {"mathf::DualQuat", &mathf::DualQuat::DualQuat_globalStaticDestroy},
    {"core::math::FM", &core::math::FM::FM_globalStaticDestroy},
    {"game::Game", &game::Game::Game_globalStaticDestroy},
    {"game3d::Game3d", &game3d::Game3d::Game3d_globalStaticDestroy},
    {"core::MainThread", &core::MainThread::MainThread_globalStaticDestroy},
    {"core::Matrix33", &core::Matrix33::Matrix33_globalStaticDestroy},
    {"mathf::Matrix34", &mathf::Matrix34::Matrix34_globalStaticDestroy},
    {"core::Matrix34", &core::Matrix34::Matrix34_globalStaticDestroy},
    {"mathf::Matrix44", &mathf::Matrix44::Matrix44_globalStaticDestroy},
    {"game::PlayState", &game::PlayState::PlayState_globalStaticDestroy},
    {"core::Point", &core::Point::Point_globalStaticDestroy},
    {"core::Point3D", &core::Point3D::Point3D_globalStaticDestroy},
    {"debug::Profiler", &debug::Profiler::Profiler_globalStaticDestroy},
    {"core::nativewrappers::psp::PSPSaveData",
     &core::nativewrappers::psp::PSPSaveData::PSPSaveData_globalStaticDestroy},
    {"mathf::Quaternion", &mathf::Quaternion::Quaternion_globalStaticDestroy},
    {"core::Quaternion", &core::Quaternion::Quaternion_globalStaticDestroy},
    {"core::Rect", &core::Rect::Rect_globalStaticDestroy},
    {"layout::Region", &layout::Region::Region_globalStaticDestroy},
    {"render3d::opengles::RendererGLES", &render3d::opengles::RendererGLES::RendererGLES_globalStaticDestroy},
    {"core::RM", &core::RM::RM_globalStaticDestroy},
    {"core::Temporaries", &core::Temporaries::Temporaries_globalStaticDestroy},
    {"localization::Text", &localization::Text::Text_globalStaticDestroy},
    {"core::Corelet", &core::Corelet::Corelet_globalStaticDestroy},
    {"mathf::Vector3D", &mathf::Vector3D::Vector3D_globalStaticDestroy},
    {"gui::Widget", &gui::Widget::Widget_globalStaticDestroy},
};

// Empty unless setTrace has installed a callback, and then kept across both walks until it is
// replaced.
std::function<void(const char*)> gTrace;

// Runs the entries strictly in table order on the calling thread. For the core::RM entry of the
// create table that means the trace gets \"core::RM\" first and RM_globalStaticCreate runs next,
// so if a function fails, the last name traced is the one to look at.
void runAll(std::span<const StaticProxy::Entry> entries) {
    for (const auto& e : entries) {
        // Null entries are skipped before the trace call, so a traced order lacks names such as
        // render3d::ParticleSystem3D that createOrder still lists.
        if (!e.function) continue;
        if (gTrace) gTrace(e.className);
        e.function();
    }
}

}  // namespace

// Registration comes first so that the class names and game factories are in place before the
// first create function runs. The create functions themselves are called again on each call;
// nothing here remembers an earlier one.
void StaticProxy::initialiseAllStatics() {
    app::registerClasses();
    runAll(kCreate);
}

// Only the destroy table is run: the classes and factories installed by registerClasses are not
// removed here.
void StaticProxy::destroyAllStatics() {
    runAll(kDestroy);
    debug::Debug::log("destroyAllStatics");
}

// The spans look straight into the constant tables, so they stay valid for the life of the program
// and cost no copy. A caller that wants to run the entries itself must test for a null function,
// as runAll does.
std::span<const StaticProxy::Entry> StaticProxy::createOrder() { return kCreate; }
std::span<const StaticProxy::Entry> StaticProxy::destroyOrder() { return kDestroy; }
// Install the callback before initialiseAllStatics to see the create order as well. An empty
// function switches tracing off, because runAll tests it before each call.
void StaticProxy::setTrace(std::function<void(const char*)> trace) { gTrace = std::move(trace); }
