#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/RunVortana.h"

namespace fs = std::filesystem;

// The boot menu is built from the demo's menu tables, which sub-pack 0 makes resident before the
// resource pack is read; the pack is read once the boot menu's transition has ended.
TEST(BootMenu, MenuZeroIsBuiltBeforeThePackIsLoaded) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path save = fs::temp_directory_path() / ("vortana-bootmenu-" + std::to_string(::getpid()));
    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 60 --resources " +
                                             built.string() + " --data-dir " + save.string());
    fs::remove_all(save);
    EXPECT_EQ(p.status, 0) << p.output;
    std::smatch change, build;
    ASSERT_TRUE(std::regex_search(p.output, change, std::regex("menu -1 -> 0 dir=1 t=[0-9]+\n"))) << p.output;
    ASSERT_TRUE(std::regex_search(p.output, build, std::regex("menu 0 built: ([0-9]+) widgets"))) << p.output;
    EXPECT_EQ(build[1], "2") << "the boot screen and its picture";
    const auto loaded = p.output.find("resources: loaded 2926 entries");
    ASSERT_NE(loaded, std::string::npos) << p.output;
    EXPECT_LT(static_cast<std::size_t>(change.position()), loaded);
    EXPECT_LT(static_cast<std::size_t>(build.position()), loaded);
}

// Every texture the stage locks for the menus, and every resource the way to the main menu reads,
// is in the demo data: the run there reports none missing.
TEST(BootMenu, TheMainMenuIsReachedWithoutAMissingResource) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path save = fs::temp_directory_path() / ("vortana-mainmenu-" + std::to_string(::getpid()));
    auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 360 --resources " +
                                             built.string() + " --data-dir " + save.string());
    fs::remove_all(save);
    EXPECT_EQ(p.status, 0) << p.output;
    ASSERT_NE(p.output.find("menu 2 -> 5 "), std::string::npos) << p.output;
    std::smatch missing;
    EXPECT_FALSE(std::regex_search(p.output, missing, std::regex("[^\n]*(names no resource|missing)[^\n]*")))
        << missing[0];
}
