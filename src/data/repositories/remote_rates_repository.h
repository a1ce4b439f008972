#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

#include "domain/entities/rates_snapshot.h"
#include "domain/repositories/rates_repository.h"

namespace orvanta {

class AppHttpClient;

// The day's rates from the official/parallel rate service and the P2P
// price aggregator: four GETs in flight together, read in source order
// (rate_reading.h) once all four have ended. A source that fails, times
// out or answers unexpectedly is left out; only a failure the client does
// not classify (TLS, for one) or a wrong type in "moneda" (TypeFault)
// fails the fetch.
//
// Each rate's `receivedAt` is when its source's answer ended, read from the
// repository's clock; it is also the rate's time where the source gave
// none that reads.
class RemoteRatesRepository final : public RatesRepository {
 public:
  // The wall clock by default; tests put their own.
  using Clock = std::function<Rate::Time()>;

  // The client is used, not owned: its provider closes it.
  explicit RemoteRatesRepository(std::shared_ptr<AppHttpClient> client);
  // Base URLs are a scheme and a host (and, for tests, a port and a path
  // prefix).
  RemoteRatesRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl, QString p2pBaseUrl,
                        Clock clock = &Rate::Clock::now);

  QCoro::Task<RatesSnapshot> fetchLatest() override;

 private:
  std::shared_ptr<AppHttpClient> _client;
  QString _officialRatesBaseUrl;
  QString _p2pBaseUrl;
  Clock _clock;
};

}  // namespace orvanta
