#pragma once
// The menu system's place in the game object's chain. Menus, widgets and the options record
// join here later; for now it makes resident what must be there before the pack is read.
#include <string>

#include "core/app/GCanvas.h"

namespace menu {

class Menu : public core::GCanvas {
  public:
    const char* getClassTypeName() const override { return "menu.Menu"; }

    // Loads sub-pack 0.
    void initialize() override;

  protected:
    // The game cannot go on without its data: one message, then the application quits.
    void failStart(const std::string& message);
};

}  // namespace menu
