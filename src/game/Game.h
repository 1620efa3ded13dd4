#pragma once
// The game class of the chain. Its states, levels and records join later; the start-up needs its
// factory, its game clock and the loading of the resource pack.
#include <functional>
#include <memory>

#include "menu/Menu.h"

namespace game {

class Game : public menu::Menu {
  public:
    const char* getClassTypeName() const override { return "game.Game"; }

    // The menu tables are named by resource 2925, the visual options by 2924 and the text
    // mapping by 2124.
    Game() {
        setMenuDefinitions(MENU_DEFINITIONS);
        setVisualOptions(VISUAL_OPTIONS);
        setTextMapping(TEXT_MAPPING);
    }
    static constexpr int32_t MENU_DEFINITIONS = 2925;
    static constexpr int32_t VISUAL_OPTIONS = 2924;
    static constexpr int32_t TEXT_MAPPING = 2124;

    // The menu's initialisation, then the boot screen (menu 0) from what sub-pack 0 holds.
    void initialize() override;
    // Every item widget goes to the root.
    WidgetRef getContainerFor(const WidgetRef& root, const WidgetRef& widget) override { return root; }

    // Makes the one game object, of the concrete class the application installs (game3d::Game3d),
    // and registers it as the game-loop singleton. Without a factory it throws core::Exception.
    static std::shared_ptr<Game> create();
    using Factory = std::function<std::shared_ptr<Game>()>;
    static void setFactory(Factory factory);

    int64_t currentTimeMillis() override;

    // Of the game's own ids: 79 opens the store link, 80 the more-games link; conditions 32 and
    // 39 are false, 38 asks whether more games are offered. Others go to the menu.
    using menu::Menu::executeAction;
    void executeAction(int32_t word) override;
    bool evaluateCondition(int32_t word) override;

    // The game's record stores, the options first.
    void initRMS() override;
    // The menu's defaults; after a reset also sound on, orientation 2, no speed measured (2)
    // and online features on.
    void setInitialOptions(bool reset) override;

    // Until the boot state exists: reads the resource pack step by step, 100 resources a frame.
    void tick() override;

    static constexpr int32_t BOOT_LOAD_STEPS = 100;

  private:
    bool mBootLoadDone = false;
    int32_t mBootLoadFrames = 0;
};

}  // namespace game
