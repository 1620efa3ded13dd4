/*
 * Turns the tags of a progress record or a saved level into bytes and back, each number stored
 * high byte first. The write overloads build the bytes through Out and leave out sections at their
 * defaults, except the saved level's count. The read overloads walk them with In and fill the
 * caller's struct as they go, so a throw leaves the sections already read in place. findAtEnd
 * works from the tail of a record, trying read on shorter and shorter endings.
 */
#include "game/RecordTags.h"

#include <stdexcept>
#include <string>

namespace game {

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    void i32(int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    }
    void i64(int64_t v) {
        i32(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
        i32(static_cast<int32_t>(v));
    }
};

struct In {
    const uint8_t* bytes;
    std::size_t size, pos = 0;
    std::size_t left() const { return size - pos; }
    int32_t i32(const char* what) {
        if (left() < 4) throw std::runtime_error(std::string(what) + " cut short");
        const uint32_t v = (uint32_t(bytes[pos]) << 24) | (uint32_t(bytes[pos + 1]) << 16) |
                           (uint32_t(bytes[pos + 2]) << 8) | bytes[pos + 3];
        pos += 4;
        return static_cast<int32_t>(v);
    }
    // All 8 bytes are checked for up front, so a value with only 4 to 7 left throws before pos
    // moves. The low half goes through uint32_t because a negative one, sign-extended, would
    // overwrite the high half with ones.
    int64_t i64(const char* what) {
        if (left() < 8) throw std::runtime_error(std::string(what) + " cut short");
        const uint64_t hi = static_cast<uint32_t>(i32(what));
        return static_cast<int64_t>((hi << 32) | static_cast<uint32_t>(i32(what)));
    }
    // The next tag; 0 at the end.
    int32_t tag() { return left() == 0 ? 0 : i32("a tag"); }
};

int32_t levelEnds(In& in) {
    const int32_t n = in.i32("level ends");
    if (n < 0) throw std::runtime_error("level ends " + std::to_string(n));
    return n;
}

}  // namespace

std::vector<uint8_t> RecordTags::write(const Progress& tags) {
    Out out;
    if (tags.cheatedLevels != 0 || tags.cheatedAchievements != 0) {
        out.i32(CHEATED);
        out.i32(tags.cheatedLevels);
        out.i64(tags.cheatedAchievements);
    }
    if (tags.levelEnds != 0) {
        out.i32(LEVEL_ENDS);
        out.i32(tags.levelEnds);
    }
    if (tags.pendingPosts != 0) {
        out.i32(PENDING_POSTS);
        out.i32(tags.pendingPosts);
    }
    return out.bytes;
}

std::vector<uint8_t> RecordTags::write(const SavedLevel& tags) {
    Out out;
    if (tags.cheated) out.i32(CHEATED);
    out.i32(LEVEL_ENDS);
    out.i32(tags.levelEnds);
    if (tags.finished) out.i32(FINISHED);
    return out.bytes;
}

std::size_t RecordTags::read(const uint8_t* bytes, std::size_t size, Progress& tags) {
    In in{bytes, size};
    // at stays at the start of the tag being read. For ENDS, 5 and an unknown tag, pos is already
    // 12 when the loop returns 8, so the unknown tag is not counted.
    for (std::size_t at = 0;; at = in.pos) {
        const int32_t tag = in.tag();
        if (tag == CHEATED) {
            tags.cheatedLevels = in.i32("cheated levels");
            tags.cheatedAchievements = in.i64("cheated achievements");
        } else if (tag == LEVEL_ENDS) {
            tags.levelEnds = levelEnds(in);
        } else if (tag == PENDING_POSTS) {
            tags.pendingPosts = in.i32("pending posts");
            // With LOCATIONS at 7 the mask is 127: 127 passes, while 128 or any negative value has
            // a bit outside it and throws.
            if ((tags.pendingPosts & ~((1 << LOCATIONS) - 1)) != 0)
                throw std::runtime_error("pending posts " + std::to_string(tags.pendingPosts));
        } else {
            return at;
        }
    }
}

std::size_t RecordTags::read(const uint8_t* bytes, std::size_t size, SavedLevel& tags) {
    In in{bytes, size};
    for (std::size_t at = 0;; at = in.pos) {
        const int32_t tag = in.tag();
        if (tag == CHEATED)
            tags.cheated = true;
        else if (tag == LEVEL_ENDS)
            tags.levelEnds = levelEnds(in);
        else if (tag == FINISHED)
            tags.finished = true;
        else
            return at;
    }
}

std::size_t RecordTags::findAtEnd(const uint8_t* record, std::size_t size, SavedLevel& tags) {
    // The longest run of known tags that ends the record: cheated, the count, finished. The stage
    // before them ends with a dancer number, never a tag.
    for (std::size_t length = 16; length >= 4; length -= 4) {
        if (length > size) continue;
        // A new struct for each try, since a read that fails may already have set some fields.
        SavedLevel found;
        try {
            if (read(record + size - length, length, found) != length) continue;
        } catch (const std::runtime_error&) {
            continue;
        }
        tags = found;
        return size - length;
    }
    tags = SavedLevel();
    return size;
}

}  // namespace game
