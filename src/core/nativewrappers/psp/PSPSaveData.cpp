/*
 * Holds one shared save-data reference, null at start and released by the static tear-down.
 */
#include "core/nativewrappers/psp/PSPSaveData.h"

namespace core::nativewrappers::psp {

std::shared_ptr<Array<ByteArray>> PSPSaveData::sSaveData;

void PSPSaveData::PSPSaveData_globalStaticDestroy() { sSaveData.reset(); }

}  // namespace core::nativewrappers::psp
