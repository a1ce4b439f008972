#pragma once

#include <cstdint>
#include <optional>

namespace orvanta {

// Tells one physical press of a key from the presses the X server makes
// up while the key is held. Without the XKB detectable auto-repeat control
// (Qt's connection leaves it off) each repeat arrives as a release and a
// press carrying the same server time; with it, as a press with no release
// before it. Either is a repeat.
class KeyRepeatFilter {
 public:
  // True when the press starts a new physical press.
  bool press(std::uint32_t time) {
    const bool repeat = _down || _lastRelease == time;
    if (repeat && !_down) _repeatedRelease = time;
    _down = true;
    return !repeat;
  }

  void release(std::uint32_t time) {
    _down = false;
    _lastRelease = time;
  }

  // False for the release half of a repeat: asked once the press that
  // follows such a release has had its chance to arrive.
  bool releaseEndedThePress(std::uint32_t time) const { return _repeatedRelease != time; }

 private:
  bool _down = false;
  std::optional<std::uint32_t> _lastRelease;
  std::optional<std::uint32_t> _repeatedRelease;
};

}  // namespace orvanta
