#pragma once
// One achievement with its completion in percent, as it passes between the game and the score
// service. Immutable: the constructors set every field and a copy shares the text.
#include <cstdint>

#include "connected/StringRef.h"

namespace connected {

class Achievement {
  public:
    // Empty: id 0, no desc, completion 0.
    Achievement() = default;
    // id is the game's achievement number, or -1 when the service builds the record.
    Achievement(int32_t id, StringRef desc, float completion);
    Achievement(const Achievement& other) = default;
    Achievement& operator=(const Achievement&) = delete;
    virtual ~Achievement() = default;

    virtual int32_t getID() const { return mId; }
    virtual StringRef getDesc() const { return mDesc; }
    virtual float getCompletion() const { return mCompletion; }

  private:
    const int32_t mId = 0;
    const StringRef mDesc;
    const float mCompletion = 0;
};

}  // namespace connected
