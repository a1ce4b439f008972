/*
 * Parses JSON text in one forward pass, keeping the containers still being filled on an explicit
 * stack instead of recursing. document() drives the loop: value() reads one value and, for a
 * container, only pushes it empty; the loop then adds members to the innermost container until its
 * closing bracket pops it. The first syntax error gives up the whole text. Number tokens become
 * 64-bit integers where they fit, and otherwise go through decimalValue(), which also serves
 * callers outside that hold a number as text.
 */
#include "data/repositories/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/sources/body_text.h"

namespace orvanta {

using nlohmann::json;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes a code point that escape() has already cleared of lone surrogates; nothing is checked
// here. U+00E9 takes the two-byte form: 0xE9 >> 6 is 3, giving 0xC3, and its low six bits, 0x29,
// give 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Good for one document: _i only moves forward, and a value that fails to parse ends the reading,
// so neither the position nor half-filled values are restored.
class Reader {
 public:
  explicit Reader(std::string_view text) : _s(text) {}

  std::optional<json> document() {
    // A byte order mark may lead; it is no part of the value.
    takeWord("\xEF\xBB\xBF");
    json root;
    if (!value(root)) return std::nullopt;
    // Each open container waits for its next member or its end.
    while (!_open.empty()) {
      json& container = *_open.back();
      skipSpace();
      const char close = container.is_array() ? ']' : '}';
      if (take(close)) {
        _open.pop_back();
        continue;
      }
      // The first member has no comma before it, each later one must. A trailing comma fails a
      // step later: in "[1,]" the comma is taken and value() then meets the bracket.
      if (!container.empty() && !take(',')) return std::nullopt;
      // An array grows by a null that value() overwrites; an object gives the slot of the key just
      // read.
      json* slot = container.is_array() ? &container.emplace_back() : member(container);
      if (!slot || !value(*slot)) return std::nullopt;
    }
    skipSpace();
    // Anything left after the root value makes the text invalid, as in "{} {}".
    if (_i != _s.size()) return std::nullopt;
    return root;
  }

 private:
  void skipSpace() {
    while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r')) ++_i;
  }
  bool take(char c) {
    if (_i < _s.size() && _s[_i] == c) {
      ++_i;
      return true;
    }
    return false;
  }
  bool takeWord(std::string_view word) {
    if (_s.substr(_i, word.size()) != word) return false;
    _i += word.size();
    return true;
  }

  // `"key" :` inside an object; the slot its value goes to.
  json* member(json& object) {
    skipSpace();
    std::string key;
    if (!string(key)) return nullptr;
    skipSpace();
    if (!take(':')) return nullptr;
    // A repeated key: the last value wins.
    return &object[key];
  }

  // One value into `into`. A container is left open, empty, for
  // document() to fill.
  bool value(json& into) {
    skipSpace();
    if (_i == _s.size()) return false;
    switch (_s[_i]) {
      case '{':
        ++_i;
        into = json::object();
        _open.push_back(&into);
        return true;
      case '[':
        ++_i;
        into = json::array();
        _open.push_back(&into);
        return true;
      case '"': {
        std::string text;
        if (!string(text)) return false;
        into = std::move(text);
        return true;
      }
      case 't':
        // Set before the word is checked; a misspelt word fails the whole document, so the early
        // value is not seen. The same goes for false and null.
        into = true;
        return takeWord("true");
      case 'f':
        into = false;
        return takeWord("false");
      case 'n':
        into = nullptr;
        return takeWord("null");
      default:
        return number(into);
    }
  }

  bool string(std::string& out) {
    if (!take('"')) return false;
    while (_i < _s.size()) {
      const char c = _s[_i];
      if (c == '"') {
        ++_i;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        // Raw control characters, a line break among them, must be escaped inside a JSON string.
        return false;
      } else if (static_cast<unsigned char>(c) < 0x80) {
        out.push_back(c);
        ++_i;
      } else {
        const auto sequence = utf8SequenceAt(_s.substr(_i));
        if (!sequence) return false;
        // The bytes are copied as they stand, since the output is UTF-8 too.
        out.append(_s.substr(_i, std::size_t(sequence->length)));
        _i += std::size_t(sequence->length);
      }
    }
    return false;
  }

  bool escape(std::string& out) {
    ++_i;  // the backslash
    if (_i == _s.size()) return false;
    const char c = _s[_i++];
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    auto unit = hex4();
    if (!unit) return false;
    char32_t cp = *unit;
    // A low surrogate without a high one before it stands for no character.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate must be followed at once by an escaped low one.
      if (!takeWord("\\u")) return false;
      const auto low = hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    appendUtf8(out, cp);
    return true;
  }

