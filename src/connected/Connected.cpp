/*
 * Makes the online score service by looking up its registered class name.
 */
#include "connected/Connected.h"

#include "core/app/MainThread.h"

namespace connected {

std::shared_ptr<HighscoreService> Connected::createHighscoreService() {
    return core::MainThread::createClassAs<HighscoreService>(SERVICE_CLASS);
}

}  // namespace connected
