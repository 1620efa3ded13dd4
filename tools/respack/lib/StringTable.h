#pragma once
// String-table resources: a big-endian signed 16-bit count, then each string as a 16-bit byte length
// and its modified UTF-8 bytes (U+0000 as C0 80; every 16-bit code unit, surrogates included, on
// its own).
#include <cstdint>
#include <vector>

#include "base/Types.h"

namespace respack {

std::vector<uint8_t> encodeModifiedUtf8(const core::String& s);
// Throws std::runtime_error on a malformed sequence.
core::String decodeModifiedUtf8(const uint8_t* p, std::size_t n);

// Throws std::invalid_argument when a string needs more than 65535 bytes or there are more than
// 32767 strings.
std::vector<uint8_t> writeStringTable(const std::vector<core::String>& strings);
// Throws std::runtime_error on a truncated or malformed table.
std::vector<core::String> readStringTable(const std::vector<uint8_t>& bytes);

}  // namespace respack
