#pragma once
// Reading pack files back for inspection: the entries of a pack, a sub-pack or a resource file
// with their type words, sizes and (on request) their values.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "Entry.h"

namespace respack {

enum class FileKind { Pack, SubPack, ResourceFile };

// By the file name: "g<n>.bin" a sub-pack, "r<id>.bin" a resource file, anything else a pack.
FileKind kindOfFile(const std::string& path);

struct EntryInfo {
    int32_t id = -1;
    int64_t offset = 0;  // of the type word
    uint16_t word = 0;
    int64_t storedBytes = 0;  // type word and payload as stored
    int64_t unpackedBytes = 0;
    int64_t elements = 0;
    int32_t headerW = 0, headerH = 0;  // length header as stored
    int32_t width = 0, height = 0;     // what the slot gets
    std::vector<int64_t> values;       // element values, when asked for
};

// Walks the entries; throws Error naming the entry and offset when the bytes are malformed.
// withValuesOf: the id whose element values to keep (-1 none); fileId: the id a resource file holds.
std::vector<EntryInfo> readEntries(std::span<const uint8_t> bytes, FileKind kind, int32_t withValuesOf = -1,
                                   int32_t fileId = -1);
// The id in a resource file's or sub-pack's name ("r12.bin" 12), or -1.
int32_t numberOfFile(const std::string& path);

// One line per entry: id, code, flags, stored and unpacked sizes, element count.
void dumpFile(std::ostream& out, std::span<const uint8_t> bytes, FileKind kind, int32_t fileId = -1);
// One entry's details; a table shows its size and first rows. False when the id is not there.
bool dumpEntry(std::ostream& out, std::span<const uint8_t> bytes, FileKind kind, int32_t id,
               int32_t fileId = -1);

}  // namespace respack
