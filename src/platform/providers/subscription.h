#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <utility>

#include "platform/providers/provider_element.h"

namespace orvanta {

// Keeps a listener registered until it is destroyed or cancelled. Safe to
// outlive its container.
class Subscription {
 public:
  Subscription() = default;
  Subscription(QObject* container, detail::Element* element, std::uint64_t id)
      : _container(container), _element(element), _id(id) {}
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _container = std::move(other._container);
      _element = std::exchange(other._element, nullptr);
      _id = other._id;
    }
    return *this;
  }
  ~Subscription() { cancel(); }

  void cancel() {
    if (_element && _container) _element->removeListener(_id);
    _element = nullptr;
  }

 private:
  // The container's context object.
  QPointer<QObject> _container;
  detail::Element* _element = nullptr;
  std::uint64_t _id = 0;
};

}  // namespace orvanta
