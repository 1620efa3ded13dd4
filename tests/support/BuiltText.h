#pragma once
// The built demo content's texts and fonts read in the test's own process, so a run test can draw
// a text as the game draws it and look for those very glyphs in a shot of the screen: a check
// that the words on screen are that text, which no reading of the content's sources gives.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/graphics/BitmapFont.h"
#include "core/graphics/IntGraphics.h"
#include "core/resources/RM.h"
#include "localization/Text.h"
#include "platform/Files.h"
#include "support/RunFiles.h"

namespace testsupport {

// The lit pixels of a picture, cropped to the smallest box that holds them all.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool at(int x, int y) const { return on[static_cast<std::size_t>(y * width + x)]; }
};

// The pixels of (x, y, w, h) in a shot that pass `test`, cropped.
template <typename F>
Ink inkOf(const Shot& s, int x, int y, int w, int h, F test) {
    int x0 = x + w, y0 = y + h, x1 = -1, y1 = -1;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (test(s.at(i, j)))
                x0 = std::min(x0, i), y0 = std::min(y0, j), x1 = std::max(x1, i), y1 = std::max(y1, j);
    Ink ink;
    if (x1 < 0) return ink;
    ink.width = x1 - x0 + 1, ink.height = y1 - y0 + 1;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) ink.on.push_back(test(s.at(i, j)));
    return ink;
}

// How far two inks differ, in percent of the pixels lit in either: their top-left corners laid on
// each other give or take two pixels (an edge pixel that one picture lights and the other not
// moves a corner), the best of those; a size that differs counts every pixel outside the other.
inline int inkDifference(const Ink& a, const Ink& b) {
    int best = 100;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x0 = std::min(0, dx), y0 = std::min(0, dy);
            const int x1 = std::max(a.width, b.width + dx), y1 = std::max(a.height, b.height + dy);
            int either = 0, one = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const bool p = x >= 0 && y >= 0 && x < a.width && y < a.height && a.at(x, y);
                    const int u = x - dx, v = y - dy;
                    const bool q = u >= 0 && v >= 0 && u < b.width && v < b.height && b.at(u, v);
                    either += p || q ? 1 : 0;
                    one += p != q ? 1 : 0;
                }
            if (either > 0) best = std::min(best, one * 100 / either);
        }
    return best;
}

// The string tables and fonts of build/data, read once for the process; languages by the game's
// index (0 en, 1 fr, 2 it, 3 de, 4 es, 5 ja).
class BuiltText {
  public:
    BuiltText() {
        const std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
        if (!std::filesystem::exists(data + "/res.bin")) return;
        mOldRoot = platform::Files::resourceRoot();
        platform::Files::setResourceRoot(data);
        core::RM::reset();
        core::RM::RM_globalStaticCreate();
        core::RM::initialize();
        localization::Text::Text_globalStaticCreate();
        core::graphics::BitmapFont::BitmapFont_globalStaticCreate();
        core::RM::loadPack(0);
        for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
        }
        mLoaded = !core::RM::hasLoadFailed();
        localization::Text::setFontDefinition(kFontTable);
    }
    ~BuiltText() {
        core::graphics::BitmapFont::BitmapFont_globalStaticDestroy();
        localization::Text::Text_globalStaticDestroy();
        localization::Text::sLanguageIndex = -1;
        core::RM::reset();
        platform::Files::setResourceRoot(mOldRoot);
    }
    BuiltText(const BuiltText&) = delete;
    BuiltText& operator=(const BuiltText&) = delete;

    bool loaded() const { return mLoaded; }

    // Text `id` of `language` as UTF-8, empty when there is none.
    std::string text(int language, int id) {
        use(language);
        const auto s = localization::Text::t(id);
        return s ? core::toUtf8(*s) : std::string();
    }

    // Text `id` of `language` drawn in `font` on one line: the glyphs' fills (their outlines,
    // black, are not lit). A template is drawn with `fill` for its %1.
    Ink draw(int language, int id, int font, const core::String& fill = core::String()) {
        use(language);
        if (id < kTemplates) localization::Text::prepareVarText(id, fill);
        core::graphics::IntGraphics g(kWidth, kHeight);
        g.setClip(0, 0, kWidth, kHeight);
        core::graphics::BitmapFont::drawString(g, font, id, 8, 8, 20);
        const auto& px = *g.getBuffer();
        Ink ink;
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        auto lit = [&](int x, int y) {
            const auto c = static_cast<uint32_t>(px[static_cast<int64_t>(y) * kWidth + x]);
            return (c >> 24) > 128 && ((c >> 16) & 0xff) > 128;
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (lit(x, y))
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        if (x1 < 0) return ink;
        ink.width = x1 - x0 + 1, ink.height = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ink.on.push_back(lit(x, y));
        return ink;
    }

  private:
    static constexpr int kFontTable = 1241;
    static constexpr int kTemplates = 40;
    static constexpr int kWidth = 960, kHeight = 96;
    void use(int language) {
        if (localization::Text::sLanguageIndex == language) return;
        localization::Text::sLanguageIndex = -1;
        localization::Text::setLocale(language);
    }
    std::string mOldRoot;
    bool mLoaded = false;
};

// The game's index of a language of the runs, by its code.
inline int languageIndex(const std::string& code) {
    const char* order[] = {"en", "fr", "it", "de", "es", "ja"};
    return static_cast<int>(std::find(std::begin(order), std::end(order), code) - std::begin(order));
}

// How far the words of a box differ, in percent, from text `id` drawn in the built font closest
// to them.
inline int differenceFromText(BuiltText& texts, const Ink& shown, const std::string& lang, int id) {
    int best = 100;
    for (int font = 0; font < 15; ++font)
        best = std::min(best, inkDifference(shown, texts.draw(languageIndex(lang), id, font)));
    return best;
}

}  // namespace testsupport
