#include "presentation/providers/history_provider.h"

#include <memory>
#include <utility>

namespace orvanta {

namespace {

class FixedHistory final : public HistoryNotifier {
 public:
  explicit FixedHistory(HistoryLookup lookup) : _lookup(std::move(lookup)) {}
  HistoryLookup build() override { return _lookup; }

 private:
  HistoryLookup _lookup;
};

}  // namespace

const StateHolderProvider<HistoryNotifier, HistoryLookup> historyProvider{
    "historyProvider", [] { return std::make_unique<HistoryNotifier>(); }};

Override historyAnswering(HistoryLookup lookup) {
  return historyProvider.replacedBy(
      [lookup = std::move(lookup)] { return std::make_unique<FixedHistory>(lookup); });
}

}  // namespace orvanta
