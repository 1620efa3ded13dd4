// The symbols drawn over generated sheets: each one leaves its own mark (arrows point their way),
// keeps the frame's colour outside its shape, and an unknown name stops the build at its line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SymbolArt.h"
#include "support/ContentFolder.h"

namespace {

constexpr int kSide = 32;

// The symbol drawn in white over a transparent frame: which pixels it covers more than half.
std::vector<bool> marks(const std::string& name) {
    std::vector<uint32_t> px(kSide * kSide, 0);
    respack::drawSymbol(name, px, kSide, 0, 0, kSide, kSide, 0xFFFFFFFF);
    std::vector<bool> out;
    for (uint32_t p : px) out.push_back((p >> 24) > 128);
    return out;
}

int inHalf(const std::vector<bool>& m, bool left) {
    int n = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = left ? 0 : kSide / 2; x < (left ? kSide / 2 : kSide); ++x) n += m[y * kSide + x] ? 1 : 0;
    return n;
}

TEST(SymbolArt, EverySymbolLeavesItsOwnMarkAndArrowsPointTheirWay) {
    std::set<std::vector<bool>> seen;
    for (const char* name :
         {"back", "next", "up", "down", "close", "pause", "play", "retry", "lock", "tick", "star",
          "home", "0",    "1",  "2",    "3",     "4",     "5",    "6",     "7",    "8",    "9"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(respack::knownSymbol(name));
        const std::vector<bool> m = marks(name);
        const int covered = inHalf(m, true) + inHalf(m, false);
        EXPECT_GT(covered, 40) << "a mark one can see";
        EXPECT_LT(covered, kSide * kSide / 2) << "a mark, not a filled frame";
        EXPECT_TRUE(seen.insert(m).second) << "the same pixels as another symbol";
    }
    // The arrow head carries the most ink: on the left for back, on the right for next.
    EXPECT_GT(inHalf(marks("back"), true), inHalf(marks("back"), false));
    EXPECT_GT(inHalf(marks("next"), false), inHalf(marks("next"), true));
    EXPECT_EQ(inHalf(marks("none"), true) + inHalf(marks("none"), false), 0);
}

TEST(SymbolArt, ASymbolKeepsTheFrameOutsideItsShapeAndTakesItsColourInside) {
    std::vector<uint32_t> px(40 * kSide, 0xFF204080);  // a frame wider than high: the symbol is centred
    respack::drawSymbol("pause", px, 40, 0, 0, 40, kSide, 0xFF102030);
    EXPECT_EQ(px[0], 0xFF204080u) << "a corner outside the bars";
    EXPECT_EQ(px[16 * 40 + 4 + 11], 0xFF102030u) << "inside the left bar";
    EXPECT_EQ(px[16 * 40 + 20], 0xFF204080u) << "between the bars";
}

TEST(SymbolArt, AnUnknownSymbolStopsTheBuildAtItsLine) {
    testsupport::TempDir src("symbols-src"), out("symbols-out");
    testsupport::writeText(src.path / "pictures.res",
                           "# buttons\ngen sheet ok 5 style=box frames=2 fw=8 fh=8 symbols=back,close\n"
                           "gen sheet bad 6 style=box frames=2 fw=8 fh=8 symbols=back,arrow\n");
    testsupport::expectContentError(src.path, out.path, "pictures.res", 3, "unknown symbol 'arrow'");
}

}  // namespace
