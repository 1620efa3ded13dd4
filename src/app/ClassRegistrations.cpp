#include "app/ClassRegistrations.h"

#include "core/app/ClassRegistry.h"
#include "core/app/Corelet.h"
#include "core/canvas/midp20/CanvasMIDP20GameTouchscreen.h"
#include "core/graphics/MIDP20Graphics.h"
#include "core/proxies/midp20/MIDP20Backlight.h"
#include "game/Game.h"
#include "game3d/Game3d.h"
#include "render3d/opengles/RendererGLES11.h"
#include "sound/avaudio/Sound.h"

namespace app {

void registerClasses() {
    using core::ClassRegistry;
    ClassRegistry::add<core::canvas::midp20::CanvasMIDP20GameTouchscreen>(
        core::canvas::midp20::CanvasMIDP20GameTouchscreen::CLASS_NAME);
    ClassRegistry::add<core::proxies::midp20::MIDP20Backlight>(
        core::proxies::midp20::MIDP20Backlight::CLASS_NAME);
    ClassRegistry::add<core::graphics::MIDP20Graphics>(core::graphics::MIDP20Graphics::CLASS_NAME);
    ClassRegistry::add<sound::avaudio::Sound>(sound::avaudio::Sound::CLASS_NAME);
    ClassRegistry::add<render3d::opengles::RendererGLES11>(render3d::opengles::RendererGLES11::CLASS_NAME);

    game::Game::setFactory([] { return std::make_shared<game3d::Game3d>(); });
    core::Corelet::setGameFactory([] { return game::Game::create(); });
}

}  // namespace app
