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
    // A key still down that has been quiet for longer than any auto-repeat
    // delay was let go without our hearing it (the release went to another
    // client): this press is a new one, or the hotkey would be dead for good.
    const bool stillHeld = _down && _lastPress && time - *_lastPress <= maxRepeatGapMs;
    const bool repeat = stillHeld || _lastRelease == time;
    if (repeat && !_down) _repeatedRelease = time;
    _down = true;
    _lastPress = time;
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
  // Longer than the longest first auto-repeat delay desktops offer.
  static constexpr std::uint32_t maxRepeatGapMs = 1000;

  bool _down = false;
  std::optional<std::uint32_t> _lastPress;
  std::optional<std::uint32_t> _lastRelease;
  std::optional<std::uint32_t> _repeatedRelease;
};

}  // namespace orvanta
