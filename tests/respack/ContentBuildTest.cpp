#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <variant>

#include "ContentBuild.h"
#include "Verify.h"
#include "core/graphics/IntGraphics.h"
#include "core/resources/RM.h"
#include "platform/Files.h"
#include "support/ContentFolder.h"

namespace fs = std::filesystem;
using namespace respack;

namespace {

struct TempDir : testsupport::TempDir {
    TempDir() : testsupport::TempDir("content") {}
};

void write(const fs::path& p, const std::string& text) { testsupport::writeText(p, text); }

}  // namespace

// The demo content compiles, verifies, and loads step by step through the game's loader.
TEST(ContentBuild, DemoContentBuildsVerifiesAndLoads) {
    TempDir out;
    buildContent(fs::path(VORTANA_SOURCE_DIR) / "content", out.path);
    EXPECT_EQ(verifyDataDir(out.path), std::vector<std::string>{});

    core::RM::reset();
    platform::Files::setResourceRoot(out.path.string());
    core::RM::loadPack(0);  // what must be resident before the pack is read
    int steps = 0;
    while (core::RM::load() && steps < 10000) ++steps;
    EXPECT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
    EXPECT_TRUE(core::RM::isLoaded());

    auto keymap = std::get<core::IntArray>(core::RM::get(2796));
    ASSERT_TRUE(keymap);
    EXPECT_EQ((*keymap)[0], -1);    // up arrow
    EXPECT_EQ((*keymap)[1], 0x2);   // its key bit
    EXPECT_EQ((*keymap)[2], 0x1D);  // every orientation
    auto sine = std::get<core::ShortArray>(core::RM::get(753));
    ASSERT_TRUE(sine);
    EXPECT_EQ(sine->length(), 257);
    EXPECT_EQ((*sine)[256], 1024);

    // A demo sprite draws from its generated sheet: the silver medal's 32 x 32 frame, from its
    // reference point at the top-left corner.
    core::RM::initSprites(2169);
    core::graphics::IntGraphics g(64, 64);
    g.drawSprite(87, 16, 16, 1);
    auto px = [&](int x, int y) { return static_cast<uint32_t>((*g.getBuffer())[y * 64 + x]); };
    EXPECT_EQ(px(32, 32) >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((px(32, 32) >> 16) & 0xFF), static_cast<int>(px(32, 32) & 0xFF), 12);
    EXPECT_EQ(px(4, 4), 0u) << "outside the frame nothing is drawn";
    core::RM::reset();
}

// Two builds of the same content give the same files, byte for byte.
TEST(ContentBuild, BuildsRepeatByteForByte) {
    TempDir a, b;
    buildContent(fs::path(VORTANA_SOURCE_DIR) / "content", a.path);
    buildContent(fs::path(VORTANA_SOURCE_DIR) / "content", b.path);
    auto files = [](const fs::path& dir) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    };
    const auto first = files(a.path), second = files(b.path);
    ASSERT_GT(first.size(), 10u);
    EXPECT_TRUE(first.count("r2260.bin") && first.count("r2261.bin")) << "the Ogg crowd loops";
    for (const auto& [name, bytes] : first) {
        auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
    EXPECT_EQ(first.size(), second.size());
}

TEST(ContentBuild, DanglingReferenceNamesFileAndLine) {
    TempDir src, out;
    write(src.path / "a.res", "table a 5 int32\n  columns x\n  1\nend\n");
    write(src.path / "sub/b.res", "# refers to a\ntable b 6 int32\n  columns ref\n  R(a)\n  R(gone)\nend\n");
    testsupport::expectContentError(src.path, out.path, "sub/b.res", 5, "missing resource 'gone'");
}

TEST(ContentBuild, VerifyFindsMissingAndInconsistentFiles) {
    TempDir src, out;
    write(src.path / "a.res",
          "table own_t 5 int32 own\n  columns x\n  1\nend\n"
          "table sub_t 6 int32 subpack=3\n  columns x\n  2\nend\n");
    buildContent(src.path, out.path);
    // No game reads this folder: only its files are checked, not the game's list.
    EXPECT_TRUE(verifyDataDir(out.path, {}).empty());
    fs::remove(out.path / "r5.bin");
    fs::remove(out.path / "g3.bin");
    auto problems = verifyDataDir(out.path, {});
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("r5.bin is missing"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("g3.bin: missing"), std::string::npos) << problems[1];
}

// A Japanese line that starts with ー, a small kana or a closing mark, in any font at a box width
// the game breaks texts at, is reported with its text id. A line the breaker cuts never starts so:
// the mark stays on the line before.
TEST(ContentBuild, VerifyReportsJapaneseLinesThatStartBadly) {
    struct Case {
        int id;
        const char* text;
        const char* report;  // one of the messages; null: none for this text
    } cases[] = {
        {133, "ゲーム\\nーです", "ja text 133: font 0 at width 200: line 2 starts with ー: ーです"},
        {374, "メダル、記録、解放したダンサーがすべて失われます。", nullptr},
        {161, "矢印にそって指をすべらせ、動きが終わるまで離さないでね。", nullptr},
        {48, "タップ\\nっでスキップ", "ja text 48: font 3 at width 200: line 2 starts with っ: っでスキップ"},
    };
    TempDir src, out;
    fs::copy(fs::path(VORTANA_SOURCE_DIR) / "content", src.path, fs::copy_options::recursive);
    std::ifstream in(src.path / "text" / "ja.txt");
    std::string ja, line;
    while (std::getline(in, line)) {
        for (const auto& c : cases)
            if (line.rfind(std::to_string(c.id) + " ", 0) == 0)
                line = line.substr(0, line.find("= ") + 2) + c.text;
        ja += line + "\n";
    }
    in.close();
    write(src.path / "text" / "ja.txt", ja);
    buildContent(src.path, out.path);
    const auto problems = verifyDataDir(out.path);
    for (const auto& c : cases) {
        if (c.report) {
            EXPECT_NE(std::find(problems.begin(), problems.end(), c.report), problems.end()) << c.report;
        }
    }
    for (const auto& p : problems) {
        bool planted = false;
        for (const auto& c : cases)
            planted = planted || (c.report && p.rfind("ja text " + std::to_string(c.id) + ": ", 0) == 0);
        EXPECT_TRUE(planted) << p;
    }
}
