#pragma once
// The link hand-off: game code on the game thread has the main thread open the more-games link
// (hook 1, "GMGLink") or the store link (hook 2, "BUYLink"). The caller does not wait for the
// main thread: it may hold the game-thread and input locks, which the main thread may itself be
// waiting for.
#include <cstdint>

namespace core::nativewrappers {

constexpr int32_t HOOK_MORE_GAMES = 1;
constexpr int32_t HOOK_BUY = 2;

// Any thread: stores the hook number and hands the hook to the main thread.
void executeHookedFunction(int32_t hook);
// Main thread: opens the stored hook's link (nothing for other numbers), then resets the number.
void objcNativeHook();
// The stored hook number: 0 none, else the hook waiting for the main thread.
int32_t hookedFunction();

}  // namespace core::nativewrappers
