// A sub-pack of arbitrary bytes loaded on access under the one-resident rule, unloaded and loaded
// again: never outside its bytes, never a slot outside the table, never an endless reload.
#include <string>

#include "FuzzFolder.h"
#include "core/resources/RM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::resourceFolder("subpack");
    static bool once = [&dir] {
        core::RM::reset();
        // A second sub-pack to swap with: one table, id 60.
        const uint8_t g4[] = {0, 1, 0, 60, 0, 4, 0, 1, 0, 1, 0, 0, 0, 9};
        fuzzsupport::writeFile(dir + "/g4.bin", g4, sizeof g4);
        return true;
    }();
    (void)once;
    using core::RM;
    fuzzsupport::writeFile(dir + "/g3.bin", data, size);

    RM::setMaxResourceBytes(1 << 16);
    RM::initialize();
    // Both sub-packs' indexes came with the pack; ids 20 to 59 are members of 3, 60 of 4.
    (*RM::resTypes)[3] = 12;
    (*RM::resTypes)[4] = 12;
    for (int id = 20; id < 60; ++id) (*RM::resTypes)[id] = static_cast<int16_t>(RM::FLAG_SUBPACK | 3);
    (*RM::resTypes)[60] = static_cast<int16_t>(RM::FLAG_SUBPACK | 4);
    for (int round = 0; round < 2; ++round) {
        for (int id = 20; id < 60; id += 3) {
            RM::getValue(id, 0, 1);
            RM::getLink(id, 1, 0);
        }
        RM::getValue(60, 0, 0);  // swaps 3 out
        RM::getType(25);         // and back in
    }
    RM::unloadPack(3);
    RM::loadPack(3);
    // What the input made goes with it, so the fuzzer sees no growth to check for leaks.
    RM::reset();
    return 0;
}
