/*
 * Makes objects by looking up a factory under a name. The entries sit in one list, in order of
 * first registration, guarded by one mutex. Creation copies the factory out under the lock and
 * calls it after the lock is released, so a factory may itself use the registry without blocking.
 */
#include "core/app/ClassRegistry.h"

#include <mutex>
#include <utility>

#include "base/Format.h"
#include "base/Types.h"
#include "debug/Debug.h"

namespace core {

namespace {
struct Entry {
    std::string name;
    ClassRegistry::Factory factory;
};

// Filled on the start thread, read by whichever thread makes the game's parts.
std::mutex gLock;
std::vector<Entry> gEntries;
}  // namespace

void ClassRegistry::add(std::string_view name, Factory factory) {
    if (!factory) throw Exception(msg("class registry: no factory for ", name));
    std::lock_guard<std::mutex> lock(gLock);
    for (Entry& e : gEntries) {
        if (e.name == name) {
            // Replacing in place keeps one entry per name, so names() lists no name twice.
            e.factory = std::move(factory);
            return;
        }
    }
    gEntries.push_back({std::string(name), std::move(factory)});
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(gLock);
        for (const Entry& e : gEntries) {
            if (e.name == name) {
                factory = e.factory;
                break;
            }
        }
    }
    if (!factory) return nullptr;
    // Only core::Exception becomes a null result here; an exception of another type passes through
    // to the caller.
    try {
        return factory();
    } catch (const Exception& e) {
        debug::Debug::log(msg("class ", name, " cannot be made: ", e.what()));
        return nullptr;
    }
}

std::vector<std::string> ClassRegistry::names() {
    std::lock_guard<std::mutex> lock(gLock);
    std::vector<std::string> out;
    out.reserve(gEntries.size());
    for (const Entry& e : gEntries) out.push_back(e.name);
    return out;
}

void ClassRegistry::clear() {
    std::lock_guard<std::mutex> lock(gLock);
    gEntries.clear();
}

}  // namespace core
