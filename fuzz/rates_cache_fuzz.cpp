// Fuzzes the reading of the cache file of the last known rates: whatever
// bytes stand in the file, reading never throws or crashes and gives only
// rates that may be shown (a currency of the catalogue, a known finite
// rate received within the last seven days); and what it gives is written
// back so that it reads the same and writes the same again.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/repositories/rates_cache.h"
#include "domain/entities/currency.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  using namespace std::chrono;
  // A fixed "now", so that a finding reproduces; the seeds are written
  // around it.
  const Rate::Time now = sys_days{2026y / December / 16} + 12h;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const RateTable rates = parseRatesCache(bytes, now);
  for (const auto& [code, rate] : rates.entries()) {
    check(code != "BS" && currencyCatalogue.find(code) != currencyCatalogue.end());
    check(isStorableRate(code, rate) && isShowableKeptRate(rate, now));
    check(std::isfinite(rate.ask) && std::isfinite(rate.bid) && rate.mid > 0);
  }
  const std::string written = serializeRatesCache(rates);
  const RateTable again = parseRatesCache(written, now);
  check(again == rates);
  check(serializeRatesCache(again) == written);
  return 0;
}
