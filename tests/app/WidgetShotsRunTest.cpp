// Screenshots of the binary's GL path on the stepped clock: the main menu, the language menu after a
// tap on "Language", the main menu in French after choosing it and going back, and the main menu
// of a Japanese system. The probes look for the rows' text where the widget layout puts them on the
// 480 x 320 screen and for the missing-glyph boxes, which would be red with a yellow outline.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RunFiles.h"
#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

struct Folder : testsupport::RunFolder {
    Folder() : RunFolder("widgetshots") {}
};

using testsupport::readShot;
using testsupport::Shot;

bool text(const uint8_t* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }
// A row's words: white, or gold for the chosen language.
bool rowText(const uint8_t* p) { return text(p) || (p[0] > 180 && p[1] > 140 && p[2] < 120); }
bool missingGlyph(const uint8_t* p) { return p[0] > 240 && p[2] < 40 && (p[1] < 40 || p[1] > 240); }

// The main menu's list under the game's name: four buttons in the panel (140, 92, 200 x 150), one
// every 37 pixels, their texts centred on x = 240; "Quit" the left softkey, no right one.
constexpr int kMainRows[] = {112, 149, 186, 223};
// The language menu: seven buttons, one every 37 pixels from y = 43.
constexpr int kLanguageRows[] = {43, 80, 118, 155, 192, 228, 266};

void expectRows(const Shot& s, const int* rows, int n, const std::string& what) {
    for (int i = 0; i < n; ++i)
        EXPECT_GT(s.count(190, rows[i] - 8, 100, 16, rowText), 20) << what << ": no text in row " << i;
}

void expectMainMenu(const Shot& s, const std::string& what, bool cleanBackground) {
    ASSERT_EQ(s.width, 480) << what;
    ASSERT_EQ(s.height, 320) << what;
    expectRows(s, kMainRows, 4, what);
    // Between the rows the panel shows no text.
    for (int i = 0; i + 1 < 4; ++i) {
        const int gap = (kMainRows[i] + kMainRows[i + 1]) / 2;
        EXPECT_EQ(s.count(150, gap - 2, 180, 4, text), 0) << what << ": text between rows " << i;
    }
    EXPECT_GT(s.count(0, 292, 70, 24, text), 10) << what << ": left softkey";
    EXPECT_EQ(s.count(410, 292, 70, 24, text), 0) << what << ": no right softkey";
    EXPECT_GT(
        s.count(170, 8, 140, 32, [](const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }),
        100)
        << what << ": the game's name on top";
    if (cleanBackground) {
        // Beside the panel only the screen's dark backdrop: no word or panel runs out of it.
        const auto unlit = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 180; };
        EXPECT_EQ(s.count(0, 20, 130, 240, unlit), 130 * 240) << what << ": left of the panel";
        EXPECT_EQ(s.count(350, 20, 130, 240, unlit), 130 * 240) << what << ": right of the panel";
    }
    EXPECT_EQ(s.count(0, 0, 480, 320, missingGlyph), 0) << what << ": missing-glyph boxes";
}

// The rows' text pixels differ from those of another language.
int differingTextPixels(const Shot& a, const Shot& b) {
    int n = 0;
    for (int row : kMainRows)
        for (int y = row - 8; y < row + 8; ++y)
            for (int x = 150; x < 330; ++x) n += text(a.at(x, y)) != text(b.at(x, y)) ? 1 : 0;
    return n;
}

testsupport::Proc run(const Folder& tmp, const std::string& env, const std::string& name,
                      const std::string& script, int frames) {
    std::ofstream(tmp.path / (name + ".txt")) << script;
    return testsupport::runVortana(env, "--headless --stepped-clock --frames " + std::to_string(frames) +
                                            " --resources " +
                                            (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                                            " --data-dir " + (tmp.path / ("save-" + name)).string() +
                                            " --input " + (tmp.path / (name + ".txt")).string());
}

}  // namespace

TEST(WidgetShotsRun, MainMenuLanguageMenuFrenchAndJapanese) {
    if (!testsupport::demoContentBuilt()) GTEST_SKIP() << "content not built";
    Folder tmp;
    const std::string shot = " shot " + tmp.path.string() + "/";
    // The main menu is up at 12.5 s; "Language" is its third row, "Français" the language menu's
    // second; "Back" is the language menu's right softkey.
    const std::string script = "12500" + shot + "main.png\n" +
                               "12600 down 0 240 186\n12700 up 0 240 186\n"
                               "15000" +
                               shot + "language.png\n" +
                               "15100 down 0 240 80\n15200 up 0 240 80\n"
                               "17000 down 0 452 303\n17100 up 0 452 303\n"
                               "20000" +
                               shot + "french.png\n";
    auto p = run(tmp, "LANG=en_GB.UTF-8", "tour", script, 650);
    ASSERT_EQ(p.status, 0) << p.output;
    EXPECT_NE(p.output.find("action 18 3 "), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("action 12 1 "), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("menu 3 -> 5 dir=-1 "), std::string::npos) << p.output;

    const Shot main = readShot(tmp.path / "main.png");
    expectMainMenu(main, "main menu", true);

    const Shot language = readShot(tmp.path / "language.png");
    ASSERT_EQ(language.width, 480);
    expectRows(language, kLanguageRows, 7, "language menu");
    EXPECT_EQ(language.count(0, 0, 480, 320, missingGlyph), 0) << "language menu: missing-glyph boxes";

    const Shot french = readShot(tmp.path / "french.png");
    expectMainMenu(french, "main menu in French", false);
    EXPECT_GT(differingTextPixels(main, french), 200) << "the French texts replace the English ones";

    auto ja = run(tmp, "LANG=ja_JP.UTF-8", "japanese", "12500" + shot + "japanese.png\n", 400);
    ASSERT_EQ(ja.status, 0) << ja.output;
    const Shot japanese = readShot(tmp.path / "japanese.png");
    expectMainMenu(japanese, "main menu in Japanese", true);
    EXPECT_GT(differingTextPixels(main, japanese), 200) << "the Japanese texts replace the English ones";
}
