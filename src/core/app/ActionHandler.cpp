/*
 * Packs action words and runs queued ones at the end of a frame. Two queues, both guarded by the
 * object's monitor, take words from other threads; the frame end removes at most one entry from
 * each and hands it to the virtual executeAction, so a later class of the chain sees it first.
 */
#include "core/app/ActionHandler.h"

#include <mutex>
#include <optional>

#include "base/Arith.h"
#include "debug/Debug.h"

namespace core {

int32_t ActionHandler::createAction(int32_t id, int32_t parameter) {
    // The shift is done unsigned so that a negative parameter is well defined: id 5 with parameter
    // -1 gives 0xFFFFFC05, which reads back as 5 and -1. A parameter must fit in 22 signed bits,
    // since higher ones are shifted out.
    return static_cast<int32_t>(static_cast<uint32_t>(id) | (static_cast<uint32_t>(parameter) << 10));
}

int32_t ActionHandler::createAction2(int32_t id, int32_t first, int32_t second) {
    // Both parameters are cut to 11 bits, so 2048 becomes 0 and -1 becomes 2047. Id 5 with 3 and 4
    // gives 5 + 3072 + 8388608 = 8391685.
    return static_cast<int32_t>(static_cast<uint32_t>(id) | ((static_cast<uint32_t>(first) & 2047u) << 10) |
                                ((static_cast<uint32_t>(second) & 2047u) << 21));
}

int32_t ActionHandler::getAction(int32_t word) { return word & 1023; }
int32_t ActionHandler::getActionParam(int32_t word) { return arith::sar(word, 10); }
int32_t ActionHandler::getActionParam0(int32_t word) { return arith::sar(word, 10) & 2047; }
int32_t ActionHandler::getActionParam1(int32_t word) { return arith::shr(word, 21); }

void ActionHandler::postAction(int32_t word) {
    std::lock_guard<platform::Monitor> lock(monitor());
    mPostedActions.push_back(word);
}

void ActionHandler::executeAsyncAction(int32_t word, ByteArray payload) {
    std::lock_guard<platform::Monitor> lock(monitor());
    mPayloadActions.emplace_back(word, std::move(payload));
}

bool ActionHandler::evaluateCondition(int32_t word) {
    switch (getCondition(word)) {
        case 2:
            return true;
        case 3:
            return isTimerElapsed(getConditionParam(word));
        default:
            return false;
    }
}

void ActionHandler::onGameloopEnd() {
    std::optional<int32_t> posted;
    {
        std::lock_guard<platform::Monitor> lock(monitor());
        if (!mPostedActions.empty()) {
            posted = mPostedActions.front();
            mPostedActions.pop_front();
        }
    }
    // Run outside the monitor, so an action may post further actions (they run in later frames).
    // A failing action is dropped like a failing frame step; the other queue still runs.
    if (posted) {
        try {
            executeAction(*posted);
        } catch (const std::exception& e) {
            debug::Debug::log(e);
        }
    }
    std::optional<std::pair<int32_t, ByteArray>> payload;
    {
        std::lock_guard<platform::Monitor> lock(monitor());
        if (!mPayloadActions.empty()) {
            payload = std::move(mPayloadActions.front());
            mPayloadActions.pop_front();
        }
    }
    if (payload) {
        try {
            executeAction(payload->first, payload->second);
        } catch (const std::exception& e) {
            debug::Debug::log(e);
        }
    }
    MainThread::onGameloopEnd();
}

}  // namespace core
