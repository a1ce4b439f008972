#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/theme/app_theme.h"
#include "domain/entities/currency.h"
#include "domain/entities/rates_snapshot.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/scheduler.h"
#include "presentation/providers/calc_provider.h"
#include "presentation/widgets/panel_widgets.h"

class QGraphicsOpacityEffect;
class QKeyEvent;
class QScrollArea;
class QVariantAnimation;

namespace orvanta {

class Clipboard;
class LauncherPanelState;
class TextLine;
class ExpressionInput;
class CopyButton;
class Badge;
class BaseSelector;
class ConversionRow;
class CardView;
class IconView;

// Commands the panel's keys send.
struct CloseIntent {};
struct CopyIntent {};
struct CycleBaseIntent {
  bool reverse = false;
};
using KeyCommand = std::variant<CloseIntent, CopyIntent, CycleBaseIntent>;

// The command bound to a key with exactly these modifiers, if any. Only
// Ctrl, Shift, Alt and Meta count; the keypad flag and Num Lock do not.
std::optional<KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers);

// The launcher's one screen: the expression input, its result in the base
// currency and the other five currencies as today's rates or as
// equivalents, inside a rounded dark card.
class LauncherPanel final : public QWidget {
 public:
  LauncherPanel(ProviderContainer& container, Scheduler& scheduler, Clipboard& clipboard,
                std::function<void()> onClose, QWidget* parent = nullptr);
  ~LauncherPanel() override;

  LauncherPanelState& state() { return *_state; }
  const std::function<void()>& onClose() const { return _onClose; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> _onClose;
  std::unique_ptr<LauncherPanelState> _state;
  bool _framed = false;
};

// One currency row of the list as drawn.
class ConversionRow final : public QWidget {
 public:
  explicit ConversionRow(QWidget* parent = nullptr);

  struct Content {
    QString code;
    QString badge;
    bool emphasised = false;
    QString title;
    QString subtitle;
    QString value;
    // Present when the row has an amount: what a click on it does.
    std::function<void()> copy;
    bool copied = false;
  };
  void setContent(Content content);

  const QString& code() const { return _code; }
  bool isEmphasised() const { return _emphasised; }
  bool hasCopyControl() const;
  Badge& badge() { return *_badge; }
  TextLine& title() { return *_title; }
  TextLine& subtitle() { return *_subtitle; }
  TextLine& value() { return *_value; }
  CopyButton& copyButton() { return *_copy; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layoutParts();

  QString _code;
  bool _emphasised = false;
  std::function<void()> _action;
  Badge* _badge;
  TextLine* _title;
  TextLine* _subtitle;
  TextLine* _value;
  CopyButton* _copy;
  PaintCache _cache;
};

// The line with "=", the result, its copy control and the base selector,
// all on one baseline; only the result shrinks.
class ResultRow final : public QWidget {
 public:
  explicit ResultRow(QWidget* parent = nullptr);

  TextLine& equalsSign() { return *_equals; }
  TextLine& result() { return *_result; }
  CopyButton& copyButton() { return *_copy; }
  BaseSelector& baseSelector() { return *_base; }
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TextLine* _equals;
  TextLine* _result;
  CopyButton* _copy;
  BaseSelector* _base;
};

// The state of one panel: what the user has touched, timers, and the
// section builders that derive every widget's content from the current
// calculator state and rates on each draw.
class LauncherPanelState final : public QObject {
 public:
  LauncherPanelState(LauncherPanel& panel, ProviderContainer& container, Scheduler& scheduler,
                     Clipboard& clipboard);
  ~LauncherPanelState() override;

  // Works every section out again from the providers and the own state.
  void draw();

  // Actions, also reachable by clicks and keys.
  void _copyAmount(const std::string& key, double amount);
  void _copyResult();
  void _dismissHotkeyHint();
  void requestInputFocus();
  // Starts following the rates, and with that their fetch; once.
  void listenToRates();

  // What is on screen, for the panel's owner and tests.
  ExpressionInput& input() { return *_input; }
  const std::optional<std::string>& copiedKey() const { return _copiedKey; }
  bool showsHotkeyHint() const { return _showHotkeyHint; }
  QWidget& banner() { return *_banner; }
  IconView& bannerClose();
  ResultRow& resultRow() { return *_resultRowView; }
  TextLine& header() { return *_header; }
  std::vector<ConversionRow*> rows() const { return _rows; }
  QWidget& card();
  QScrollArea& list() { return *_list; }
  bool isFadingIn() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using RatesValue = AsyncValue<RatesSnapshot>;

  void build();
  void startFadeIn();
  void run(const KeyCommand& command);

  void _card(const CalcState& calc, const Currency& base, const RatesValue& rates);
  void _hotkeyBanner();
  void _inputRow();
  void _resultRow(const CalcState& calc, const Currency& base);
  void _conversions(const CalcState& calc, const RatesValue& rates);
  void _conversionRow(ConversionRow& row, bool first, const std::string& code, bool ratesView, bool loading,
                      std::optional<double> amount);
  static std::pair<QString, bool> _badge(const Currency& currency, bool first);
  static QString _subtitle(const Currency& currency, bool ratesView);
  void _copyButton(CopyButton& button, std::function<void()> action, const std::string& key);
  void _footer();
  void _hint(QWidget& parent, const QString& cap, const QString& label);
  QWidget* _pill(const QString& text);

  LauncherPanel& _panel;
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

  CardView* _cardView = nullptr;
  QGraphicsOpacityEffect* _fade = nullptr;
  QWidget* _banner = nullptr;
  IconView* _bannerClose = nullptr;
  ResultRow* _resultRowView = nullptr;
  TextLine* _header = nullptr;
  QScrollArea* _list = nullptr;
  std::vector<ConversionRow*> _rows;
  QWidget* _footerView = nullptr;

  Subscription _calcSubscription;
  Subscription _ratesSubscription;
  bool _listeningToRates = false;
  // Lets a timer that outlives the state see that it is gone.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace orvanta
