/*
 * Fills the record's const fields once, moving the desc reference in.
 */
#include "connected/Achievement.h"

namespace connected {

Achievement::Achievement(int32_t id, StringRef desc, float completion)
    : mId(id), mDesc(std::move(desc)), mCompletion(completion) {}

}  // namespace connected
