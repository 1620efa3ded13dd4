#pragma once
// Builds every class's statics once at launch and clears them once at shutdown, in two fixed
// orders. A class joins its lists by putting its functions in the table entries named after it.
#include <functional>
#include <span>

class StaticProxy {
  public:
    struct Entry {
        const char* className;
        void (*function)();  // null: the class has no statics to set up or clear
    };

    static void initialiseAllStatics();
    static void destroyAllStatics();

    static std::span<const Entry> createOrder();
    static std::span<const Entry> destroyOrder();
    // Called with each class name just before its function runs (tests follow the order with it).
    static void setTrace(std::function<void(const char*)> trace);
};
