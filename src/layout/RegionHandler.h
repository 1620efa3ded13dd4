#pragma once
// What a region asks of the game: its condition words and the report of a changed state.
#include <cstdint>
#include <memory>

namespace layout {

class Region;

class RegionHandler {
  public:
    virtual ~RegionHandler() = default;
    virtual bool evaluateCondition(int32_t word) = 0;
    virtual void onRegionStateChanged(const std::shared_ptr<Region>& region) = 0;
};

}  // namespace layout
