#pragma once
// The store link ("BUYLink"), opened on the main thread.
namespace game {

class BuyNow {
  public:
    static void execute();
};

}  // namespace game
