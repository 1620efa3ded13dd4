// The openers and the writer every file the game reads whole or writes goes through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/RegularFile.h"
#include "support/SocketFile.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    std::string path = testsupport::makeTempFolder("regularfile");
    ~Folder() { testsupport::removeFolder(path); }
};

}  // namespace

// Only a regular file at the name itself is opened for writing: a link is not followed, whether it
// names a file (which stays as it is) or nothing (where nothing is made).
TEST(RegularFile, OnlyARegularFileAtTheNameIsOpenedForWriting) {
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    // Each maker gets the case's folder: what it links to lies there.
    const struct {
        const char* what;
        std::function<void(const std::string& dir, const std::string& p)> make;  // none: nothing at the name
        bool opened;
    } cases[] = {
        {"nothing", {}, true},
        {"a regular file",
         [](const std::string&, const std::string& p) {
             testsupport::writeBytes(p, {'o', 'l', 'd'});
         },
         true},
        {"a link to a file",
         [](const std::string& dir, const std::string& p) { fs::create_symlink(dir + "/target", p); }, false},
        {"a link to nothing",
         [](const std::string& dir, const std::string& p) { fs::create_symlink(dir + "/nowhere", p); },
         false},
        {"a link to a folder",
         [](const std::string& dir, const std::string& p) { fs::create_symlink(dir, p); }, false},
        {"a FIFO", [](const std::string&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         false},
        {"a socket",
         [](const std::string&, const std::string& p) { ASSERT_TRUE(testsupport::makeSocketFile(p)); },
         false},
        {"a folder", [](const std::string&, const std::string& p) { fs::create_directory(p); }, false},
    };
    for (const auto& c : cases) {
        for (const bool append : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (append ? ", appended" : ", replaced"));
            // A folder of its own: whatever one case leaves behind cannot fail the next.
            Folder tmp;
            ASSERT_FALSE(tmp.path.empty());
            const std::string target = tmp.path + "/target", nowhere = tmp.path + "/nowhere";
            const std::string path = tmp.path + "/written";
            testsupport::writeBytes(target, kept);
            if (c.make) c.make(tmp.path, path);
            bool notRegular = false;
            const int fd = platform::openRegularFileForWriting(path, append, notRegular);
            EXPECT_EQ(fd >= 0, c.opened);
            EXPECT_EQ(notRegular, !c.opened);
            if (fd >= 0) {
                const std::string text = "new";
                EXPECT_EQ(
                    platform::writeWhole(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
                ::close(fd);
                const std::vector<uint8_t> got = testsupport::readBytes(path);
                EXPECT_EQ(std::string(got.begin(), got.end()),
                          append && std::string(c.what) == "a regular file" ? "oldnew" : "new");
            }
            EXPECT_EQ(testsupport::readBytes(target), kept) << "the file a link names stays as it is";
            EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "nothing made where a link points";
        }
    }
}

// A socket cannot be opened at all; it is no regular file, as a FIFO or a folder is not.
TEST(RegularFile, ASocketIsReadAsNoRegularFile) {
    Folder tmp;
    ASSERT_FALSE(tmp.path.empty());
    const std::string path = tmp.path + "/socket";
    ASSERT_TRUE(testsupport::makeSocketFile(path));
    struct stat st {};
    bool notRegular = false;
    EXPECT_LT(platform::openRegularFile(path, st, notRegular), 0);
    EXPECT_TRUE(notRegular);
    std::string why;
    EXPECT_FALSE(platform::readRegularText(path, 100, why).has_value());
    EXPECT_EQ(why, "not a regular file");
}

// The writer goes on after a short or an interrupted write and stops at the first failure.
TEST(RegularFile, TheWriterWritesEverythingOrGivesTheFirstFailure) {
    const struct {
        const char* what;
        std::vector<int64_t> answers;  // each call's answer in turn: bytes taken, or -errno
        int result;
        std::size_t written;
    } cases[] = {
        {"at once", {10}, 0, 10},
        {"in short writes", {3, 3, 3, 1}, 0, 10},
        {"interrupted, then taken", {-EINTR, 4, -EINTR, 6}, 0, 10},
        {"the disk full after a part", {4, -ENOSPC}, ENOSPC, 4},
        {"nothing taken", {2, 0}, EIO, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes(10, 7);
        std::size_t call = 0, written = 0;
        const int result =
            platform::writeWhole(5, bytes.data(), bytes.size(), [&](int fd, const uint8_t* p, std::size_t n) {
                EXPECT_EQ(fd, 5);
                EXPECT_EQ(p, bytes.data() + written) << "the rest, from where the last write ended";
                EXPECT_EQ(n, bytes.size() - written);
                if (call >= c.answers.size()) {
                    ADD_FAILURE() << "asked again after the end";
                    errno = EIO;
                    return int64_t{-1};
                }
                const int64_t a = c.answers[call++];
                if (a < 0) {
                    errno = static_cast<int>(-a);
                    return int64_t{-1};
                }
                written += static_cast<std::size_t>(a);
                return a;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(call, c.answers.size());
    }
}