  std::optional<char32_t> hex4() {
    // Cannot wrap below zero, as _i does not pass the end of the text. The check lets the loop
    // read four characters without testing each.
    if (_s.size() - _i < 4) return std::nullopt;
    char32_t unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexValue(_s[_i++]);
      if (digit < 0) return std::nullopt;
      unit = (unit << 4) | char32_t(digit);
    }
    return unit;
  }

  // -? ( 0 | [1-9][0-9]* ) ( . [0-9]+ )? ( [eE] [+-]? [0-9]+ )?
  bool number(json& into) {
    const std::size_t start = _i;
    take('-');
    // A leading zero stands alone: "01" ends the number after the 0, and the 1 left over is then
    // refused by document().
    if (take('0')) {
    } else if (_i < _s.size() && isDigit(_s[_i])) {
      while (_i < _s.size() && isDigit(_s[_i])) ++_i;
    } else {
      return false;
    }
    bool integer = true;
    if (take('.')) {
      integer = false;
      if (!digits()) return false;
    }
    if (take('e') || take('E')) {
      integer = false;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    const std::string_view token = _s.substr(start, _i - start);
    // Out of range falls through to a double: 18446744073709551615 still fits unsigned 64 bits,
    // 18446744073709551616 does not.
    if (integer && integerInto(token, into)) return true;
    into = decimalValue(token);
    return true;
  }

  bool digits() {
    const std::size_t start = _i;
    while (_i < _s.size() && isDigit(_s[_i])) ++_i;
    return _i > start;
  }

  // Integers keep their type where 64 bits hold them, as nlohmann does.
  static bool integerInto(std::string_view token, json& into) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (token.front() == '-') {
      std::int64_t v = 0;
      if (std::from_chars(first, last, v).ec != std::errc{}) return false;
      into = v;
    } else {
      std::uint64_t v = 0;
      if (std::from_chars(first, last, v).ec != std::errc{}) return false;
      into = v;
    }
    return true;
  }

  std::string_view _s;
  std::size_t _i = 0;
  // The containers not yet closed, innermost last. The pointers stay valid because only the last
  // container grows: a parent gets its next member, which may move its elements, only once the
  // child has been popped.
  std::vector<json*> _open;
};

// Whether a literal too large or too small for a double is the former:
// whether its leading digit, moved by its exponent, stands at 10^0 or
// above. Its digits alone cannot tell: "0.<400 zeros>1" is below the range
// without an exponent, "1<500 zeros>e-100" above it with a negative one.
bool isAboveOne(std::string_view literal) {
  const std::size_t e = std::min(literal.find_first_of("eE"), literal.size());
  const std::string_view mantissa = literal.substr(0, e);
  std::int64_t exponent = 0;
  if (e < literal.size()) {
    std::string_view text = literal.substr(e + 1);
    if (text.front() == '+') text.remove_prefix(1);
    // An exponent beyond 64 bits outweighs the mantissa, so its sign alone decides.
    if (std::from_chars(text.data(), text.data() + text.size(), exponent).ec != std::errc{})
      return text.front() != '-';
  }
  const std::size_t lead = mantissa.find_first_of("123456789");
  if (lead == std::string_view::npos) return false;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  // The power of ten of the leading digit. "1<500 zeros>e-100" has lead 0 and point 501, so 500,
  // and with the exponent 400: too large. In "0.001" lead is 4 and point 1, giving -3.
  const auto power = lead < point ? std::int64_t(point - lead - 1) : -std::int64_t(lead - point);
  // A body is far shorter than 2^40 digits, so no sum below overflows.
  constexpr std::int64_t far = std::int64_t(1) << 40;
  return power + std::clamp(exponent, -far, far) >= 0;
}

}  // namespace

double decimalValue(std::string_view literal) {
  // std::from_chars accepts a leading minus but not a plus.
  if (!literal.empty() && literal.front() == '+') literal.remove_prefix(1);
  double value = 0;
  // On a range error from_chars leaves value untouched and does not say which end was passed, so
  // isAboveOne() has to decide between infinity and zero.
  if (std::from_chars(literal.data(), literal.data() + literal.size(), value).ec == std::errc::result_out_of_range) {
    const double magnitude = isAboveOne(literal) ? std::numeric_limits<double>::infinity() : 0.0;
    return literal.front() == '-' ? -magnitude : magnitude;
  }
  return value;
}

std::optional<json> readJson(std::string_view text) { return Reader(text).document(); }

}  // namespace orvanta
