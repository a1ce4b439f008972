/*
 * Turns a response body into text in two steps: charsetForContentType reads the Content-Type value
 * and picks one of three encodings, then decodeStrict or utf8Strict checks and converts the bytes
 * under it. Header parsing runs on a small cursor that parseMediaType moves forward piece by
 * piece. utf8SequenceAt stands apart from that path and checks a single sequence by hand. The
 * calls share no changing state, and input that breaks a rule comes back as an empty optional.
 */
#include "data/sources/body_text.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace orvanta {

namespace {

// Explicit ASCII ranges keep the answer independent of the locale, and a byte above 127 is refused
// whether char is signed or not.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
  return specials.find(c) != std::string_view::npos;
}

// Only ASCII letters are folded; other bytes stay as they are.
std::string lowered(std::string_view s) { return QByteArrayView(s).toByteArray().toLower().toStdString(); }

// The text is viewed, not owned, so it must outlive the scanner. _i never passes the end, since
// each read tests it first. A failed take or token leaves _i in place, but tokenThen and quoted
// may fail after consuming input, so a caller has to give up then rather than try another form.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : _s(s) {}

  bool done() const { return _i == _s.size(); }
  void skipSpace() {
    while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t')) ++_i;
  }
  bool take(char c) {
    if (_i < _s.size() && _s[_i] == c) {
      ++_i;
      return true;
    }
    return false;
  }
  std::optional<std::string> token() {
    const auto start = _i;
    while (_i < _s.size() && isTokenChar(_s[_i])) ++_i;
    // An empty run is a failure, which is why "/json" has no type.
    if (_i == start) return std::nullopt;
    return std::string(_s.substr(start, _i - start));
  }
  // A token, then `separator`, white space allowed around both.
  std::optional<std::string> tokenThen(char separator) {
    skipSpace();
    auto t = token();
    skipSpace();
    if (!t || !take(separator)) return std::nullopt;
    skipSpace();
    return t;
  }
  // DQUOTE *( qdtext / quoted-pair ) DQUOTE, unescaped.
  std::optional<std::string> quoted() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (_i < _s.size()) {
      // Unsigned, so that bytes from 0x80 up pass the range test below instead of comparing as
      // negative.
      const auto c = static_cast<unsigned char>(_s[_i++]);
      if (c == '"') return out;
      if (c == '\\') {
        // A backslash as the last byte has nothing to escape.
        if (_i == _s.size()) return std::nullopt;
        const auto escaped = static_cast<unsigned char>(_s[_i++]);
        if (escaped != '\t' && (escaped < 0x20 || escaped == 0x7F)) return std::nullopt;
        out.push_back(static_cast<char>(escaped));
      } else if (c == '\t' || (c >= 0x20 && c != 0x7F)) {
        out.push_back(static_cast<char>(c));
      } else {
        return std::nullopt;
      }
    }
    // The text ran out before the closing quote.
    return std::nullopt;
  }
  bool peek(char c) const { return _i < _s.size() && _s[_i] == c; }

 private:
  std::string_view _s;
  std::size_t _i = 0;
};

struct CharsetName {
  std::string_view name;
  Charset charset;
};

// The IANA character-set registry's names and aliases of the three
// encodings we decode.
constexpr std::array<CharsetName, 21> charsetNames{{
    {"UTF-8", Charset::utf8},
    {"csUTF8", Charset::utf8},
    {"ISO_8859-1:1987", Charset::latin1},
    {"iso-ir-100", Charset::latin1},
    {"ISO_8859-1", Charset::latin1},
    {"ISO-8859-1", Charset::latin1},
    {"latin1", Charset::latin1},
    {"l1", Charset::latin1},
    {"IBM819", Charset::latin1},
    {"CP819", Charset::latin1},
    {"csISOLatin1", Charset::latin1},
    {"US-ASCII", Charset::usAscii},
    {"iso-ir-6", Charset::usAscii},
    {"ANSI_X3.4-1968", Charset::usAscii},
    {"ANSI_X3.4-1986", Charset::usAscii},
    {"ISO_646.irv:1991", Charset::usAscii},
    {"ISO646-US", Charset::usAscii},
    {"us", Charset::usAscii},
    {"IBM367", Charset::usAscii},
    {"cp367", Charset::usAscii},
    {"csASCII", Charset::usAscii},
}};

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
  // Stateless: a sequence cut short at the end is an error rather than
  // bytes held back for more. ConvertInitialBom: a leading byte order mark
  // stays a character, as it is anywhere else.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  // The type must be spelled out: decode() returns a lazy proxy, and converting it to QString does
  // the work. With auto, hasError() would be asked before anything was decoded.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<Utf8Sequence> utf8SequenceAt(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return Utf8Sequence{b0, 1};
  int length;
  char32_t cp;
  // The smallest code point that needs this length; a lower result is overlong.
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    // Continuation bytes without a lead, C0/C1 (always overlong), F5-FF.
    return std::nullopt;
  }
  if (bytes.size() < std::size_t(length)) return std::nullopt;
  // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[std::size_t(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 gives 0, ED A0 80 gives the surrogate
  // 0xD800, and F4 90 80 80 gives 0x110000.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Utf8Sequence{cp, length};
}

