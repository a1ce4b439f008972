#pragma once

#include <QCoro/QCoroTask>

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// Where the day's rates come from.
class RatesRepository {
 public:
  virtual ~RatesRepository() = default;
  // Yields a snapshot of the latest rates, or fails as a whole.
  virtual QCoro::Task<RatesSnapshot> fetchLatest() = 0;
};

}  // namespace orvanta
