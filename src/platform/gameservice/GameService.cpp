/*
 * Gives each error code the word that the event log shows and that fault rules are matched
 * against, so changing a word here also changes what a rule such as fail(Timeout) must say.
 */
#include "platform/gameservice/GameService.h"

namespace platform::gameservice {

const char* errorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::NotAuthenticated:
            return "NotAuthenticated";
        case ErrorCode::Cancelled:
            return "Cancelled";
        case ErrorCode::Communications:
            return "Communications";
        case ErrorCode::InvalidParameter:
            return "InvalidParameter";
        case ErrorCode::Timeout:
            return "Timeout";
        case ErrorCode::StoreFailure:
            return "StoreFailure";
        case ErrorCode::Unsupported:
            return "Unsupported";
    }
    // Reached only by a number cast to ErrorCode that none of its names has.
    return "Unknown";
}

}  // namespace platform::gameservice
