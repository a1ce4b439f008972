#pragma once

// A response body as it arrives: its content coding undone, its size
// bounded. Pure work on bytes; the HTTP client feeds it what the network
// hands over.

#include <QByteArray>

#include <memory>
#include <optional>
#include <string_view>

namespace orvanta {

class BodyDecoder {
 public:
  // The content codings a response may arrive in: none, or the one we ask
  // for (gzip, one or more members).
  enum class Coding { identity, gzip };
  enum class Fault {
    none,
    tooLong,   // more than the limit, received or decoded
    corrupt,   // not a valid stream of its coding
    cutShort,  // the coded stream ends before its end
  };

  // The coding a Content-Encoding value names (nothing or empty: identity);
  // nothing for a coding we do not decode.
  static std::optional<Coding> codingNamed(std::optional<std::string_view> contentEncoding);

  BodyDecoder(Coding coding, qsizetype limit);
  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // What the sender says the body's length is: room for it, or at once a
  // fault when it is past the limit.
  bool expectLength(qint64 length);
  // Takes the next bytes as received. False once a fault stands; no byte
  // is taken after that.
  bool feed(std::string_view bytes);
  // After the last byte: false when a fault stands or the coded stream
  // ended early. An empty body is complete in any coding.
  bool finish();

  Fault fault() const { return _fault; }
  // The decoded body; call once, after finish().
  QByteArray takeBody();

 private:
  struct Inflater;

  bool inflate(std::string_view bytes);
  // Room for at least one more byte than the limit allows, so that
  // going past it shows.
  void makeRoom();
  bool fail(Fault fault);

  qsizetype _limit;
  qsizetype _received = 0;
  QByteArray _body;
  qsizetype _used = 0;
  std::unique_ptr<Inflater> _inflater;
  Fault _fault = Fault::none;
};

}  // namespace orvanta
