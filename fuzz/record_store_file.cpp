// Store files as found in the data folder: the parser must refuse damage without reading outside
// the bytes, and whatever it accepts must encode back to exactly the same file. Half the inputs get
// a correct checksum appended, so the fuzzer reaches the checks behind it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/RecordStore.h"

using platform::RecordStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        uint32_t crc = RecordStore::checksum(bytes.data(), bytes.size());
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(crc >> s));
    }
    // An exact-size buffer, so a read past the end is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    try {
        auto image = RecordStore::parse(exact.get(), bytes.size());
        if (RecordStore::encode(image) != bytes) std::abort();
    } catch (const platform::RecordStoreException&) {
    }
    return 0;
}
