// Queue streams from a damaged game-state record: rejected cleanly, or a queue that works.
#include <cstdint>
#include <vector>

#include "core/resources/RM.h"
#include "core/util/Queue.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"

// Reads a queue from the input, writes it out again, peeks at its entries, takes a few, refills it
// and empties it. No result is compared, so a fault shows only as a crash or as an exception other
// than core::IOException from the read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::DataInputStream in(
        std::make_shared<platform::ByteArrayInputStream>(std::vector<uint8_t>(data, data + size)));
    std::shared_ptr<core::util::Queue> queue;
    try {
        queue = core::util::Queue::deserialize(in);
    } catch (const core::IOException&) {
        return 0;
    }
    auto buffer = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(buffer);
    queue->serialize(out);
    for (int i = 0; i < queue->getCount(); i++) queue->peek(i);
    if (!queue->isEmpty()) queue->peekLast();
    for (int i = 0; i < 3 && !queue->isEmpty(); i++) queue->get();
    // The cap of 64 keeps a huge capacity from making this loop long; a queue still holding 64 or
    // more gets no puts.
    while (queue->getCount() < queue->getCapacity() && queue->getCount() < 64) {
        if (queue->isPooled())
            queue->putRef();
        else
            queue->put(nullptr);
    }
    queue->setEmpty();
    return 0;
}
