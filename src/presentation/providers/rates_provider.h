#pragma once

#include <memory>

#include "domain/entities/rates_snapshot.h"
#include "domain/repositories/rates_repository.h"
#include "platform/providers/eventual_provider.h"
#include "platform/providers/provider.h"

namespace orvanta {

class AppHttpClient;

// The one HTTP client of the run; disposing the provider closes it.
extern const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;
// The repository the rates come from, over that client.
extern const Provider<std::shared_ptr<RatesRepository>> ratesRepositoryProvider;
// Today's rates: loading, then a snapshot or a failure. Fetched once, at
// first use; a failed fetch is retried by the container.
extern const EventualProvider<RatesSnapshot> ratesProvider;

}  // namespace orvanta
