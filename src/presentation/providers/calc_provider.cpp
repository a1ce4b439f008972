#include "presentation/providers/calc_provider.h"

#include <algorithm>

#include "app/prefs.h"
#include "core/calc/expression_evaluator.h"

namespace orvanta {

namespace {

constexpr std::string_view kBaseCodeKey = "base_code";
constexpr std::string_view kDefaultBase = "USDT";

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Whether the text is nothing but white space, read as UTF-8. A byte that
// does not decode counts as content.
bool isBlank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return false;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : (b & 0x0F);
    for (int k = 1; k < length; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!isUnicodeSpace(c)) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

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
  return CalcState{}.copyWith({.baseCode = valid ? *stored : std::string(kDefaultBase)});
}

void CalcNotifier::setExpression(std::string_view text) {
  const auto value = ExpressionEvaluator::evaluate(text);
  std::optional<double> result;
  if (isBlank(text)) {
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
