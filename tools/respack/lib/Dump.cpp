/*
 * Decodes the binary resource files into entry records and prints them as a list or one at a time.
 * readEntries() finds the ids according to the kind of file and calls readOne() for each entry in
 * turn; entries carry no total length, so each must be decoded to know where the next begins. All
 * reads go through one Reader, whose position is the shared state of the walk and whose bounds
 * check turns a short file into an Error. The two dump functions work from the finished records
 * and never touch the bytes themselves.
 */
#include "Dump.h"

#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"

namespace respack {

namespace {

// A cursor over bytes it does not own, so the buffer must outlive it. Every read checks the
// remaining length before it moves, and a failed read leaves the position where it was.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> b) : mB(b) {}
    std::size_t pos() const { return mPos; }
    std::size_t left() const { return mB.size() - mPos; }
    void need(std::size_t n) const {
        // Compares with the bytes left rather than adding to the position, so a huge n cannot wrap
        // round and pass.
        if (n > left()) throw Error(core::msg("needs ", n, " bytes, ", left(), " left"));
    }
    // High byte first: 0x01 0x2C reads as 300.
    int u16() {
        need(2);
        int v = (mB[mPos] << 8) | mB[mPos + 1];
        mPos += 2;
        return v;
    }
    // The cast brings back the sign, so 0xFFFF becomes -1.
    int s16() { return static_cast<int16_t>(u16()); }
    uint32_t le32() {
        need(4);
        uint32_t v = mB[mPos] | (mB[mPos + 1] << 8) | (mB[mPos + 2] << 16) | (uint32_t{mB[mPos + 3]} << 24);
        mPos += 4;
        return v;
    }
    std::span<const uint8_t> take(std::size_t n) {
        need(n);
        auto s = mB.subspan(mPos, n);
        mPos += n;
        return s;
    }
    std::span<const uint8_t> rest() const { return mB.subspan(mPos); }

