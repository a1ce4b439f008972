#pragma once

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// Where the rates of each fetch go besides the screen: a record of what the
// program received, kept between runs. The owner of the rates calls it on
// its own thread after every fetch that brought a rate, with the known
// rates that fetch brought (each with its time, kind and receipt), and
// goes on at once: an implementation that writes anywhere does so
// elsewhere, and never throws.
class RatesRecorder {
 public:
  virtual ~RatesRecorder() = default;
  virtual void record(const RateTable& received) = 0;
};

}  // namespace orvanta
