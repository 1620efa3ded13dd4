/*
 * Turns a hook number into a configured link and opens it on the main thread. A request records
 * its number and posts a task carrying its own copy, while objcNativeHook works from the recorded
 * number instead.
 */
#include "core/nativewrappers/LinkHooks.h"

#include <atomic>
#include <optional>
#include <string>

#include "debug/Debug.h"
#include "platform/Bundle.h"
#include "platform/Links.h"
#include "platform/MainQueue.h"

namespace core::nativewrappers {

namespace {
std::atomic<int32_t> gHook{0};

// Opens the link of one hook number.
void openHook(int32_t hook) {
    // An unknown number ends here without a log entry.
    const char* key = hook == HOOK_MORE_GAMES ? "GMGLink" : hook == HOOK_BUY ? "BUYLink" : nullptr;
    if (!key) return;
    std::optional<std::string> url = platform::Bundle::infoValue(key);
    if (!url) {
        debug::Debug::log(std::string("link: no ") + key + " configured; nothing opened");
        return;
    }
    std::string why;
    platform::Links::open(*url, why);
    debug::Debug::log(std::string("link ") + key + ": " + why);
}
}  // namespace

void executeHookedFunction(int32_t hook) {
    // Stored before posting: the task resets the number to 0, and a later store could undo that
    // reset.
    gHook.store(hook);
    // Each hand-off carries its own number, so two quick ones open both links.
    if (!platform::MainQueue::post([hook] {
            openHook(hook);
            gHook.store(0);
        }))
        debug::Debug::log("link: the main thread has stopped; nothing opened for hook", hook);
}

void objcNativeHook() {
    openHook(gHook.load());
    gHook.store(0);
}

int32_t hookedFunction() { return gHook.load(); }

}  // namespace core::nativewrappers
