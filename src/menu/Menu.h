#pragma once
// The menu system's place in the game object's chain. Menus, widgets and the options record
// join here later; for now it only passes the chain's hooks on.
#include "core/GCanvas.h"

namespace menu {

class Menu : public core::GCanvas {
public:
    const char* getClassTypeName() const override { return "menu.Menu"; }
};

}  // namespace menu
