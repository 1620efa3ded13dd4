/*
 * Holds the loader's shared statics; both mutex pointers are null until
 * AsyncLoader_globalStaticCreate runs and again after AsyncLoader_globalStaticDestroy, so a lock
 * may be taken through them only between the two.
 */
#include "core/app/AsyncLoader.h"

namespace core {

ByteArray AsyncLoader::currentData;
std::shared_ptr<platform::Image> AsyncLoader::currentImage;
std::shared_ptr<platform::Timer> AsyncLoader::timer;
std::shared_ptr<std::mutex> AsyncLoader::sync;
std::shared_ptr<std::mutex> AsyncLoader::staticLock_core_AsyncLoader;

void AsyncLoader::AsyncLoader_globalStaticCreate() {
    sync = std::make_shared<std::mutex>();
    staticLock_core_AsyncLoader = std::make_shared<std::mutex>();
}

void AsyncLoader::AsyncLoader_globalStaticDestroy() {
    currentData.reset();
    currentImage.reset();
    timer.reset();
    sync.reset();
    staticLock_core_AsyncLoader.reset();
}

}  // namespace core
