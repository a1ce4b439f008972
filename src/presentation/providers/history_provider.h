#pragma once

#include "core/history/rate_history.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_holder_provider.h"

namespace orvanta {

// What the history says of the rates on screen: the earlier value of each
// rate and the official rates published ahead. Empty until the history
// answers, and for good where it cannot be used; the rows then show no
// change and name no next rate.
class HistoryNotifier : public Notifier<HistoryLookup> {
 public:
  HistoryLookup build() override { return {}; }
};

// The history of the rates on screen.
extern const StateHolderProvider<HistoryNotifier, HistoryLookup> historyProvider;

// For tests and renders: a history that answers `lookup`, whatever the
// rates.
Override historyAnswering(HistoryLookup lookup);

}  // namespace orvanta
