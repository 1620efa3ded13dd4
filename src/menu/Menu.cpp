#include "menu/Menu.h"

#include "core/app/Corelet.h"
#include "core/resources/RM.h"

namespace menu {

void Menu::initialize() {
    core::GCanvas::initialize();
    core::RM::preloadPack(0);
    if (core::RM::hasSubPackFailed(0))
        failStart("cannot read the resources: sub-pack " + core::toUtf8(core::RM::getSubPackfileName(0)) +
                  " is missing or damaged");
}

void Menu::failStart(const std::string& message) {
    if (auto corelet = getCorelet()) corelet->notifyFailed(message);
}

}  // namespace menu
