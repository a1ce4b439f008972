// Fuzzes each source's reading, from body text to rates. Checked: the JSON
// reader gives what nlohmann's parser gives wherever that one accepts, and
// refuses what it refuses but for numbers beyond the double range (where
// ours reads on, on purpose) and a NUL byte (where nlohmann stops
// reading); each of the four sources yields only its own codes, and only
// known rates, received when they were given to be; a P2P price follows
// the fallback rule and is the same for either P2P source.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/repositories/json_reader.h"
#include "data/repositories/rate_reading.h"

namespace orvanta {
namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void sameAsNlohmann(std::string_view text) {
  const auto ours = readJson(text);
  if (text.find('\0') != std::string_view::npos) {
    // nlohmann takes a NUL byte for the end of the text and ignores what
    // follows; no NUL byte can stand in JSON, in a string or outside.
    check(!ours.has_value());
    return;
  }
  try {
    const auto theirs = nlohmann::json::parse(text.begin(), text.end());
    check(ours.has_value());
    check(ours->dump() == theirs.dump());
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond the double range: nlohmann gives up, we need not.
  } catch (const nlohmann::json::exception&) {
    check(!ours.has_value());
  }
}

const Rate::Time receivedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};

bool onlyCodes(const RateTable& table, std::initializer_list<std::string_view> codes) {
  for (const auto& [code, rate] : table.entries()) {
    bool known = false;
    for (auto c : codes) known = known || code == c;
    if (!known || !rate.isKnown() || rate.receivedAt != receivedAt) return false;
    // A rate without a time of its source's is at its receipt.
    if (rate.timeKind == RateTimeKind::received && rate.time != receivedAt) return false;
  }
  return true;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameRate(const Rate& a, const Rate& b) {
  return sameBits(a.ask, b.ask) && sameBits(a.bid, b.bid) && sameBits(a.mid, b.mid) && a.time == b.time &&
         a.timeKind == b.timeKind && a.receivedAt == b.receivedAt;
}

void readers(std::string_view text) {
  try {
    check(onlyCodes(readOfficialRates(text, receivedAt), {"BCV", "EUR"}));
  } catch (const TypeFault&) {
  }
  check(onlyCodes(readParaleloRate(text, receivedAt), {"MON"}));
  const RateTable p2p = readP2pRate(text, "USDT", receivedAt);
  check(p2p.size() <= 1 && onlyCodes(p2p, {"USDT"}));
  if (const Rate* rate = p2p.find("USDT")) {
    if (rate->ask > 0 && rate->bid > 0) check(rate->mid == (rate->ask + rate->bid) / 2);
    if (rate->ask > 0 && !(rate->bid > 0)) check(rate->mid == rate->ask);
  }
  // The other P2P source: the code names the price and changes nothing in it.
  const RateTable eth = readP2pRate(text, "ETH", receivedAt);
  check(eth.size() == p2p.size() && onlyCodes(eth, {"ETH"}));
  if (const Rate* rate = eth.find("ETH")) check(sameRate(*rate, *p2p.find("USDT")));
}

}  // namespace
}  // namespace orvanta

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvanta::sameAsNlohmann(text);
  orvanta::readers(text);
  return 0;
}
