#pragma once
// The second class of the game object's chain: the layout of action and condition words, their
// dispatch down the chain (each class handles its own ids and passes the rest on), two built-in
// conditions, and two queues through which any thread has an action run on the game thread at
// the end of a frame.
//
// Word layout (32 bits): id in bits 0-9; then either one signed parameter (the word shifted
// right arithmetically by 10) or two 11-bit parameters in bits 10-20 and 21-31. -1 means none.
#include <cstdint>
#include <deque>
#include <utility>

#include "base/Types.h"
#include "core/app/MainThread.h"

namespace core {

class ActionHandler : public MainThread {
  public:
    const char* getClassTypeName() const override { return "core.ActionHandler"; }

    // The id is not masked: callers keep it below 1024.
    static int32_t createAction(int32_t id, int32_t parameter);
    static int32_t createAction2(int32_t id, int32_t first, int32_t second);
    static int32_t getAction(int32_t word);
    static int32_t getActionParam(int32_t word);
    static int32_t createCondition(int32_t id, int32_t parameter) { return createAction(id, parameter); }
    static int32_t getCondition(int32_t word) { return getAction(word); }
    static int32_t getConditionParam(int32_t word) { return getActionParam(word); }

    // Runs an action word; here it does nothing (no id belongs to this class).
    virtual void executeAction(int32_t word) {}
    // Any thread: queues the word to run at the end of a frame.
    virtual void postAction(int32_t word);
    // Payload actions: no class handles one, so this does nothing.
    virtual void executeAction(int32_t word, ByteArray payload) {}
    // Any thread: queues the word with its byte array (the array itself, not a copy).
    virtual void executeAsyncAction(int32_t word, ByteArray payload);
    // 2: always true; 3: the millisecond timer named by the parameter has elapsed; others false.
    virtual bool evaluateCondition(int32_t word);
    // The two-parameter readers: bits 10-20 and 21-31.
    virtual int32_t getActionParam0(int32_t word);
    virtual int32_t getActionParam1(int32_t word);
    virtual int32_t getConditionParam0(int32_t word) { return getActionParam0(word); }
    virtual int32_t getConditionParam1(int32_t word) { return getActionParam1(word); }

    // At most one posted and one payload action per frame, each queue first in, first out.
    void onGameloopEnd() override;

  private:
    std::deque<int32_t> mPostedActions;
    std::deque<std::pair<int32_t, ByteArray>> mPayloadActions;  // word and its array move together
};

}  // namespace core
