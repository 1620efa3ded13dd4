#pragma once
// The checks of the game's own tables, on a resolved content set: the levels (2647), locations
// (2694), dancers (2693) and tracks (430), the achievements (2142) and unlock notices (2123) as the game
// object reads them, the menus, the sounds its flow and levels play (every
// sound a table or timeline names has a row with a file), and the boot pictures. Each error names the
// source file and line. A content without the levels table is not checked.
#include "ContentBuild.h"

namespace respack {

constexpr int kLevels = 2647, kLocations = 2694, kDancers = 2693, kTracks = 430;
constexpr int kAchievements = 2142, kUnlocks = 2123, kSprites = 2169, kAchievementSprite = 143;
constexpr int kAchievementCount = 59, kNewLevelNotice = 6;
constexpr int kLevelCount = 29, kLocationCount = 7, kMinDancers = 3, kDancerColumns = 20;
constexpr int kSounds = 563, kSoundRows = 70, kCrowdShouts = 1566;

ContentStage gameContentStage();
void checkGameContent(const ContentSet& set);

}  // namespace respack
