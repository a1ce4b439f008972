// Fuzzes what a later start sends the running program over the instance
// socket, and the activation token it carries. Checked, on the receiving
// side: a line is taken only when it is exactly the line the sender would
// write for that request (one spelling per request, so nothing else gets
// through), within the line limit, with a token that may be carried. On the
// sending side, with the input as the token: the line written is one line
// within the limit that reads back as the same request, or as a bare
// toggle when the token may not be carried.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/desktop/single_instance.h"

namespace orvanta {
namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void received(QByteArrayView line) {
  const std::optional<Handover> handover = parseHandover(line);
  if (!handover) return;
  check(line.size() <= maxHandoverLine);
  check(encodeHandover(*handover) == line);
  check(handover->activationToken.isEmpty() || isCarriableActivationToken(handover->activationToken));
}

void sent(const QByteArray& token) {
  const QByteArray line = encodeHandover(Handover{token});
  check(line.size() <= maxHandoverLine && line.indexOf('\n') == line.size() - 1);
  const std::optional<Handover> back = parseHandover(line);
  check(back.has_value());
  check(back->activationToken == (isCarriableActivationToken(token) ? token : QByteArray()));
}

}  // namespace
}  // namespace orvanta

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  orvanta::received(bytes);
  orvanta::sent(bytes);
  return 0;
}
