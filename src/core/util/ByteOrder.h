#pragma once
// Wide arrays read as raw bytes hold each element's big-endian image; on a little-endian host
// swapping every element's bytes turns the image into the values, and the values back into it.
#include <bit>
#include <cstdint>

#include "base/Types.h"

namespace core::util {

template <class T>
T byteSwap(T v) {
    if constexpr (sizeof(T) == 2)
        return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
    else
        return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
}

// Big-endian image <-> values, in place (nothing to do on a big-endian host).
template <class T>
void swapBigEndian(Array<T>& a) {
    if constexpr (std::endian::native == std::endian::little)
        for (T& v : a) v = byteSwap(v);
}

}  // namespace core::util
