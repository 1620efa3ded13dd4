// The respack command line shows what a writer-built pack holds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Pack.h"
#include "support/TempFolder.h"

namespace {

// Runs respack through the shell and returns what it prints; 2>&1 folds the error stream in, so
// failure messages can be searched too. The exit code goes out only when the caller passes a
// pointer.
std::string run(const std::string& args, int* status = nullptr) {
    std::string cmd = std::string(VORTANA_BINARY_DIR) + "/respack " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int rc = pclose(p);
    // pclose hands back a wait status, not the exit code itself, so the code has to be extracted
    // before a test can compare it with 0 or 1.
    if (status) *status = WEXITSTATUS(rc);
    return out;
}

class RespackDump : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::makeTempFolder("dump");
        // A fatal failure here keeps the test body from running, so no dump is tried on a folder
        // that was never made.
        ASSERT_FALSE(dir.empty());
        respack::Pack pack;
        std::vector<int32_t> cells;
        // Cell i holds i * 100 - 5, so a printed number tells which cell it came from. The 30
        // cells of 4 bytes are the 120 and the 30 in the listing of id 3.
        for (int i = 0; i < 30; ++i) cells.push_back(i * 100 - 5);
        pack.put(3, respack::Entry::intTable(3, 10, cells));
        // 500 equal bytes compress well, which is why the listing is expected to mark id 4 with
        // lz.
        pack.put(4, respack::Entry::byteBlock(std::vector<uint8_t>(500, 9)));
        pack.putOwnFile(12, respack::Entry::shortTable(2, 1, {-1, 7}, true));
        pack.putInSubPack(9, 20, respack::Entry::byteTable(1, 2, {1, 2}));
        pack.write(dir);
    }
    void TearDown() override { testsupport::removeFolder(dir); }
    std::string dir;
};

}  // namespace

TEST_F(RespackDump, ListsEveryEntryOfPackSubPackAndResourceFile) {
    int status = -1;
    std::string out = run("dump " + dir + "/res.bin", &status);
    EXPECT_EQ(status, 0) << out;
    // Only a few entries were placed, so the count also proves that ids without content get a
    // line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 2926);
    // The leading newline ties the match to the start of a line; without it the search for id 3
    // could hit the end of id 13 or 2923.
    EXPECT_NE(out.find("\n3     4     -                   126       120        30\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n4     2     lz"), std::string::npos);
    EXPECT_NE(out.find("\n9     12    -"), std::string::npos);
    EXPECT_NE(out.find("\n12    13    own-file"), std::string::npos);
    EXPECT_NE(out.find("\n20    -     sub-pack 9"), std::string::npos);

    out = run("dump " + dir + "/g9.bin", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\n20    2     -"), std::string::npos) << out;
    out = run("dump " + dir + "/r12.bin", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\n12    13    -"), std::string::npos) << out;
}

TEST_F(RespackDump, ShowsOneTableWithItsFirstRows) {
    int status = -1;
    std::string out = run("dump " + dir + "/res.bin 3", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("code        4 (signed 32-bit table)"), std::string::npos) << out;
    EXPECT_NE(out.find("table       3 columns x 10 rows"), std::string::npos) << out;
    EXPECT_NE(out.find("row    0: -5 95 195\n"), std::string::npos) << out;
    // Row 7 starts at cell 7 * 3 = 21, and 21 * 100 - 5 = 2095. It is the last of the eight rows
    // shown; the other 2 of the 10 are only counted.
    EXPECT_NE(out.find("row    7: 2095 2195 2295\n"), std::string::npos) << out;
    EXPECT_NE(out.find("... 2 more rows"), std::string::npos) << out;

    out = run("dump " + dir + "/r12.bin 12", &status);
    // The cell was written as -1; the dump shows a 16-bit cell unsigned, hence 65535.
    EXPECT_NE(out.find("row    0: 65535 7"), std::string::npos) << out;

    out = run("dump " + dir + "/res.bin 5000", &status);
    EXPECT_EQ(status, 1);
    // Cutting the pack to 100 bytes must end in exit code 1 and a message about a resource, not in
    // a partial listing that counts as success.
    std::filesystem::resize_file(dir + "/res.bin", 100);
    out = run("dump " + dir + "/res.bin", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("resource "), std::string::npos) << out;
}
