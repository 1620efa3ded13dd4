#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/RunVortana.h"

namespace fs = std::filesystem;

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// The game reads the whole pack at start-up, and stops with one message when a pack file is
// missing or damaged.
TEST(BootLoad, LoadsThePackStepByStepOrStopsNamingTheBadFile) {
    const fs::path built = fs::path(VORTANA_BINARY_DIR) / "data";
    if (!fs::exists(built / "res.bin")) GTEST_SKIP() << "content not built";
    const fs::path tmp = fs::temp_directory_path() / ("vortana-boot-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* wantMessage;
    } cases[] = {
        {"intact", [](const fs::path&) {}, nullptr},
        {"pack missing", [](const fs::path& d) { fs::remove(d / "res.bin"); }, "/res.bin"},
        {"pack cut short",
         [](const fs::path& d) { fs::resize_file(d / "res.bin", fs::file_size(d / "res.bin") / 2); },
         "/res.bin"},
        {"pack too long",
         [](const fs::path& d) { fs::resize_file(d / "res.bin", fs::file_size(d / "res.bin") + 7); },
         "/res.bin"},
        {"sub-pack 0 missing", [](const fs::path& d) { fs::remove(d / "g0.bin"); }, "/g0.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        fs::copy(built, tmp / "data", fs::copy_options::recursive);
        c.damage(tmp / "data");
        auto p = testsupport::runVortana("", "--headless --stepped-clock --frames 60 --resources " +
                                                 (tmp / "data").string() + " --data-dir " +
                                                 (tmp / "save").string());
        if (!c.wantMessage) {
            EXPECT_EQ(p.status, 0) << p.output;
            EXPECT_EQ(count(p.output, "resources: loaded 2926 entries in 30 frames"), 1) << p.output;
        } else {
            EXPECT_NE(p.status, 0) << p.output;
            EXPECT_EQ(count(p.output, "cannot read the resources"), 1) << p.output;
            EXPECT_NE(p.output.find(c.wantMessage), std::string::npos) << p.output;
            EXPECT_EQ(count(p.output, "resources: loaded"), 0) << p.output;
        }
    }
    fs::remove_all(tmp);
}
