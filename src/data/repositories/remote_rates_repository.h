#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "domain/entities/rate.h"
#include "domain/repositories/rates_repository.h"
#include "domain/failures.h"

namespace orvanta {

class AppHttpClient;

// A JSON value of a type the program does not expect where it has no way
// to go on: a defect of our reading of the source, not a network failure,
// so it is never retried.
class TypeFault : public ProgramDefect {
 public:
  using ProgramDefect::ProgramDefect;
};

// The day's rates from the official/parallel rate service and the P2P
// price aggregator: four GETs in flight together, read in source order.
// A source that fails, times out or answers unexpectedly is left out;
// only a failure the client does not classify (TLS, for one) or a wrong
// type in "moneda" fails the fetch.
class RemoteRatesRepository final : public RatesRepository {
 public:
  // The client is used, not owned: its provider closes it.
  explicit RemoteRatesRepository(std::shared_ptr<AppHttpClient> client);
  // Base URLs are a scheme and a host (and, for tests, a port).
  RemoteRatesRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl, QString p2pBaseUrl);

  QCoro::Task<RatesSnapshot> fetchLatest() override;

 private:
  friend struct RemoteRatesRepositoryProbe;

  struct Outcome;

  // The decoded JSON of a 2xx answer; nothing on ClientFailure,
  // TimeoutFailure, FormatFailure, another status or invalid JSON. Other
  // failures pass through unchanged.
  static QCoro::Task<std::optional<nlohmann::json>> _safeGet(std::shared_ptr<AppHttpClient> client, QString url);
  static QCoro::Task<Outcome> _settle(QCoro::Task<std::optional<nlohmann::json>> request,
                                      std::shared_ptr<int> endings);
  // Parses the text in full; nothing when it is not JSON.
  static std::optional<nlohmann::json> _parseJson(const QString& text);
  static Rate _p2pRate(const nlohmann::json& price);
  static Rate _flatRate(double value);
  static std::optional<double> _asDouble(const nlohmann::json* value);
  static RatesSnapshot _assemble(const std::optional<nlohmann::json>& official,
                                 const std::optional<nlohmann::json>& paralelo,
                                 const std::optional<nlohmann::json>& usdt, const std::optional<nlohmann::json>& eth);

  std::shared_ptr<AppHttpClient> _client;
  QString _officialRatesBaseUrl;
  QString _p2pBaseUrl;
};

}  // namespace orvanta
