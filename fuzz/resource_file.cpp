// A resource file of arbitrary bytes read on access, reloaded and streamed: never outside its
// bytes, and a reload keeps the resident data whenever the file fails.
#include <stdlib.h>

#include <string>

#include "FuzzFolder.h"
#include "core/resources/RM.h"
#include "platform/DataInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::resourceFolder("file");
    using core::RM;
    RM::reset();
    RM::setMaxResourceBytes(1 << 16);
    RM::initialize();
    fuzzsupport::writeFile(dir + "/r10.bin", data, size);
    // Slot 10 says its data lives in its own file (the code the file should carry is the low bits).
    (*RM::resTypes)[10] = static_cast<int16_t>(RM::FLAG_OWNFILE | (size > 0 ? data[0] % 30 : 4));
    RM::getValue(10, 1, 2);
    RM::getLink(10, 0, 1);
    RM::getNumChildren(10, 0);
    if (auto in = RM::getDataInput(10)) {
        try {
            for (int k = 0; k < 64; ++k) in->readInt();
        } catch (const core::Exception&) {
        }
    }
    // Reload over resident data: the data stays unless the file is read whole.
    RM::setResource(core::newArray<int32_t>({42}), 10, RM::FLAG_OWNFILE | 4, 1, 1);
    RM::reload(10);
    if (!RM::isLoaded(10)) {
        // Only a whole entry without data may replace the data: a word with a flag or a code that
        // carries no payload.
        if (size < 2) abort();
        const int word = (data[0] << 8) | data[1];
        const int code = word & 0x1FFF;
        const bool payload = code == 2 || code == 3 || code == 4 || code == 8 || code == 12 || code == 13 ||
                             (code >= 18 && code <= 24);  // a map (27) takes its data from a version
        if (!(word & (RM::FLAG_SUBPACK | RM::FLAG_OWNFILE)) && payload) abort();
    }
    RM::unload(10);
    RM::load(10);
    RM::setValue(10, 0, 0, 5);
    fuzzsupport::releaseInput();
    return 0;
}
