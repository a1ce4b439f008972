#pragma once

#include <QCoro/QCoroTask>
#include <QString>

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
class RemoteRatesRepository final : public RatesRepository {
 public:
  // The client is used, not owned: its provider closes it.
  explicit RemoteRatesRepository(std::shared_ptr<AppHttpClient> client);
  // Base URLs are a scheme and a host (and, for tests, a port).
  RemoteRatesRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl, QString p2pBaseUrl);

  QCoro::Task<RatesSnapshot> fetchLatest() override;

 private:
  std::shared_ptr<AppHttpClient> _client;
  QString _officialRatesBaseUrl;
  QString _p2pBaseUrl;
};

}  // namespace orvanta
