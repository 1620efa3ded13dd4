#pragma once
// The second class of the game object's chain: action and condition words, their dispatch down
// the chain, and the queues through which any thread has an action run on the game thread.
#include "core/MainThread.h"

namespace core {

class ActionHandler : public MainThread {
public:
    const char* getClassTypeName() const override { return "core.ActionHandler"; }
};

}  // namespace core
