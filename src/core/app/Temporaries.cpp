/*
 * Holds the table's static pointer, null before use and emptied on create and destroy.
 */
#include "core/app/Temporaries.h"

namespace core {

std::shared_ptr<util::HashtableFast<>> Temporaries::debugInfo;

void Temporaries::Temporaries_globalStaticCreate() { debugInfo.reset(); }
void Temporaries::Temporaries_globalStaticDestroy() { debugInfo.reset(); }

}  // namespace core
