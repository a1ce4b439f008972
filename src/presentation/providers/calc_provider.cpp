/*
 * Holds the expression, its result and the base currency. An edit or a base step builds a new
 * state from the current one with copyWith and publishes it, so the fields it leaves out carry
 * over. Only the base code is stored, and build reads it back at the start.
 */
#include "presentation/providers/calc_provider.h"

#include <algorithm>

#include "app/prefs.h"
#include "core/calc/expression_evaluator.h"

namespace orvanta {

namespace {

constexpr std::string_view kBaseCodeKey = "base_code";

}  // namespace

CalcState CalcState::copyWith(Changes changes) const {
  CalcState next = *this;
  if (changes.expression) next.expression = std::move(*changes.expression);
  if (auto* result = std::get_if<std::optional<double>>(&changes.result)) next.result = *result;
  if (changes.baseCode) next.baseCode = std::move(*changes.baseCode);
  return next;
}

CalcState CalcNotifier::build() {
  const auto& store = handle().read(sharedPreferencesProvider);
  const auto stored = store->readString(kBaseCodeKey);
  // A stored code counts only if it is still in the cycle; a missing or unknown one gives the
  // default.
  const bool valid = stored && std::find(baseCycle.begin(), baseCycle.end(), *stored) != baseCycle.end();
  return CalcState{}.copyWith({.baseCode = valid ? *stored : std::string(defaultBaseCode)});
}

void CalcNotifier::setExpression(std::string_view text) {
  const auto value = ExpressionEvaluator::evaluate(text);
  std::optional<double> result;
  if (ExpressionEvaluator::isBlank(text)) {
    result = std::nullopt;
  } else if (value) {
    result = value;
  } else {
    // Text that is neither blank nor a valid sum, such as one half typed, keeps the last result on
    // screen.
    result = state().result;
  }
  publish(state().copyWith({.expression = std::string(text), .result = result}));
}

std::string_view stepThrough(std::span<const std::string_view> cycle, std::string_view current, bool reverse) {
  const auto size = static_cast<std::ptrdiff_t>(cycle.size());
  const auto it = std::find(cycle.begin(), cycle.end(), current);
  const std::ptrdiff_t position = it == cycle.end() ? -1 : it - cycle.begin();
  // One step back is size - 1 steps on; adding size covers the -1.
  const std::ptrdiff_t step = reverse ? size - 1 : 1;
  // With four codes, back from the first is (0 + 3 + 4) % 4 = 3, the last; forward from an unknown
  // code is (-1 + 1 + 4) % 4 = 0, the first.
  const std::ptrdiff_t next = (position + step + size) % size;
  return cycle[static_cast<std::size_t>(next)];
}

void CalcNotifier::cycleBase(bool reverse) {
  const std::string code(stepThrough(baseCycle, state().baseCode, reverse));
  publish(state().copyWith({.baseCode = code}));
  // Not awaited: the state has changed already, the disk catches up.
  (void)handle().read(sharedPreferencesProvider)->writeString(kBaseCodeKey, code);
}

const StateHolderProvider<CalcNotifier, CalcState> calcProvider{"calcProvider",
                                                                [] { return std::make_unique<CalcNotifier>(); }};

}  // namespace orvanta
