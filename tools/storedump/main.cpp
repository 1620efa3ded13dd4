// storedump: prints the game's record stores of a data folder, decoded. It reads the store files
// and the record layouts with its own reader, so that it also checks what the game wrote; the
// tagged sections behind the progress rows it reads with the game's RecordTags, their one reader.
//
//   storedump DATA_DIR [options|progress|onlinecache|paused ...]
//
// Exit code 0 when every store asked for was read (a missing one prints "none"), 1 when a store
// file or record is damaged, 2 on a usage error.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/RecordTags.h"
#include "platform/RecordStore.h"
#include "platform/RegularFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A cursor over the bytes of a file or record. It keeps a reference, so the bytes must outlive it,
// and the typed reads call need first, which throws when too few bytes remain.
struct Reader {
    const Bytes& b;
    std::size_t pos = 0;
    void need(std::size_t n) const {
        // Written as a subtraction so that a huge n cannot wrap around, as pos + n could; this
        // relies on pos not passing the end.
        if (b.size() - pos < n) throw std::runtime_error("record ends at byte " + std::to_string(b.size()));
    }
    // Big-endian: the bytes 00 00 01 02 give 258.
    uint32_t u32() {
        need(4);
        uint32_t v = (uint32_t(b[pos]) << 24) | (uint32_t(b[pos + 1]) << 16) | (uint32_t(b[pos + 2]) << 8) |
                     b[pos + 3];
        pos += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() {
        // The high half is read in a statement of its own because C++ does not fix the order in
        // which the two operands of | are evaluated.
        const uint64_t hi = u32();
        return static_cast<int64_t>((hi << 32) | u32());
    }
    float f32() {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    bool boolean() {
        need(1);
        return b[pos++] != 0;
    }
    // A two-byte big-endian length, then that many bytes taken as they are: 00 03 61 62 63 gives
    // abc. The length counts bytes, not characters.
    std::string utf() {
        need(2);
        const std::size_t n = (std::size_t(b[pos]) << 8) | b[pos + 1];
        pos += 2;
        need(n);
        std::string s(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + n));
        pos += n;
        return s;
    }
    std::size_t left() const { return b.size() - pos; }
};

// The store file: "VRS1", next id, record count, per record id, length and bytes, then a CRC-32.
// Answers false when there is no file; the first record's bytes otherwise.
bool readStore(const std::string& dir, const std::string& name, Bytes& record, std::size_t& records) {
    const std::string path = dir + "/" + name + ".rms";
    struct stat st {};
    bool notRegular = false;
    const int fd = platform::openRegularFile(path, st, notRegular);
    if (notRegular) throw std::runtime_error("not a regular file");
    if (fd < 0) {
        // A store that does not exist is an ordinary answer, so a missing file or folder returns
        // false; other failures to open throw.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw std::runtime_error(std::string("cannot open: ") + std::strerror(errno));
    }
    // Checked before the read: a sparse file of a gigabyte would otherwise be read whole.
    if (st.st_size > platform::RecordStore::MAX_FILE_BYTES) {
        ::close(fd);
        throw std::runtime_error(std::to_string(st.st_size) + " bytes, more than a store file holds (" +
                                 std::to_string(platform::RecordStore::MAX_FILE_BYTES) + ")");
    }
    Bytes file;
    const bool read = platform::readOpenedFile(fd, st.st_size, file);
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(fd);
    if (!read) throw std::runtime_error(std::string("cannot read: ") + std::strerror(err));
    Reader r{file};
    r.need(4);
    if (std::memcmp(file.data(), "VRS1", 4) != 0) throw std::runtime_error("not a store file");
    r.pos = 4;
    r.u32();
    records = r.u32();
    // An empty store still answers true and leaves record untouched, so the caller must look at
    // records before decoding.
    if (records == 0) return true;
    r.u32();
    const uint32_t len = r.u32();
    // len comes from the file, so it is checked before iterators are formed from it.
    r.need(len);
    record.assign(file.begin() + static_cast<long>(r.pos), file.begin() + static_cast<long>(r.pos + len));
    return true;
}

// Prints as many whole ints as the record holds and expects no fixed count: 36 bytes give 9.
void dumpOptions(const Bytes& b) {
    Reader r{b};
    std::printf("options: %zu ints", b.size() / 4);
    while (r.left() >= 4) std::printf(" %d", r.i32());
    std::printf("\n");
}

// The reads follow the record's field order, so moving or dropping one shifts those after it.
// Values go into variables first because the order in which printf's arguments are evaluated is
// unspecified.
void dumpProgress(const Bytes& b) {
    Reader r{b};
    std::printf("version %s\n", r.utf().c_str());
    const int32_t locations = r.i32(), dancers = r.i32(), levels = r.i32();
    std::printf("locations 0x%x dancers 0x%x levels 0x%x\n", unsigned(locations), unsigned(dancers),
                unsigned(levels));
    const int32_t dancer = r.i32(), difficulty = r.i32(), newItem = r.i32();
    std::printf("dancer %d difficulty %d newitem %d\n", dancer, difficulty, newItem);
    const int64_t achieved = r.i64();
    std::printf("achieved 0x%llx:", static_cast<unsigned long long>(achieved));
    // Lists the numbers of the set bits: 0x5 prints 0 and 2. The unsigned cast keeps sign bits out
    // of the shift.
    for (int i = 0; i < 64; ++i)
        if ((static_cast<uint64_t>(achieved) >> i) & 1) std::printf(" %d", i);
    std::printf("\n");
    const int64_t taps = r.i64(), held = r.i64();
    std::printf("taps %lld held %lld\n", static_cast<long long>(taps), static_cast<long long>(held));
    const int32_t rows = r.i32();
    std::printf("rows %d\n", rows);
    // A row is 14 ints, 56 bytes. A count larger than the record can hold ends in need's
    // exception, and a negative one reads no row.
    for (int32_t i = 0; i < rows; ++i) {
        std::printf("row");
        for (int c = 0; c < 14; ++c) std::printf(" %d", r.i32());
        std::printf("\n");
    }
    // Tagged sections behind the records, read as the game reads them.
    game::RecordTags::Progress tags;
    // read gets just the bytes behind the rows, and its answer is how far pos moves on below; what
    // is left after that is reported as trailing.
    const std::size_t tagged = game::RecordTags::read(b.data() + r.pos, r.left(), tags);
    if (tags.cheatedLevels != 0 || tags.cheatedAchievements != 0)
        std::printf("cheated levels 0x%x achievements 0x%llx\n", unsigned(tags.cheatedLevels),
                    static_cast<unsigned long long>(tags.cheatedAchievements));
    if (tags.levelEnds != 0) std::printf("level ends %d\n", tags.levelEnds);
    if (tags.pendingPosts != 0) std::printf("pending posts 0x%x\n", unsigned(tags.pendingPosts));
    r.pos += tagged;
    if (r.left() != 0) std::printf("trailing %zu bytes\n", r.left());
}

// Entries vary in length because of desc, so one can be found only by reading those before it. The
// shortest, with an empty desc, takes 26 bytes.
void dumpOnlineCache(const Bytes& b) {
    Reader r{b};
    const int32_t count = r.i32();
    std::printf("entries %d\n", count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = r.i32(), type = r.i32(), sort = r.i32();
        const std::string desc = r.utf();
        const float value = r.f32();
        const int64_t stamp = r.i64();
        std::printf("entry id=%d type=%d sort=%d desc=%s value=%g time=%lld\n", id, type, sort, desc.c_str(),
                    static_cast<double>(value), static_cast<long long>(stamp));
    }
}

// Decodes the first 9 bytes, then looks for tags from the end of the record; the bytes between are
// not shown. An answer equal to the record's size is taken as no tags, and the line about them is
// left out.
void dumpPaused(const Bytes& b) {
    Reader r{b};
    const int32_t level = r.i32(), location = r.i32();
    const bool playState = r.boolean();
    std::printf("level %d location %d playstate %d\n", level, location, playState ? 1 : 0);
    game::RecordTags::SavedLevel tags;
    if (game::RecordTags::findAtEnd(b.data(), b.size(), tags) == b.size()) return;
    std::printf("level ends %d%s%s\n", tags.levelEnds, tags.cheated ? " cheated" : "",
                tags.finished ? " finished" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: storedump DATA_DIR [options|progress|onlinecache|paused ...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
    if (names.empty()) names = {"options", "progress", "onlinecache", "paused"};
    int rc = 0;
    for (const std::string& name : names) {
        if (name != "options" && name != "progress" && name != "onlinecache" && name != "paused") {
            std::fprintf(stderr, "storedump: unknown store %s\n", name.c_str());
            return 2;
        }
        // The try sits inside the loop so that one damaged store does not keep the others from
        // being shown; rc remembers it for the exit code. Lines printed before the damage was met
        // stay in the output.
        try {
            Bytes record;
            std::size_t records = 0;
            if (!readStore(dir, name, record, records)) {
                std::printf("%s: none\n", name.c_str());
                continue;
            }
            std::printf("%s: %zu records, %zu bytes\n", name.c_str(), records, record.size());
            // Without records there is nothing to decode, and dumpProgress would report the empty
            // record as damaged.
            if (records == 0) continue;
            if (name == "options") dumpOptions(record);
            if (name == "progress") dumpProgress(record);
            if (name == "onlinecache") dumpOnlineCache(record);
            if (name == "paused") dumpPaused(record);
        } catch (const std::exception& e) {
            std::printf("%s: damaged: %s\n", name.c_str(), e.what());
            rc = 1;
        }
    }
    return rc;
}
