/*
 * Looks a key press up in a fixed table of bindings; the panel state's event filter runs the
 * command found and lets other keys go on.
 */
#include "presentation/key_commands.h"

namespace orvanta {

std::optional<KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers) {
  // Qt marks the keypad's Enter with KeypadModifier; without this mask it would never equal the
  // table's NoModifier.
  const auto held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  struct Binding {
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyCommand command;
  };
  static const Binding bindings[] = {
      {Qt::Key_Escape, Qt::NoModifier, CloseIntent{}},
      {Qt::Key_Return, Qt::NoModifier, CopyIntent{}},
      {Qt::Key_Enter, Qt::NoModifier, CopyIntent{}},  // the keypad's
      {Qt::Key_Tab, Qt::NoModifier, CycleBaseIntent{false}},
      {Qt::Key_Tab, Qt::ShiftModifier, CycleBaseIntent{true}},
      // What X11 and most platforms deliver for Shift+Tab.
      {Qt::Key_Backtab, Qt::ShiftModifier, CycleBaseIntent{true}},
  };
  for (const auto& binding : bindings) {
    // Equality, not a subset test: Ctrl+Return matches no row and gives nullopt.
    if (binding.key == key && binding.modifiers == held) return binding.command;
  }
  return std::nullopt;
}

}  // namespace orvanta
