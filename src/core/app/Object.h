#pragma once
// The root of the classes made by registered name: they answer the name they were made under.
// Callers reach the interface they need with std::dynamic_pointer_cast.
#include <memory>
#include <string>
#include <utility>

namespace core {

class Object {
  public:
    virtual ~Object() = default;
    virtual const char* getClassTypeName() const = 0;
};

// A registered class made by name: the class itself, answering its registered name.
template <class T>
class Registered final : public T, public Object {
  public:
    explicit Registered(std::string name) : mName(std::move(name)) {}
    const char* getClassTypeName() const override { return mName.c_str(); }

  private:
    std::string mName;
};

}  // namespace core
