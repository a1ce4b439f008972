#pragma once

// How a response body becomes text: the media type of its Content-Type,
// the character encoding chosen from it, and strict decoding. Pure
// functions on bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta {

struct MediaType {
  // Lower-cased, as are parameter names; parameter values are kept as
  // sent, quoted strings unescaped.
  std::string type;
  std::string subtype;
  std::vector<std::pair<std::string, std::string>> parameters;

  // The last value given for `name` (any case), if any.
  std::optional<std::string> parameter(std::string_view name) const;
};

// type "/" subtype *( ";" name "=" ( token / quoted-string ) ), white
// space allowed around every separator. Nothing when it does not parse.
std::optional<MediaType> parseMediaType(std::string_view value);

enum class Charset { utf8, latin1, usAscii };

// UTF-8, ISO-8859-1 or US-ASCII when `name` is one of their registered
// IANA names or aliases, in any case.
std::optional<Charset> charsetNamed(std::string_view name);

// The encoding of a body whose Content-Type header is `contentType`
// (nothing when there is no such header). Nothing when the header does
// not parse as a media type.
std::optional<Charset> charsetForContentType(const std::optional<std::string_view>& contentType);

struct Utf8Sequence {
  char32_t codePoint;
  int length;
};

// The UTF-8 sequence at the start of `bytes`; nothing when it is
// malformed, cut short, overlong, a surrogate or beyond U+10FFFF.
std::optional<Utf8Sequence> utf8SequenceAt(std::string_view bytes);

// Decodes without replacing or skipping anything: nothing when a byte
// sequence is not valid in `charset` (malformed, overlong or surrogate
// UTF-8; a byte above 127 in US-ASCII).
std::optional<QString> decodeStrict(QByteArrayView bytes, Charset charset);

// The same rule, to UTF-8 rather than to a QString: the bytes themselves,
// shared and not copied, when they are valid UTF-8 or US-ASCII (or Latin-1
// without a byte above 127); Latin-1 otherwise converted.
std::optional<QByteArray> utf8Strict(const QByteArray& bytes, Charset charset);

}  // namespace orvanta
