#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "domain/entities/currency.h"
#include "platform/providers/state_holder_provider.h"

namespace orvanta {

// The codes a base currency can take, in the order Tab steps through them.
inline constexpr std::array<std::string_view, 4> baseCycle{"BS", "BCV", "USDT", "EUR"};

// The code after `current` in `cycle`, or before it when `reverse`,
// wrapping round at either end. A code outside the cycle counts as standing
// just before its first. `cycle` must not be empty.
std::string_view stepThrough(std::span<const std::string_view> cycle, std::string_view current, bool reverse);

// What the panel knows of the user's input. Immutable: changes make a new
// state through copyWith.
struct CalcState {
  // Left out of copyWith's `result`: the result stays as it is.
  struct KeepResult {};

  struct Changes {
    std::optional<std::string> expression{};
    // KeepResult keeps it, an empty optional clears it, a number sets it.
    std::variant<KeepResult, std::optional<double>> result = KeepResult{};
    std::optional<std::string> baseCode{};
  };

  std::string expression;
  std::optional<double> result;
  std::string baseCode{defaultBaseCode};

  CalcState copyWith(Changes changes) const;
};

// Owns the calculator state: evaluates every edit of the input and steps
// the base currency, remembering the choice for the next start.
class CalcNotifier : public Notifier<CalcState> {
 public:
  CalcState build() override;

  void setExpression(std::string_view text);
  void cycleBase(bool reverse = false);
};

extern const StateHolderProvider<CalcNotifier, CalcState> calcProvider;

}  // namespace orvanta
