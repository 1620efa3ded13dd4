// The start-up load over arbitrary pack bytes: it must end (loaded or failed) within one step per
// entry, never read outside its input and never allocate without bound.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/RM.h"
#include "debug/Debug.h"
#include "platform/Files.h"

namespace {
std::string folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/vortana-fuzz-pack-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        return std::string(tmpl);
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        debug::Debug::setEnabled(false);
        platform::Files::setResourceRoot(folder());
        return true;
    }();
    (void)once;
    // The first byte chooses: odd, the input is the whole pack; even, the entries of a pack of
    // 2926 (most inputs then get past the entry count).
    std::string pack;
    if (size > 0 && (data[0] & 1)) {
        pack.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        pack = std::string("\x0B\x6E", 2);
        if (size > 0) pack.append(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    std::string path = folder() + "/res.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    std::fwrite(pack.data(), 1, pack.size(), f);
    std::fclose(f);

    core::RM::reset();
    core::RM::setMaxResourceBytes(1 << 16);
    int steps = 0;
    while (core::RM::load())
        if (++steps > 2927) abort();  // one step opens, one per entry
    if (!core::RM::hasLoadFailed() && !core::RM::isLoaded()) abort();
    // Read back what loaded.
    for (int id = 0; id < core::RM::PACK_RESOURCES; id += 7) {
        core::RM::getValue(id, 1, 2);
        core::RM::getLink(id, 0, 3);
    }
    return 0;
}
