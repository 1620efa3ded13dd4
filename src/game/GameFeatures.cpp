/*
 * Holds the skeleton scale, which is zero until GameFeatures_globalStaticCreate sets it.
 */
#include "game/GameFeatures.h"

namespace game {

float GameFeatures::SKELETON_SCALE = 0.0f;

void GameFeatures::GameFeatures_globalStaticCreate() { SKELETON_SCALE = 153.6f; }

}  // namespace game
