#pragma once
// Texts of the online records: counted, shared by copies, and possibly null.
#include <memory>

#include "base/Types.h"

namespace connected {

using StringRef = std::shared_ptr<const core::String>;

inline StringRef makeString(core::String s) { return std::make_shared<const core::String>(std::move(s)); }

// Text equality where two nulls are equal and null differs from every text.
inline bool sameText(const StringRef& a, const StringRef& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

}  // namespace connected
