#pragma once
// Tuning constants of the dancers.
namespace game {

class GameFeatures {
  public:
    // Applied with the scale column of the dancer table.
    static float SKELETON_SCALE;
    static void GameFeatures_globalStaticCreate();
};

}  // namespace game
