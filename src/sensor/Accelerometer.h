#pragma once
// Names of the acceleration sensor. No accelerometer is read on this system; the names exist
// from static set-up to tear-down.
#include <memory>

#include "base/Types.h"

namespace sensor {

class Accelerometer {
  public:
    static std::shared_ptr<core::String> QUANTITY;  // "acceleration"
    static std::shared_ptr<core::String> CONTEXT;   // stays null

    static void Accelerometer_globalStaticCreate();
    static void Accelerometer_globalStaticDestroy();
};

}  // namespace sensor
