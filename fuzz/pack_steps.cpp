// The start-up load over arbitrary pack bytes: it must end (loaded or failed) within one step per
// entry, never read outside its input and never allocate without bound.
#include <stdlib.h>

#include <string>

#include "FuzzFolder.h"
#include "core/resources/RM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::resourceFolder("pack");
    // The first byte chooses: odd, the input is the whole pack; even, the entries of a pack of
    // 2926 (most inputs then get past the entry count).
    std::string pack;
    if (size > 0 && (data[0] & 1)) {
        pack.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        pack = std::string("\x0B\x6E", 2);
        if (size > 0) pack.append(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    fuzzsupport::writeFile(dir + "/res.bin", pack.data(), pack.size());

    core::RM::reset();
    core::RM::setMaxResourceBytes(1 << 16);
    int steps = 0;
    while (core::RM::load())
        if (++steps > 2927) abort();  // one step opens, one per entry
    if (!core::RM::hasLoadFailed() && !core::RM::isLoaded()) abort();
    // Read back what loaded. (Slots whose data lives in files of their own or in sub-packs are
    // the resource-file and sub-pack fuzzers' part: this folder holds no such files.)
    for (int id = 0; id < core::RM::PACK_RESOURCES; id += 7) {
        if (!core::RM::isLoaded(id)) continue;
        core::RM::getValue(id, 1, 2);
        core::RM::getLink(id, 0, 3);
    }
    fuzzsupport::releaseInput();
    return 0;
}
