#pragma once
// Byte blobs for readers that go through core::RM::getDataInput: big-endian writing (floats
// too) and putting the bytes at a resource id of a fresh resource table.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Entry.h"
#include "core/resources/RM.h"

namespace testsupport {

class Bytes {
  public:
    Bytes& i32(int32_t v) {
        w.i32(v);
        return *this;
    }
    Bytes& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    Bytes& f32s(std::initializer_list<float> vs) {
        for (float v : vs) f32(v);
        return *this;
    }
    Bytes& utf(const std::string& s) {
        w.u16(static_cast<int>(s.size()));
        for (unsigned char c : s) w.u8(c);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& b) {
        w.raw(b);
        return *this;
    }
    std::vector<uint8_t> bytes() { return w.bytes(); }

  private:
    respack::ByteWriter w;
};

// A resource table with nothing in it (the tests' own, not the demo pack).
inline void freshResources() {
    core::RM::reset();
    core::RM::initialize();
}

// The bytes as the byte block at id, as a pack entry of code 2 would be resident.
inline void putBytes(int32_t id, const std::vector<uint8_t>& b) {
    auto a = core::newArray<int8_t>(b.size());
    if (!b.empty()) std::memcpy(a->data(), b.data(), b.size());
    core::RM::setResource(a, id, 2, 1, static_cast<int32_t>(b.size()));
}

}  // namespace testsupport
