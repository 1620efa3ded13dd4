#pragma once
// The choice of the language at start.
#include <cstdint>
#include <memory>

#include "base/Types.h"

namespace core {
class Corelet;
}

namespace localization {

class ILocale {
  public:
    virtual ~ILocale() = default;
    // A language index, -1 for none found, or the complement (-index - 1) of an index.
    virtual int32_t chooseLanguage(const std::shared_ptr<core::Corelet>& corelet,
                                   const core::ArrayRef<core::String>& codes, int32_t current, bool flag) = 0;
};

}  // namespace localization
