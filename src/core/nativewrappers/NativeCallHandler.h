#pragma once
// The two recursive locks shared by the shell, the game loop and the touch cache, and the bracket
// around every stretch of game code: the game-thread lock plus a release scope.
#include "platform/RecursiveLock.h"

namespace core::nativewrappers {

class NativeCallHandler {
  public:
    // Processor-class query; false on this system (the landscape controller path is never taken).
    static bool isArm7() { return false; }

    static void lockGameThread();
    static void unlockGameThread();
    static void lockInput();
    static void unlockInput();
    static platform::RecursiveLock& gameThreadLock();
    static platform::RecursiveLock& inputLock();

    // A fresh release scope, then the game-thread lock; doneWithNativeCalls undoes both in
    // reverse. Prefer Bracket, which also releases on an exception.
    static void prepareForNativeCalls();
    static void doneWithNativeCalls();

    class Bracket {
      public:
        Bracket() { prepareForNativeCalls(); }
        ~Bracket() { doneWithNativeCalls(); }
        Bracket(const Bracket&) = delete;
        Bracket& operator=(const Bracket&) = delete;
    };
};

}  // namespace core::nativewrappers
