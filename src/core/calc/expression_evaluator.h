#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// Turns the text typed into the panel into a number, forgivingly: it accepts
// the typographic operator signs, a decimal comma and spaces anywhere, closes
// open parentheses and retries once without trailing operators. A text
// without a finite value gives no value; nothing is ever thrown.
class ExpressionEvaluator {
 public:
  ExpressionEvaluator() = delete;

  static std::optional<double> evaluate(std::string_view utf8);
  // Replaces the typographic signs and the comma, deletes every space and
  // trims white space from both ends.
  static std::string normalize(std::string_view utf8);
  // Whether the text is nothing but the white space that normalize trims.
  // A byte that is not part of such a character counts as content.
  static bool isBlank(std::string_view utf8);

 private:
  static std::optional<double> _tryEval(std::string_view candidate);
};

}  // namespace orvanta
