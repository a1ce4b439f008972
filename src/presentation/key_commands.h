#pragma once

#include <Qt>

#include <optional>
#include <variant>

namespace orvanta {

// Commands the panel's keys send.
struct CloseIntent {};
struct CopyIntent {};
struct CycleBaseIntent {
  bool reverse = false;
};
using KeyCommand = std::variant<CloseIntent, CopyIntent, CycleBaseIntent>;

// The command bound to a key with exactly these modifiers, if any. Only
// Ctrl, Shift, Alt and Meta count; the keypad flag and Num Lock do not.
std::optional<KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers);

}  // namespace orvanta
