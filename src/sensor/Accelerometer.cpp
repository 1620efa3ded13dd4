/*
 * Creates and resets the two shared strings of the acceleration sensor; QUANTITY is null until the
 * create call and CONTEXT stays null throughout.
 */
#include "sensor/Accelerometer.h"

namespace sensor {

std::shared_ptr<core::String> Accelerometer::QUANTITY;
std::shared_ptr<core::String> Accelerometer::CONTEXT;

void Accelerometer::Accelerometer_globalStaticCreate() {
    QUANTITY = std::make_shared<core::String>(u"acceleration");
    CONTEXT.reset();
}

void Accelerometer::Accelerometer_globalStaticDestroy() {
    QUANTITY.reset();
    CONTEXT.reset();
}

}  // namespace sensor
