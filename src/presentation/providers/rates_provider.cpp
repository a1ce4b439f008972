#include "presentation/providers/rates_provider.h"

#include <QNetworkAccessManager>

#include <chrono>

#include "data/repositories/remote_rates_repository.h"
#include "data/sources/http_client.h"

namespace orvanta {

namespace {
constexpr std::chrono::milliseconds requestTimeout{5000};
}  // namespace

const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider{
    "httpClientProvider", [](FactoryHandle& handle) {
      auto client = std::make_shared<AppHttpClient>(std::make_unique<QNetworkAccessManager>(), requestTimeout);
      handle.onDispose([client] { client->close(); });
      return client;
    }};

const Provider<std::shared_ptr<RatesRepository>> ratesRepositoryProvider{
    "ratesRepositoryProvider", [](FactoryHandle& handle) -> std::shared_ptr<RatesRepository> {
      return std::make_shared<RemoteRatesRepository>(handle.watch(httpClientProvider));
    }};

// The repository stays alive in its provider for the whole fetch; the
// fetch itself keeps nothing of it past its start.
const EventualProvider<RatesSnapshot> ratesProvider{
    "ratesProvider", [](FactoryHandle& handle) { return handle.watch(ratesRepositoryProvider)->fetchLatest(); }};

}  // namespace orvanta