  private:
    std::span<const uint8_t> mB;
    std::size_t mPos = 0;
};

int64_t headerLength(int w, int h) {
    return core::pack::headerLength(static_cast<int16_t>(w), static_cast<int16_t>(h));
}

// The data part's bytes, unpacked when LZ-packed. The block's stored length is found by unpacking.
std::vector<uint8_t> readData(Reader& r, bool lz, int64_t bytes) {
    if (!lz) {
        auto s = r.take(static_cast<std::size_t>(bytes));
        return {s.begin(), s.end()};
    }
    // The packed length is not known yet, so the unpacker gets everything that is left, including
    // later entries, and stops once it has filled the output.
    std::vector<uint8_t> rest(r.rest().begin(), r.rest().end());
    auto in =
        std::make_shared<platform::DataInputStream>(std::make_shared<platform::ByteArrayInputStream>(rest));
    auto out = core::newArray<int8_t>(static_cast<std::size_t>(bytes));
    try {
        core::RM::decompressBytes(*in, out);
    } catch (const std::exception& e) {
        // Rethrown as Error because readEntries() catches that type to add the resource id and
        // offset.
        throw Error(e.what());
    }
    // Moves the reader past exactly what the unpacker consumed; without this the next entry would
    // be read from inside the packed block.
    r.take(static_cast<std::size_t>(in->position()));
    auto* p = reinterpret_cast<const uint8_t*>(out->data());
    return {p, p + out->length()};
}

// Reads one entry from its type word to its last stored byte and leaves the reader at the next
// one. Values are collected only on request, but packed data is unpacked either way to find its
// end.
EntryInfo readOne(Reader& r, int32_t id, bool keepValues) {
    EntryInfo e;
    e.id = id;
    e.offset = static_cast<int64_t>(r.pos());
    e.word = static_cast<uint16_t>(r.u16());
    // The LZ flag counts only when the payload is here; a word that places the resource elsewhere
    // has no data after it.
    const bool lz = (e.word & FLAG_LZ) && !(e.word & (FLAG_SUBPACK | FLAG_OWNFILE));
    const uint16_t code = e.word & CODE_MASK;
    // Needed on every way out, since DataFolder cuts entries by this length. For an entry that is
    // only a type word it gives 2.
    auto finish = [&] { e.storedBytes = static_cast<int64_t>(r.pos()) - e.offset; };
    if (e.word & (FLAG_SUBPACK | FLAG_OWNFILE)) {
        finish();
        return e;
    }
    int elemSize = 1;
    std::vector<uint8_t> data;
    switch (layoutOf(code)) {
        case Layout::None:
            finish();
            return e;
        // Holds a count and that many 16-bit values, never packed: a count of 3 makes 2 + 2 + 6 =
        // 10 stored bytes.
        case Layout::PackIndex: {
            e.elements = r.u16();
            e.width = 1;
            e.height = static_cast<int32_t>(e.elements);
            auto s = r.take(static_cast<std::size_t>(e.elements) * 2);
            data.assign(s.begin(), s.end());
            elemSize = 2;
            break;
        }
        case Layout::ScreenMap: {
            e.headerW = r.s16();
            e.headerH = r.s16();
            e.elements = headerLength(e.headerW, e.headerH);
            auto s = r.take(static_cast<std::size_t>(e.elements) * 2);
            data.assign(s.begin(), s.end());
            elemSize = 2;
            break;
        }
        case Layout::Bytes:
        case Layout::Shorts:
        case Layout::Ints: {
            e.headerW = r.s16();
            e.headerH = r.s16();
            // The length is worked out from the signed header, while the size shown is its
            // unsigned reading, so a header value of -1 appears as 65535.
            e.width = static_cast<uint16_t>(e.headerW);
            e.height = static_cast<uint16_t>(e.headerH);
            e.elements = headerLength(e.headerW, e.headerH);
            Layout l = layoutOf(code);
            elemSize = l == Layout::Bytes ? 1 : l == Layout::Shorts ? 2 : 4;
            data = readData(r, lz, e.elements * elemSize);
            break;
        }
        case Layout::Texture: {
            e.headerW = r.s16();
            e.headerH = r.s16();
            e.elements = headerLength(e.headerW, e.headerH);
            // Checked before unpacking, because the width and height are taken from the first four
            // data bytes below.
            if (e.elements < 4) throw Error("texture block without its size");
            data = readData(r, lz, e.elements);
            // The size is part of the data here and is known only after unpacking. Bytes 01 00 00
            // 80 give 256 x 128, and the element count includes these four bytes.
            e.width = static_cast<uint16_t>((data[0] << 8) | data[1]);
            e.height = static_cast<uint16_t>((data[2] << 8) | data[3]);
            break;
        }
        case Layout::Sized: {
            e.headerW = r.s16();
            e.headerH = r.s16();
            int64_t n = headerLength(e.headerW, e.headerH);
            if (n < 4) throw Error("sized block without its size");
            // Unlike a texture's, this size stands before the data and outside any packing. The
            // header length covers it, so a length of 100 leaves 96 bytes of data.
            e.width = static_cast<uint16_t>(r.s16());
            e.height = static_cast<uint16_t>(r.s16());
            e.elements = n - 4;
            data = readData(r, lz, e.elements);
            break;
        }
    }
    e.unpackedBytes = static_cast<int64_t>(data.size());
    if (keepValues) {
        // Only these two codes are unsigned; the byte 0xFF becomes 255 in an unsigned table and -1
        // in any other.
        const bool unsignedValues = code == UBYTES || code == USHORTS;
        // Steps by whole elements, so leftover bytes too few for one are not read.
        for (std::size_t k = 0; k + elemSize <= data.size(); k += elemSize) {
            if (elemSize == 1) {
                e.values.push_back(unsignedValues ? data[k] : static_cast<int8_t>(data[k]));
            } else if (elemSize == 2) {
                uint16_t v = static_cast<uint16_t>((data[k] << 8) | data[k + 1]);
                e.values.push_back(unsignedValues ? v : static_cast<int16_t>(v));
            } else {
                uint32_t v =
                    (uint32_t{data[k]} << 24) | (data[k + 1] << 16) | (data[k + 2] << 8) | data[k + 3];
                e.values.push_back(static_cast<int32_t>(v));
            }
        }
    }
    finish();
    return e;
}

// The order matters: a sub-pack word uses its low byte as a number, and placement elsewhere
// outranks the LZ flag, as in readOne().
std::string flagsText(uint16_t word) {
    if (word & FLAG_SUBPACK) return "sub-pack " + std::to_string(word & 0xFF);
    if (word & FLAG_OWNFILE) return "own-file";
    if (word & FLAG_LZ) return "lz";
    return "-";
}

const char* codeName(uint16_t code) {
    switch (code) {
        case EMPTY:
            return "empty";
        case IMAGE:
            return "image";
        case BYTES:
            return "signed 8-bit table";
        case SHORTS:
            return "signed 16-bit table";
        case INTS:
            return "signed 32-bit table";
        case UBYTES:
            return "unsigned 8-bit table";
        case PACK_INDEX:
            return "pack index";
        case USHORTS:
            return "unsigned 16-bit table";
        case TEXTURE_RAW:
        case TEXTURE_RAW2:
            return "raw texture block";
        case TEXTURE_PALETTE:
            return "paletted texture block";
        case TEXTURE_PVR:
            return "PVR texture";
        case TEXTURE_DDS:
            return "DDS texture";
        case TEXTURE_COMPRESSED:
            return "compressed texture block";
        case SIZED_BYTES:
            return "byte block with its own size";
        case SCREEN_MAP:
            return "screen-size map";
        default:
            return "no payload";
    }
}

}  // namespace

