#pragma once

// Rates of a plausible day and a clipboard that keeps nothing, shared by
// the render tool and the panel benchmark so both draw the same panel.

#include <string>

#include "domain/entities/rates_snapshot.h"
#include "platform/desktop/clipboard.h"

namespace orvanta::sample {

inline RatesSnapshot dayRates() {
  RateTable table;
  table.set("BCV", Rate{254.55, 254.55, 254.55});
  table.set("EUR", Rate{296.1, 296.1, 296.1});
  table.set("MON", Rate{361.4, 361.4, 361.4});
  table.set("USDT", Rate{386.0, 384.4, 385.2});
  table.set("ETH", Rate{1254300.0, 1249700.0, 1252000.0});
  return RatesSnapshot(table);
}

class NullClipboard final : public Clipboard {
 public:
  void setText(const std::string&) override {}
};

}  // namespace orvanta::sample
