#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace orvanta {

class ProviderContainer;

namespace detail {
class Element;
}  // namespace detail

// A named provider: a description of a value, which each container turns
// into an element that computes and keeps it.
class ProviderBase {
 public:
  explicit ProviderBase(std::string name) : _name(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  const std::string& name() const { return _name; }
  virtual std::unique_ptr<detail::Element> makeElement(ProviderContainer& container) const = 0;

 private:
  std::string _name;
};

// Replaces one provider's factory for a whole container.
struct Override {
  const ProviderBase* provider;
  std::function<std::unique_ptr<detail::Element>(ProviderContainer&)> makeElement;
};

// What every provider kind is: a factory, and the element of type E that
// runs it in a container. E is made from the container, the provider and
// the factory.
template <class E, class Factory>
class ProviderOf : public ProviderBase {
 public:
  using ElementType = E;

  ProviderOf(std::string name, Factory factory) : ProviderBase(std::move(name)), _factory(std::move(factory)) {}

  std::unique_ptr<detail::Element> makeElement(ProviderContainer& container) const override {
    return std::make_unique<E>(container, *this, _factory);
  }

  // For a container in which `factory` computes this provider instead.
  Override replacedBy(Factory factory) const {
    return Override{this, [this, factory = std::move(factory)](ProviderContainer& container) {
                      return std::unique_ptr<detail::Element>(std::make_unique<E>(container, *this, factory));
                    }};
  }

 private:
  Factory _factory;
};

}  // namespace orvanta
