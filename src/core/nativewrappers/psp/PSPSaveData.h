#pragma once
// A save-data slot that nothing in this system fills; only the tear-down empties it.
#include <memory>

#include "base/Types.h"

namespace core::nativewrappers::psp {

class PSPSaveData {
  public:
    static std::shared_ptr<Array<ByteArray>> sSaveData;
    static void PSPSaveData_globalStaticDestroy();
};

}  // namespace core::nativewrappers::psp
