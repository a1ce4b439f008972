#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/providers/provider_element.h"

namespace orvanta {

// Keeps a listener registered until it is destroyed or cancelled. Safe to
// outlive its container.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<void> alive, detail::Element* element, std::uint64_t id)
      : _alive(std::move(alive)), _element(element), _id(id) {}
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _alive = std::move(other._alive);
      _element = std::exchange(other._element, nullptr);
      _id = other._id;
    }
    return *this;
  }
  ~Subscription() { cancel(); }

  void cancel() {
    if (_element && !_alive.expired()) _element->removeListener(_id);
    _element = nullptr;
  }

 private:
  std::weak_ptr<void> _alive;
  detail::Element* _element = nullptr;
  std::uint64_t _id = 0;
};

}  // namespace orvanta
