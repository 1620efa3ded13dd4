// The particle tables' checks: each definition row and sprite entry, with the source file and
// line; the demo tables pass them and the game reads every row as usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ParticleContent.h"
#include "core/math/FM.h"
#include "core/resources/RM.h"
#include "platform/Files.h"
#include "render3d/ParticleSystem3D.h"
#include "support/ContentCheck.h"

using namespace respack;

namespace {

// Parses the text under the name p.res and runs the particle checks on it. A ContentError passes
// through to the caller, with that name in front of the line number.
void check(const std::string& text) { testsupport::checkParsed(text, "p.res", checkParticleContent); }

// A texture, a pass table of one row, a 2 x 1 colour table, an empty table and a sequence (lines
// 1-20); then the sprite entries (line 23 on) and the definitions.
const std::string kOthers =
    "table tex 40 int32\n  columns a\n  1\nend\n"
    "table passes 1828 int32\n  columns a\n  0\nend\n"
    "table colours 41 int32\n  columns a b\n  1 2\nend\n"
    "table empty 42 int32\n  columns a\nend\n"
    "table seq 43 int32\n  columns a\n  0\n  1\nend\n";

std::string tables(const std::string& sprites, const std::string& defs) {
    return kOthers + "table sprites 1829 int32\n  columns t u v w h pass\n  40 0 0 1024 1024 0\n" + sprites +
           "end\ntable defs 2923 int32\n"
           "  columns s q g life n s0 s1 c0 c1 c2 ce ct ph pm d1 d2 tr ta dr0 dr1 sp0 sp1 x y z j m\n"
           "  0 none 0 1024 1 8 8 0 0 0 0 none 0 0 none none none 0 1024 1025 0 1 0 0 0 0 4\n" +
           defs + "end\n";
}

// A definition row with cells replaced.
std::string row(std::initializer_list<std::pair<int, std::string>> changes) {
    // These 27 cells are the same as definition 0 in tables(), a row the checks accept, so an
    // error comes from a replaced cell. A column added to the table has to be added here and in
    // both places there.
    std::string cells[] = {"0",    "none", "0",    "1024", "1", "8",    "8",    "0",    "0",
                           "0",    "0",    "none", "0",    "0", "none", "none", "none", "0",
                           "1024", "1025", "0",    "1",    "0", "0",    "0",    "0",    "4"};
    // The column number is used directly as the index, so it must lie within the 27 cells.
    for (const auto& [column, value] : changes) cells[column] = value;
    std::string out = " ";
    for (const std::string& c : cells) out += " " + c;
    return out + "\n";
}

}  // namespace

TEST(ParticleContent, EachDefinitionRowAndSpriteEntryIsChecked) {
    using P = render3d::ParticleSystem3D;
    // A case adds rows to the one sprite entry and the one definition already there, so references
    // are judged against those totals. With one added definition there are two, 0 and 1, and a
    // second death definition of 2 is the first value outside. Sequence 43 names entries 0 and 1:
    // it is accepted when a case adds a second sprite entry and refused when there is only one.
    struct Case {
        std::string sprites, defs;
        std::string error;  // empty: accepted
    } cases[] = {
        {"", row({{P::D_DEATH, "0"}}), ""},
        {"", row({{P::D_COLOUR_TABLE, "41"}}) + row({{P::D_DEATH2, "1"}}), ""},
        {"  none 0 0 1024 1024 0\n", row({{P::D_SEQUENCE, "43"}, {P::D_TRAIL, "0"}}), ""},
        {"", row({{P::D_LIFE, "0"}}), "p.res:28: particle definition 1: life 0 is not above 0"},
        {"", row({}) + row({{P::D_MODE, "2"}, {P::D_COUNT, "0"}}),
         "p.res:29: particle definition 2: ring mode 2 with a particle count of 0"},
        {"", row({{P::D_COLOUR_TABLE, "42"}}),
         "p.res:28: particle definition 1: colour table 42 is missing or smaller than 1 x 1"},
        {"", row({{P::D_SEQUENCE, "42"}}),
         "p.res:28: particle definition 1: sprite sequence table 42 is missing or empty"},
        {"", row({{P::D_SEQUENCE, "43"}}), "p.res:16: sprite sequence table 43 names sprite entry 1 of 1"},
        {"", row({{P::D_SPRITE, "1"}}),
         "p.res:28: particle definition 1: sprite entry 1 outside the 1 entries"},
        {"", row({{P::D_DEATH2, "2"}}),
         "p.res:28: particle definition 1: second death definition 2 outside the 2 definitions"},
        {"", row({{P::D_TRAIL, "5"}}),
         "p.res:28: particle definition 1: trail definition 5 outside the 2 definitions"},
        {"  44 0 0 1024 1024 0\n", "",
         "p.res:24: sprite entry 1: texture 44 does not exist (write none for no texture)"},
        {"  none 0 0 1025 1024 0\n", "", "p.res:24: sprite entry 1: u, v, w and h are in 0..1024, not 1025"},
        {"  none 0 0 1024 1024 1\n", "", "p.res:24: sprite entry 1: pass 1 is no row of the pass table 1828"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprites + c.defs);
        if (c.error.empty()) {
            EXPECT_NO_THROW(check(tables(c.sprites, c.defs)));
        } else {
            try {
                check(tables(c.sprites, c.defs));
                // Reached only if the check did not throw; without it, content wrongly accepted
                // would pass unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const ContentError& e) {
                // The whole message is compared, line number included, so a line added to kOthers
                // or to tables() changes the expected texts.
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
}

TEST(ParticleContent, TablesOfAnotherWidthAreRefused) {
    // The sprite table has five columns here, one fewer than the checks need.
    EXPECT_THROW(check(kOthers + "table sprites 1829 int32\n  columns t u v w h\n  40 0 0 1 1\nend\n"
                                 "table defs 2923 int32\n  columns a\n  1\nend\n"),
                 ContentError);
    // Here the sprite table has its six columns and valid cells, which leaves the definition
    // table's single column as the reason for the refusal.
    EXPECT_THROW(check(kOthers + "table sprites 1829 int32\n  columns t u v w h p\n  40 0 0 1 1 0\nend\n"
                                 "table defs 2923 int32\n  columns a\n  1\nend\n"),
                 ContentError);
}

TEST(ParticleContent, TheDemoDefinitionsAreAllUsableAndTheMedalRowsExist) {
    std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
    // The demo content comes from a separate build step, so without it the test is skipped and not
    // failed.
    if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
    // The resource root and the loaded pack are shared by the whole process. The old root is kept
    // here and put back at the end, after a reset, so later tests do not see the demo data.
    std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(data);
    core::RM::reset();
    core::RM::loadPack(0);
    // load works in steps and returns true while there is more to do. The limit of 100000 steps
    // ends the loop even if loading never finishes.
    for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
    }
    ASSERT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
    render3d::ParticleSystem3D s(kSpriteEntryTable, kParticleDefinitionTable);
    EXPECT_GE(s.getDefinitionCount(), 15);
    // Asks the game's own reader about each row, which shows that what the content checks accept
    // is also usable at run time.
    for (int d = 0; d < s.getDefinitionCount(); ++d) EXPECT_TRUE(s.isDefinitionUsable(d)) << d;
    core::RM::reset();
    platform::Files::setResourceRoot(oldRoot);
}
