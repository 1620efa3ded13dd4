#pragma once
// The classes the game makes by registered name. Core names none of them: the application
// registers each at start-up, so the canvas, graphics, sound and the rest stay outside core.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/app/Object.h"

namespace core {

class ClassRegistry {
  public:
    // Makes a new object of the class; may throw core::Exception when construction fails.
    using Factory = std::function<std::shared_ptr<Object>()>;

    // Registers FACTORY under exactly NAME; a name registered again keeps its place and takes the
    // new factory. A null factory is refused with core::Exception.
    static void add(std::string_view name, Factory factory);
    // Registers T, whose objects answer NAME as their class name.
    template <class T>
    static void add(std::string_view name) {
        std::string owned(name);
        add(name, [owned] { return make<T>(owned); });
    }

    // A new object of the class registered under exactly NAME, or null: for any other name and
    // when construction fails with the runtime's kind (core::Exception, which is logged).
    static std::shared_ptr<Object> create(std::string_view name);
    // The registered names, in registration order.
    static std::vector<std::string> names();
    // Forgets every registration.
    static void clear();

  private:
    template <class T>
    static std::shared_ptr<Object> make(const std::string& name) {
        if constexpr (std::is_base_of_v<Object, T>)
            return std::make_shared<T>();
        else
            return std::make_shared<Registered<T>>(name);
    }
};

}  // namespace core
