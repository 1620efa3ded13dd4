/*
 * Keeps the one backend shared by the whole process and looks backends up by name in the kinds()
 * table.
 */
#include "platform/AudioBackend.h"

#include <mutex>

namespace platform {

namespace {
std::mutex gLock;
std::shared_ptr<AudioBackend> gBackend;
}  // namespace

std::shared_ptr<AudioBackend> AudioBackend::create(const std::string& name, bool headless) {
    for (const Kind& k : kinds())
        if (name == k.name) return k.create(headless);
    return nullptr;
}

void AudioBackend::install(std::shared_ptr<AudioBackend> backend) {
    // Declared before the guard, so the old backend is let go after the lock is released.
    std::shared_ptr<AudioBackend> old;
    std::lock_guard<std::mutex> g(gLock);
    old = std::move(gBackend);
    gBackend = std::move(backend);
}

std::shared_ptr<AudioBackend> AudioBackend::current() {
    std::lock_guard<std::mutex> g(gLock);
    // Created under the lock, so two first callers share one.
    if (!gBackend) gBackend = create("device", false);
    return gBackend;
}

}  // namespace platform
