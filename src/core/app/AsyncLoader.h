#pragma once
// Statics of the asynchronous loader. Only the static set-up and tear-down touch them.
#include <memory>
#include <mutex>

#include "base/Types.h"

namespace platform {
class Image;
class Timer;
}  // namespace platform

namespace core {

class AsyncLoader {
  public:
    static ByteArray currentData;
    static std::shared_ptr<platform::Image> currentImage;
    static std::shared_ptr<platform::Timer> timer;
    static std::shared_ptr<std::mutex> sync;
    static std::shared_ptr<std::mutex> staticLock_core_AsyncLoader;

    static void AsyncLoader_globalStaticCreate();
    static void AsyncLoader_globalStaticDestroy();
};

}  // namespace core