std::optional<std::string> MediaType::parameter(std::string_view name) const {
  // Stored names are compared as they are, so they must already be lower case, as parseMediaType
  // leaves them.
  const std::string key = lowered(name);
  std::optional<std::string> found;
  // Runs to the end without stopping at a match, so a later duplicate replaces an earlier one.
  for (const auto& [n, v] : parameters) {
    if (n == key) found = v;
  }
  return found;
}

std::optional<MediaType> parseMediaType(std::string_view value) {
  Scanner in(value);
  const auto type = in.tokenThen('/');
  if (!type) return std::nullopt;
  const auto subtype = in.token();
  if (!subtype) return std::nullopt;
  MediaType media{lowered(*type), lowered(*subtype), {}};
  in.skipSpace();
  // Each ";" must bring a full parameter, so "text/html;" is refused as a whole.
  while (in.take(';')) {
    const auto name = in.tokenThen('=');
    if (!name) return std::nullopt;
    // A quoted value may be empty, a bare one may not: a="" parses, a= does not.
    auto parameterValue = in.peek('"') ? in.quoted() : in.token();
    if (!parameterValue) return std::nullopt;
    media.parameters.emplace_back(lowered(*name), *std::move(parameterValue));
    in.skipSpace();
  }
  // Leftover text, as in "text/html x", spoils the whole value.
  if (!in.done()) return std::nullopt;
  return media;
}

std::optional<Charset> charsetNamed(std::string_view name) {
  for (const auto& entry : charsetNames) {
    if (QByteArrayView(entry.name).compare(name, Qt::CaseInsensitive) == 0) return entry.charset;
  }
  return std::nullopt;
}

std::optional<Charset> charsetForContentType(const std::optional<std::string_view>& contentType) {
  // Without the header the body counts as application/octet-stream, which
  // has no charset: Latin-1.
  if (!contentType) return Charset::latin1;
  const auto media = parseMediaType(*contentType);
  if (!media) return std::nullopt;
  const auto charset = media->parameter("charset");
  // Only exactly application/json defaults to UTF-8; application/problem+json gets Latin-1.
  if (!charset) return media->type == "application" && media->subtype == "json" ? Charset::utf8 : Charset::latin1;
  // An unknown charset name is no error, unlike a header that does not parse.
  return charsetNamed(*charset).value_or(Charset::latin1);
}

std::optional<QString> decodeStrict(QByteArrayView bytes, Charset charset) {
  switch (charset) {
    case Charset::utf8:
      return decodeUtf8(bytes);
    case Charset::usAscii:
      // Without the cast, a signed char could never exceed 127 and every byte would pass.
      if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
        return std::nullopt;
      return QString::fromLatin1(bytes);
    case Charset::latin1:
      return QString::fromLatin1(bytes);
  }
  return std::nullopt;
}

std::optional<QByteArray> utf8Strict(const QByteArray& bytes, Charset charset) {
  const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
  // Bytes before the first high one are the same in all three encodings, so pure ASCII returns at
  // once and the UTF-8 check can start here without splitting a sequence.
  const auto firstHigh = std::find_if(all.begin(), all.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
  if (firstHigh == all.end()) return bytes;
  switch (charset) {
    case Charset::usAscii:
      return std::nullopt;
    case Charset::utf8:
      // Checked in place: decoding would build a QString only to drop it.
      if (!QByteArrayView(all.substr(std::size_t(firstHigh - all.begin()))).isValidUtf8()) return std::nullopt;
      return bytes;
    case Charset::latin1: {
      QByteArray out;
      // The worst case, every byte becoming two, so appending never reallocates.
      out.reserve(bytes.size() * 2);
      for (char c : all) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          out.append(c);
        } else {
          // Latin-1 bytes equal their code points, so two UTF-8 bytes suffice: E9 becomes C3 A9.
          out.append(static_cast<char>(0xC0 | (b >> 6)));
          out.append(static_cast<char>(0x80 | (b & 0x3F)));
        }
      }
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace orvanta
