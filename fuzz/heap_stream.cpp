// Heap streams from a damaged game-state record: rejected cleanly, or a heap that works.
#include <cstdint>
#include <vector>

#include "core/resources/RM.h"
#include "core/util/Heap.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::DataInputStream in(
        std::make_shared<platform::ByteArrayInputStream>(std::vector<uint8_t>(data, data + size)));
    std::shared_ptr<core::util::Heap> heap;
    try {
        heap = core::util::Heap::deserialize(in);
    } catch (const core::IOException&) {
        return 0;
    }
    // Use it as the game does: write it, run what is due, schedule more.
    auto buffer = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(buffer);
    heap->serialize(out);
    for (int i = 0; i < 4 && !heap->isEmpty(); i++) {
        heap->peekKey();
        heap->remove();
    }
    while (heap->getCount() < heap->getCapacity() && heap->getCount() < 64)
        heap->insert(heap->getCount(), nullptr);
    heap->removeAll();
    return 0;
}
