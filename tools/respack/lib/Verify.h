#pragma once
// Checks a built data folder the way the game will read it.
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "FontData.h"
#include "GameResources.h"
#include "base/Types.h"

namespace respack {

// The box widths, in pixels, the game breaks texts at.
constexpr int kTextBoxWidths[] = {200};

// The lines (start, length) of a text broken as the game breaks it for a box of the given width:
// at spaces and newlines, a mark (? ! : . ») kept with its word, a word wider than the box cut
// between characters but never before a mark that may not open a line (Text::opensNoLine).
std::vector<std::pair<int, int>> breakText(const core::String& s, const FontDataContent& font, int width);

// One message per line of a Japanese text that starts with a character no Japanese line may start
// with (ー, a small kana or a closing mark), for every font and every width of kTextBoxWidths.
struct VerifyFont {
    int row = 0;
    const FontDataContent* data = nullptr;
};
std::vector<std::string> checkJapaneseLineStarts(const std::vector<core::String>& japanese,
                                                 const std::vector<VerifyFont>& fonts);

// One message per problem found; empty when the folder is sound. `required` are the resources the
// game reads by id (checkGameResources); a folder that is no game's data passes its own list.
std::vector<std::string> verifyDataDir(const std::filesystem::path& dir,
                                       std::span<const GameResource> required = gameResources());

}  // namespace respack