// Takes the digits between the first character and ".bin", so "r123.bin" gives 123; the first
// character itself may be anything. Names without a digit, with other characters or with too large
// a number give -1. The limit is tested before each digit is added, which keeps the result well
// inside 32 bits.
int32_t numberOfFile(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() < 6 || name.substr(name.size() - 4) != ".bin") return -1;
    int64_t v = 0;
    for (std::size_t i = 1; i + 4 < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || v > 100000) return -1;
        v = v * 10 + (name[i] - '0');
    }
    return static_cast<int32_t>(v);
}

// A prefix counts only when nothing but digits follows it: "g12.bin" is a sub-pack and "r12.bin" a
// resource file, while "res.bin" starts with r but falls through to the pack.
FileKind kindOfFile(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    auto numbered = [&](char prefix) {
        if (name.size() < 6 || name[0] != prefix || name.substr(name.size() - 4) != ".bin") return false;
        for (std::size_t i = 1; i + 4 < name.size(); ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    if (numbered('g')) return FileKind::SubPack;
    if (numbered('r')) return FileKind::ResourceFile;
    return FileKind::Pack;
}

// Walks a whole file and returns its entries in stored order, keeping values only for
// withValuesOf. fileId is used for a resource file alone, since such a file does not hold its own
// id.
std::vector<EntryInfo> readEntries(std::span<const uint8_t> bytes, FileKind kind, int32_t withValuesOf,
                                   int32_t fileId) {
    Reader r(bytes);
    std::vector<EntryInfo> out;
    // Faults name the offset of their entry, as the game's loader reports them.
    auto one = [&](int32_t id) {
        const std::size_t at = r.pos();
        try {
            out.push_back(readOne(r, id, id == withValuesOf));
        } catch (const Error& e) {
            throw Error(core::msg("resource ", id, " at offset ", at, ": ", e.what()));
        }
    };
    // Wraps reads made before the first entry, where there is no resource id to name in the error.
    auto head = [&](const char* what, auto read) {
        try {
            return read();
        } catch (const Error& e) {
            throw Error(core::msg(what, " at offset 0: ", e.what()));
        }
    };
    switch (kind) {
        case FileKind::Pack: {
            int n = head("entry count", [&] { return r.s16(); });
            if (n < 0) throw Error(core::msg("entry count ", n, " at offset 0"));
            // A pack stores no ids: an entry's position is its id, so every id needs an entry even
            // if it is just a type word.
            for (int id = 0; id < n; ++id) one(id);
            break;
        }
        case FileKind::SubPack: {
            // All ids come first and the entries follow in the same order, so the index must be
            // read to its end before the first entry.
            std::vector<int32_t> ids = head("index", [&] {
                int n = r.u16();
                std::vector<int32_t> v;
                for (int k = 0; k < n; ++k) v.push_back(r.s16());
                return v;
            });
            for (int32_t id : ids) one(id);
            break;
        }
        case FileKind::ResourceFile:
            one(fileId);
            break;
    }
    // Leftover bytes mean that the count or some length was misread, so the entries are refused
    // even though each one decoded.
    if (r.left() != 0)
        throw Error(std::to_string(r.left()) + " bytes after the last entry, at offset " +
                    std::to_string(r.pos()));
    return out;
}

void dumpFile(std::ostream& out, std::span<const uint8_t> bytes, FileKind kind, int32_t fileId) {
    // The whole file is decoded before anything is printed, so a broken file raises an error
    // without leaving half a table.
    auto entries = readEntries(bytes, kind, -1, fileId);
    out << std::left << std::setw(6) << "id" << std::setw(6) << "code" << std::setw(13) << "flags"
        << std::right << std::setw(10) << "stored" << std::setw(10) << "unpacked" << std::setw(10)
        << "elements"
        << "\n";
    for (const EntryInfo& e : entries) {
        // A sub-pack word's low bits are the sub-pack number, not a code.
        std::string code = (e.word & FLAG_SUBPACK) ? "-" : std::to_string(e.word & CODE_MASK);
        out << std::left << std::setw(6) << e.id << std::setw(6) << code << std::setw(13) << flagsText(e.word)
            << std::right << std::setw(10) << e.storedBytes << std::setw(10) << e.unpackedBytes
            << std::setw(10) << e.elements << "\n";
    }
}

// Prints the first entry with this id and returns true, or prints nothing and returns false when
// the file has none.
bool dumpEntry(std::ostream& out, std::span<const uint8_t> bytes, FileKind kind, int32_t id, int32_t fileId) {
    auto entries = readEntries(bytes, kind, id, fileId);
    for (const EntryInfo& e : entries) {
        if (e.id != id) continue;
        const uint16_t code = e.word & CODE_MASK;
        out << "resource " << id << "\n";
        out << "  offset      " << e.offset << "\n";
        // Base and fill character stay set on the stream, so both are put back; otherwise later
        // numbers would be in hex and the row numbers padded with zeros.
        out << "  type word   0x" << std::hex << std::setw(4) << std::setfill('0') << e.word << std::dec
            << std::setfill(' ') << "\n";
        if (e.word & FLAG_SUBPACK)
            out << "  code        - (kept in the sub-pack)\n";
        else
            out << "  code        " << code << " (" << codeName(code) << ")\n";
        out << "  flags       " << flagsText(e.word) << "\n";
        // Entries kept elsewhere end here, because readOne() stopped after their type word and has
        // no sizes or values for them.
        if (e.word & FLAG_SUBPACK) {
            out << "  lives in    g" << (e.word & 0xFF) << ".bin\n";
            return true;
        }
        if (e.word & FLAG_OWNFILE) {
            out << "  lives in    r" << id << ".bin\n";
            return true;
        }
        out << "  stored      " << e.storedBytes << " bytes\n";
        out << "  unpacked    " << e.unpackedBytes << " bytes\n";
        out << "  elements    " << e.elements << "\n";
        out << "  size        " << e.width << " x " << e.height << "\n";
        Layout l = layoutOf(code);
        if (l == Layout::Bytes || l == Layout::Shorts || l == Layout::Ints) {
            // A width of 0 counts as one column, which avoids a division by zero.
            int32_t cols = e.width > 0 ? e.width : 1;
            int64_t rows = cols ? static_cast<int64_t>(e.values.size()) / cols : 0;
            out << "  table       " << cols << " columns x " << rows << " rows\n";
            // At most 8 rows of 16 columns are shown: 1000 values in 20 columns make 50 rows, and
            // the output ends with "42 more rows".
            const int64_t shownRows = std::min<int64_t>(rows, 8);
            const int32_t shownCols = std::min<int32_t>(cols, 16);
            for (int64_t row = 0; row < shownRows; ++row) {
                out << "  row " << std::setw(4) << row << ":";
                for (int32_t c = 0; c < shownCols; ++c) out << " " << e.values[row * cols + c];
                if (shownCols < cols) out << " ...";
                out << "\n";
            }
            if (shownRows < rows) out << "  ... " << (rows - shownRows) << " more rows\n";
        } else if (l == Layout::PackIndex || l == Layout::ScreenMap) {
            out << "  values     ";
            for (std::size_t k = 0; k < std::min<std::size_t>(e.values.size(), 48); ++k)
                out << " " << e.values[k];
            if (e.values.size() > 48) out << " ...";
            out << "\n";
        }
        return true;
    }
    return false;
}

}  // namespace respack
