// Offline post cache images from a damaged "onlinecache" record. The first byte chooses the
// unmended reader (which may refuse with core::IOException) or the mended one (which never
// throws); whatever is read must write back to an image that reads and writes the same again,
// and the cache must go on working.
#include <cstdint>
#include <memory>
#include <vector>

#include "connected/HighscoreService.h"
#include "debug/Debug.h"
#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"

using connected::HighscoreService;

namespace {

std::shared_ptr<HighscoreService> makeService(bool unmended) {
    auto service = std::make_shared<HighscoreService>();
    service->setCacheRules(unmended ? HighscoreService::CacheRules::unmended()
                                    : HighscoreService::CacheRules());
    service->setWallClock([] { return int64_t{1300000000000}; });
    return service;
}

bool load(HighscoreService& service, std::vector<uint8_t> bytes) {
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(std::move(bytes)));
    try {
        service.deserializeCache(in);
    } catch (const core::IOException&) {
        return false;
    }
    return true;
}

// False when a text of the cache does not fit the stream's 16-bit length once written again.
bool save(HighscoreService& service, std::vector<uint8_t>& bytes) {
    auto buffer = std::make_shared<platform::ByteArrayOutputStream>();
    platform::DataOutputStream out(buffer);
    try {
        service.serializeCache(out);
    } catch (const core::IOException&) {
        return false;
    }
    bytes = buffer->bytes();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (debug::Debug::setEnabled(false), true);
    (void)quiet;
    if (size == 0) return 0;
    const bool unmended = data[0] & 1;
    auto service = makeService(unmended);
    if (!load(*service, std::vector<uint8_t>(data + 1, data + size)) && !unmended) std::abort();

    std::vector<uint8_t> first, second;
    if (save(*service, first)) {
        auto again = makeService(unmended);
        if (!load(*again, first) || !save(*again, second) || second != first) std::abort();
    }
    // Use it as the game does: post, confirm, send old entries again, clear.
    const auto entries = service->getCacheEntries();
    if (!entries.empty()) {
        service->queueCacheEntry(std::make_shared<connected::HighscoreCacheEntry>(
            7, entries[0]->getType(), entries[0]->getDesc(), entries[0]->getValue(), entries[0]->getSort()));
        service->dequeueCacheEntries(entries.back()->getRequestID());
    }
    service->processCache();
    service->hasCachedEntries();
    service->deleteCacheEntries();
    return 0;
}
