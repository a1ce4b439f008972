#include "data/sources/body_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace orvanta {

namespace {

constexpr qsizetype firstChunk = 16 * 1024;


}  // namespace

struct BodyDecoder::Inflater {
  z_stream stream{};
  // Between members: the last one ended and no byte of another came yet.
  bool atMemberEnd = false;
  // Whether any byte came at all: an empty body needs no decoding.
  bool started = false;

  Inflater() {
    // 16 + window bits: a gzip wrapper only, its CRC and length checked.
    inflateInit2(&stream, 16 + MAX_WBITS);
  }
  ~Inflater() { inflateEnd(&stream); }
};

std::optional<BodyDecoder::Coding> BodyDecoder::codingNamed(std::optional<std::string_view> contentEncoding) {
  if (!contentEncoding) return Coding::identity;
  const QByteArrayView name = QByteArrayView(*contentEncoding).trimmed();
  const auto is = [&name](QByteArrayView coding) { return name.compare(coding, Qt::CaseInsensitive) == 0; };
  if (name.isEmpty() || is("identity")) return Coding::identity;
  if (is("gzip") || is("x-gzip")) return Coding::gzip;
  return std::nullopt;
}

BodyDecoder::BodyDecoder(Coding coding, qsizetype limit)
    : _limit(limit), _inflater(coding == Coding::gzip ? std::make_unique<Inflater>() : nullptr) {}

BodyDecoder::~BodyDecoder() = default;

bool BodyDecoder::expectLength(qint64 length) {
  // Received bytes count against the limit in either coding.
  if (length > _limit) return fail(Fault::tooLong);
  if (!_inflater && length > 0) _body.reserve(qsizetype(length) + 1);
  return true;
}

bool BodyDecoder::fail(Fault fault) {
  _fault = fault;
  _inflater.reset();
  _body.clear();
  _body.squeeze();
  _used = 0;
  return false;
}

bool BodyDecoder::feed(std::string_view bytes) {
  if (_fault != Fault::none) return false;
  if (bytes.empty()) return true;
  if (qsizetype(bytes.size()) > _limit - _received) return fail(Fault::tooLong);
  _received += qsizetype(bytes.size());
  if (_inflater) return inflate(bytes);
  _body.append(bytes.data(), qsizetype(bytes.size()));
  _used = _body.size();
  return true;
}

void BodyDecoder::makeRoom() {
  const qsizetype ceiling = _limit + 1;
  if (_body.size() > _used || _body.size() >= ceiling) return;
  _body.resize(std::min(ceiling, std::max(firstChunk, _body.size() * 2)));
}

bool BodyDecoder::inflate(std::string_view bytes) {
  z_stream& z = _inflater->stream;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  _inflater->started = true;
  for (;;) {
    if (_inflater->atMemberEnd) {
      if (z.avail_in == 0) return true;
      // Another member follows; anything else is not gzip.
      inflateReset(&z);
      _inflater->atMemberEnd = false;
    }
    makeRoom();
    const auto room = _body.size() - _used;
    if (room <= 0) return fail(Fault::tooLong);
    z.next_out = reinterpret_cast<Bytef*>(_body.data() + _used);
    z.avail_out = uInt(room);
    const int result = ::inflate(&z, Z_NO_FLUSH);
    _used += room - qsizetype(z.avail_out);
    if (_used > _limit) return fail(Fault::tooLong);
    if (result == Z_STREAM_END) {
      _inflater->atMemberEnd = true;
      continue;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) return fail(Fault::corrupt);
    // A full output buffer may hide more output, even with no input left.
    if (z.avail_out == 0) continue;
    if (z.avail_in == 0) return true;
    if (result == Z_BUF_ERROR) return fail(Fault::corrupt);
  }
}

bool BodyDecoder::finish() {
  if (_fault != Fault::none) return false;
  if (_inflater && _inflater->started && !_inflater->atMemberEnd) return fail(Fault::cutShort);
  return true;
}

QByteArray BodyDecoder::takeBody() {
  _body.truncate(_used);
  _used = 0;
  return std::move(_body);
}

}  // namespace orvanta
