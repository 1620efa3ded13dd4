#pragma once
// Small content folders for the content compiler's tests: a private folder that goes with the
// object, text files written into it, and the check that a build stops at a file and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ContentBuild.h"

namespace testsupport {

// A new empty folder under the system's temporary folder, removed with the object.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& tag) {
        path = std::filesystem::temp_directory_path() /
               ("vortana-" + tag + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Writes `text` to `p`, making the folders on the way.
inline void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Expects building `src` into `out` to stop with a content error at `file` line `line` whose
// message holds `message`.
inline void expectContentError(const std::filesystem::path& src, const std::filesystem::path& out,
                               const std::string& file, int line, const std::string& message) {
    try {
        respack::buildContent(src, out);
        ADD_FAILURE() << "built, expected an error at " << file << ":" << line;
    } catch (const respack::ContentError& e) {
        EXPECT_EQ(e.pos.file, file) << e.what();
        EXPECT_EQ(e.pos.line, line) << e.what();
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

}  // namespace testsupport
