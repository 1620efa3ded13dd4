#include "menu/Menu.h"

#include "core/app/Corelet.h"
#include "core/resources/RM.h"

namespace menu {

void Menu::initialize() {
    core::GCanvas::initialize();
    core::RM::preloadPack(0);
    // Sub-pack 0 must be resident before the pack is read: without it the game cannot start.
    if (core::RM::hasSubPackFailed(0))
        failStart("cannot read the resources: " + core::RM::getSubPackError(0));
}

void Menu::failStart(const std::string& message) {
    if (auto corelet = getCorelet()) corelet->notifyFailed(message);
}

}  // namespace menu
