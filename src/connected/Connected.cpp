#include "connected/Connected.h"

#include "core/app/MainThread.h"

namespace connected {

std::shared_ptr<HighscoreService> Connected::createHighscoreService() {
    return core::MainThread::createClassAs<HighscoreService>("connected.gamecenter.GameCenter");
}

}  // namespace connected
