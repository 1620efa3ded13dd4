#pragma once
// One unconfirmed post in the offline post cache. Its stream form is 26 + L bytes: request id,
// type, sort, desc (modified UTF-8 behind a 16-bit length L), value bits, time stamp.
#include <cstdint>
#include <memory>

#include "connected/StringRef.h"
#include "platform/Clock.h"

namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform

namespace connected {

class HighscoreCacheEntry {
  public:
    static constexpr int32_t TYPE_SCORE = 0;
    static constexpr int32_t TYPE_ACHIEVEMENT = 1;

    // Empty, for deserialize.
    HighscoreCacheEntry() = default;
    // The time stamp is the wall clock now unless the caller brings its own clock's reading.
    HighscoreCacheEntry(int32_t requestID, int32_t type, StringRef desc, float value, int32_t sort,
                        int64_t timeStamp = platform::Clock::currentTimeMillis());
    // Sort 1, as for an achievement.
    HighscoreCacheEntry(int32_t requestID, int32_t type, StringRef desc, float value);
    virtual ~HighscoreCacheEntry() = default;

    virtual int64_t getTimeStamp() const { return mTimeStamp; }
    virtual float getValue() const { return mValue; }
    virtual StringRef getDesc() const { return mDesc; }
    virtual int32_t getType() const { return mType; }
    virtual int32_t getSort() const { return mSort; }
    virtual int32_t getRequestID() const { return mRequestID; }
    // Same type, same desc, and this entry's sort x value at most the other's (single-precision
    // products; a product that is not a number never qualifies).
    virtual bool isReplacableBy(const HighscoreCacheEntry& other) const;
    // A null desc is written as the empty text.
    virtual void serialize(platform::DataOutputStream& out) const;
    // Throws core::IOException when the stream ends early or the text is malformed.
    static std::shared_ptr<HighscoreCacheEntry> deserialize(platform::DataInputStream& in);

  private:
    int32_t mRequestID = 0;
    int32_t mType = 0;
    float mValue = 0;
    StringRef mDesc;
    int32_t mSort = 0;
    int64_t mTimeStamp = 0;
};

}  // namespace connected
