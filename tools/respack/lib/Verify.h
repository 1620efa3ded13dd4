#pragma once
// Checks a built data folder the way the game will read it.
#include <filesystem>
#include <string>
#include <vector>

namespace respack {

// One message per problem found; empty when the folder is sound.
std::vector<std::string> verifyDataDir(const std::filesystem::path& dir);

}  // namespace respack
