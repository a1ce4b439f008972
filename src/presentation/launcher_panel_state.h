#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/entities/rates_snapshot.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/scheduler.h"
#include "presentation/key_commands.h"

class QVariantAnimation;

namespace orvanta {

struct CalcState;
struct Currency;
struct PanelStyle;
class CardView;
class Clipboard;
class ConversionRow;
class CopyButton;
class ExpressionInput;
class KeyCap;
class IconView;
class LauncherPanel;
class ResultRow;
class TextLine;

// The state of one panel: what the user has touched, timers, and the
// section builders that derive every widget's content from the current
// calculator state and rates on each draw.
class LauncherPanelState final : public QObject {
 public:
  LauncherPanelState(LauncherPanel& panel, const PanelStyle& style, ProviderContainer& container,
                     Scheduler& scheduler, Clipboard& clipboard);
  ~LauncherPanelState() override;

  void requestInputFocus();
  // The desktop's own words for the keys that summon the panel, when it
  // bound others than Ctrl+Alt+Space; empty when no key summons it, which
  // leaves the hint out for this run.
  void setHotkeyTrigger(const QString& trigger);
  // Starts following the rates, and with that their fetch; once.
  void listenToRates();

  // What is on screen, for the panel's owner and tests.
  ExpressionInput& input() { return *_input; }
  const std::optional<std::string>& copiedKey() const { return _copiedKey; }
  bool showsHotkeyHint() const { return _showHotkeyHint; }
  QWidget& banner() { return *_banner; }
  IconView& bannerClose() { return *_bannerClose; }
  ResultRow& resultRow() { return *_resultRowView; }
  TextLine& header() { return *_header; }
  std::vector<ConversionRow*> rows() const { return _rows; }
  QWidget& card();
  bool isFadingIn() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using RatesValue = AsyncValue<RatesSnapshot>;

  void build();
  void startFadeIn();
  // Works every section out again from the providers and the own state.
  void draw();
  void run(const KeyCommand& command);

  void _card(const CalcState& calc, const Currency& base, const RatesValue& rates);
  void _hotkeyBanner();
  void _resultRow(const CalcState& calc, const Currency& base);
  void _conversions(const CalcState& calc, const RatesValue& rates);
  void _conversionRow(ConversionRow& row, bool first, const std::string& code, bool ratesView, bool loading,
                      std::optional<double> amount);
  static std::pair<QString, bool> _badge(const Currency& currency, bool first);
  static QString _subtitle(const Currency& currency, bool ratesView);
  void _copyButton(CopyButton& button, std::function<void()> action, const std::string& key);

  // Actions, reached by clicks and keys.
  void _copyAmount(const std::string& key, double amount);
  void _copyResult();
  void _dismissHotkeyHint();

  LauncherPanel& _panel;
  const PanelStyle& _style;
  ProviderContainer& _container;
  Scheduler& _scheduler;
  Clipboard& _clipboard;

  ExpressionInput* _input = nullptr;
  // The input's keyboard focus is requested through this one place.
  struct FocusHandle {
    QWidget* target = nullptr;
    void request() const;
  } _focus;
  QVariantAnimation* _enter = nullptr;
  std::optional<std::string> _copiedKey;
  std::optional<Scheduler::TimerId> _copyTimer;
  bool _showHotkeyHint = true;
  bool _hotkeyBound = true;

  CardView* _cardView = nullptr;
  QWidget* _banner = nullptr;
  IconView* _bannerClose = nullptr;
  KeyCap* _bannerKeys = nullptr;
  ResultRow* _resultRowView = nullptr;
  TextLine* _header = nullptr;
  std::vector<ConversionRow*> _rows;

  Subscription _calcSubscription;
  Subscription _ratesSubscription;
  bool _listeningToRates = false;
  // Lets a timer that outlives the state see that it is gone.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace orvanta
