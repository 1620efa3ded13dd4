/*
 * Holds one cached score or achievement post, decides whether a newer post may take its place, and
 * moves it to and from a binary stream. The stream carries no field names, so serialize and
 * deserialize must keep the same field order.
 */
#include "connected/HighscoreCacheEntry.h"

#include "platform/DataInputStream.h"
#include "platform/DataOutputStream.h"

namespace connected {

HighscoreCacheEntry::HighscoreCacheEntry(int32_t requestID, int32_t type, StringRef desc, float value,
                                         int32_t sort, int64_t timeStamp)
    : mRequestID(requestID),
      mType(type),
      mValue(value),
      mDesc(std::move(desc)),
      mSort(sort),
      mTimeStamp(timeStamp) {}

HighscoreCacheEntry::HighscoreCacheEntry(int32_t requestID, int32_t type, StringRef desc, float value)
    : HighscoreCacheEntry(requestID, type, std::move(desc), value, 1) {}

bool HighscoreCacheEntry::isReplacableBy(const HighscoreCacheEntry& other) const {
    if (mType != other.getType() || !sameText(mDesc, other.getDesc())) return false;
    // Kept in float variables so the products are single-precision, as stored.
    const float mine = static_cast<float>(mSort) * mValue;
    // The sort factor sets the direction: with sort -1, a stored 50 gives -50 and a new 40 gives
    // -40, so the lower value replaces it. Equal products also replace.
    const float theirs = static_cast<float>(other.getSort()) * other.getValue();
    return mine <= theirs;  // false when either is NaN
}

void HighscoreCacheEntry::serialize(platform::DataOutputStream& out) const {
    out.writeInt(mRequestID);
    out.writeInt(mType);
    out.writeInt(mSort);
    out.writeUTF(mDesc ? *mDesc : core::String());
    out.writeFloat(mValue);
    out.writeLong(mTimeStamp);
}

std::shared_ptr<HighscoreCacheEntry> HighscoreCacheEntry::deserialize(platform::DataInputStream& in) {
    auto e = std::make_shared<HighscoreCacheEntry>();
    // The stored time stamp overwrites the default 0, so an entry keeps its age across a save and
    // load.
    e->mRequestID = in.readInt();
    e->mType = in.readInt();
    e->mSort = in.readInt();
    e->mDesc = makeString(in.readUTF());
    e->mValue = in.readFloat();
    e->mTimeStamp = in.readLong();
    return e;
}

}  // namespace connected
