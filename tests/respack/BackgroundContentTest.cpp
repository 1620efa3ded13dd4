// The background table's checks: the flag bits and the resources each flag names, with the
// source file and line of the row; the demo table passes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BackgroundContent.h"
#include "core/resources/RM.h"
#include "platform/Files.h"
#include "support/ContentCheck.h"

using namespace respack;

namespace {

void check(const std::string& text) { testsupport::checkParsed(text, "bg.res", checkBackgroundContent); }

const std::string kOthers =
    "table image 40 int32\n  columns a\n  1\nend\n"
    "table sky_scene 99 int32\n  columns id x y z\n  0 0 0 0\nend\n"
    "table objects 1886 int32\n  columns a b c\n  0 0 0\n  0 0 0\nend\n";

std::string background(const std::string& rows) {
    return kOthers + "table backgrounds 2006 int32\n  columns flags colour image sky scale\n" + rows +
           "end\n";
}

}  // namespace

TEST(BackgroundContent, FlagsAndTheResourcesTheyNameAreChecked) {
    // Flags add up: 15 is 1 + 2 + 4 + 8. Bits 4 and 8 both read the sky column, one as an object
    // row and the other as a table id, so with these tables no sky value satisfies both.
    struct Case {
        std::string row;
        std::string error;  // empty: accepted
    } cases[] = {
        {"  1 0xFF000000 none none 1024\n", ""},
        {"  15 0xFF000000 40 1 1024\n",  // 4 finds object row 1; 8 finds no scene table 1
         "bg.res:16: background row 0: flag 8 names scene table 1, which does not exist"},
        {"  7 0xFF000000 40 1 1024\n", ""},
        {"  8 0xFF000000 none 99 1024\n", ""},
        {"  16 0xFF000000 none none 1024\n",
         "bg.res:16: background row 0: flags 16 hold bits other than 1, 2, 4 and 8"},
        {"  2 0xFF000000 41 none 1024\n",
         "bg.res:16: background row 0: flag 2 names image 41, which does not exist"},
        {"  4 0xFF000000 none 2 1024\n",
         "bg.res:16: background row 0: flag 4 names sky object 2, which is no row of the object definition "
         "table "
         "1886"},
        {"  8 0xFF000000 none 98 1024\n",
         "bg.res:16: background row 0: flag 8 names scene table 98, which does not exist"},
        {"  1 0xFF000000 41 98 1024\n", ""},  // columns 2 and 3 unread without their flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.error.empty()) {
            EXPECT_NO_THROW(check(background(c.row)));
        } else {
            // The exact message matters here, not just the exception type, so the error is caught
            // and compared; ADD_FAILURE is reached only when check returns normally.
            try {
                check(background(c.row));
                ADD_FAILURE() << "accepted";
            } catch (const ContentError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
}

TEST(BackgroundContent, ATableOfAnotherWidthIsRefused) {
    EXPECT_THROW(check(kOthers + "table backgrounds 2006 int32\n  columns flags colour\n  1 0\nend\n"),
                 ContentError);
}

TEST(BackgroundContent, TheDemoStageRowClearsToAnOpaqueColourUnderTheSkyDome) {
    std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
    if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
    std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(data);
    core::RM::reset();
    core::RM::loadPack(0);
    // Each call to load does one step; the cap ends the loop even if load never returns false.
    for (int steps = 0; core::RM::load() && steps < 100000; ++steps) {
    }
    ASSERT_FALSE(core::RM::hasLoadFailed()) << core::RM::getLoadError();
    EXPECT_EQ(core::RM::getWidth(kBackgroundTable), 5);
    EXPECT_EQ(core::RM::getValue(kBackgroundTable, 0, 0), 1 | 4);
    // The value is a signed int32, so 0xFF000000 is negative and a plain shift by 24 would give
    // -1. The unsigned cast yields the alpha byte, 0xFF.
    EXPECT_EQ(static_cast<uint32_t>(core::RM::getValue(kBackgroundTable, 0, 1)) >> 24, 0xFFu);
    // The sky object is a static mesh loaded with the objects (flag 0), drawn around the camera.
    const int32_t sky = core::RM::getValue(kBackgroundTable, 0, 3);
    EXPECT_EQ(core::RM::getValue(kObjectDefinitionTable, sky, 2), 0);
    EXPECT_EQ(core::RM::getValue(kObjectDefinitionTable, sky, 4), 1);
    EXPECT_TRUE(core::RM::getBytes(core::RM::getValue(kObjectDefinitionTable, sky, 3)));
    EXPECT_EQ(core::RM::getValue(kBackgroundTable, 0, 4), 0);
    // The loaded resources and the root path are static state, so both are put back for later
    // tests in the same process.
    core::RM::reset();
    platform::Files::setResourceRoot(oldRoot);
}
