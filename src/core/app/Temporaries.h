#pragma once
// Statics of the temporaries' debugging aid: a table that stays empty.
#include <memory>

#include "core/util/HashtableFast.h"

namespace core {

class Temporaries {
  public:
    static std::shared_ptr<util::HashtableFast<>> debugInfo;
    static void Temporaries_globalStaticCreate();
    static void Temporaries_globalStaticDestroy();
};

}  // namespace core
