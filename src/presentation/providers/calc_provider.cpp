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
  const auto& store = ref().read(sharedPreferencesProvider);
  const auto stored = store->readString(kBaseCodeKey);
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
    result = state().result;
  }
  setState(state().copyWith({.expression = std::string(text), .result = result}));
}

void CalcNotifier::cycleBase(bool reverse) {
  const auto it = std::find(baseCycle.begin(), baseCycle.end(), state().baseCode);
  const int position = it == baseCycle.end() ? -1 : static_cast<int>(it - baseCycle.begin());
  const int step = reverse ? 3 : 1;
  const int next = ((position + step) % 4 + 4) % 4;
  const std::string code(baseCycle[static_cast<std::size_t>(next)]);
  setState(state().copyWith({.baseCode = code}));
  // Not awaited: the state has changed already, the disk catches up.
  (void)ref().read(sharedPreferencesProvider)->writeString(kBaseCodeKey, code);
}

const NotifierProvider<CalcNotifier, CalcState> calcProvider{"calcProvider",
                                                            [] { return std::make_unique<CalcNotifier>(); }};

}  // namespace orvanta
