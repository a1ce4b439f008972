// Fuzzes how a response body becomes text. The input is a header value,
// read both as Content-Type and as Content-Encoding, a newline, then body
// bytes. Checked: media types read back the
// same once written out again; strict decoding agrees with Qt's lenient
// decoder wherever it accepts, and its UTF-8 path with its QString path;
// the decoder, gzip or identity, succeeds or fails however the bytes are
// cut and whether their length was announced, with the same body, and
// never more than its limit; a Content-Encoding name is read the same in
// any case and with white space around it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "data/sources/body_decoder.h"
#include "data/sources/body_text.h"

namespace orvanta {
namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// type/subtype; name="value" ... with every value quoted and escaped.
std::string written(const MediaType& media) {
  std::string out = media.type + "/" + media.subtype;
  for (const auto& [name, value] : media.parameters) {
    out += "; " + name + "=\"";
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

void mediaType(std::string_view header) {
  const auto media = parseMediaType(header);
  check(media.has_value() == charsetForContentType(header).has_value());
  if (!media) return;
  check(!media->type.empty() && !media->subtype.empty());
  const auto again = parseMediaType(written(*media));
  check(again && again->type == media->type && again->subtype == media->subtype &&
        again->parameters == media->parameters);
}

void decoding(const QByteArray& body) {
  for (auto charset : {Charset::utf8, Charset::latin1, Charset::usAscii}) {
    const auto text = decodeStrict(body, charset);
    const auto utf8 = utf8Strict(body, charset);
    check(text.has_value() == utf8.has_value());
    if (!text) continue;
    check(*utf8 == text->toUtf8());
    if (charset == Charset::utf8) check(*text == QString::fromUtf8(body));
  }
}

struct Outcome {
  bool whole;
  BodyDecoder::Fault fault;
  QByteArray body;
};

Outcome decode(BodyDecoder::Coding coding, std::string_view bytes, std::size_t piece, qsizetype limit,
               bool announced) {
  BodyDecoder decoder(coding, limit);
  bool taken = !announced || decoder.expectLength(qint64(bytes.size()));
  for (std::size_t at = 0; at < bytes.size() && taken; at += piece) taken = decoder.feed(bytes.substr(at, piece));
  const bool whole = taken && decoder.finish();
  return {whole, decoder.fault(), whole ? decoder.takeBody() : QByteArray()};
}

void contentDecoding(std::string_view bytes, unsigned char shape) {
  // A limit that small inputs can pass, so the limit is fuzzed too.
  const qsizetype limit = 64 + qsizetype(shape) * 64;
  for (auto coding : {BodyDecoder::Coding::gzip, BodyDecoder::Coding::identity}) {
    const Outcome whole = decode(coding, bytes, bytes.size() + 1, limit, false);
    const Outcome pieces = decode(coding, bytes, 1 + shape % 7, limit, true);
    // Which fault comes first may depend on the cut (a corrupt byte, or the
    // limit before it), whether there is one may not.
    check(whole.whole == pieces.whole && whole.body == pieces.body);
    check(whole.body.size() <= limit);
    check(whole.whole == (whole.fault == BodyDecoder::Fault::none));
    if (coding == BodyDecoder::Coding::identity) {
      const bool fits = qsizetype(bytes.size()) <= limit;
      check(whole.whole == fits && pieces.whole == fits);
      check(fits ? whole.body == QByteArray(bytes.data(), qsizetype(bytes.size()))
                 : whole.fault == BodyDecoder::Fault::tooLong && pieces.fault == BodyDecoder::Fault::tooLong);
    }
  }
}

void codingName(std::string_view value) {
  const auto coding = BodyDecoder::codingNamed(value);
  std::string upper(value);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  check(BodyDecoder::codingNamed(upper) == coding);
  check(BodyDecoder::codingNamed(" \t" + std::string(value) + "\t ") == coding);
}

}  // namespace
}  // namespace orvanta

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view header = input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  mediaType(header);
  codingName(header);
  decoding(QByteArray(body.data(), qsizetype(body.size())));
  contentDecoding(body, header.empty() ? 0 : static_cast<unsigned char>(header.front()));
  return 0;
}
