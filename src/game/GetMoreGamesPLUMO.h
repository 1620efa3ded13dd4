#pragma once
// The more-games link ("GMGLink"), opened on the main thread.
namespace game {

class GetMoreGamesPLUMO {
  public:
    static void getMoreGames();
    // Offered when a more-games link that can be opened is configured.
    static bool hasMoreGames();
};

}  // namespace game
