#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/entities/rate.h"
#include "platform/desktop/key_combination.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/scheduler.h"
#include "presentation/key_commands.h"

class QVariantAnimation;

namespace orvanta {

struct PanelStyle;
class CardView;
class Clipboard;
class ConversionRow;
class ExpressionInput;
class KeyCap;
class IconView;
class LauncherPanel;
class ResultRow;
class TextLine;

// The controller of one panel: it turns keys and clicks into actions, keeps
// the input's focus, fades the card in, copies amounts and marks the copied
// control for a while, and shows the hotkey hint until it is dismissed. What
// the sections show is no business of its own: on every change it reads the
// calculator state, the rates and their history, has conversionList
// (row_rules.h) work out the rows, and hands the lot to the show functions
// of panel_sections.h. While it is on screen it also draws again when the
// rows change by the clock alone (ConversionList::redrawAt).
class LauncherPanelState final : public QObject {
 public:
  LauncherPanelState(LauncherPanel& panel, const PanelStyle& style, ProviderContainer& container,
                     Scheduler& scheduler, Clipboard& clipboard);
  ~LauncherPanelState() override;

  void requestInputFocus();
  // What the hotkey hint says. `keys`: the keys that summon the panel, in
  // the desktop's own words when it said which (`trigger`), else
  // Ctrl+Alt+Space. `none`: no key summons it, or none yet, which leaves
  // the hint out, since it must never teach a key that does nothing.
  // `held`: another program holds Ctrl+Alt+Space, which the hint's place
  // says, with what to do about it. Until told, the hint names
  // Ctrl+Alt+Space.
  enum class HotkeyHint { keys, none, held };
  void setHotkeyHint(HotkeyHint hint, const QString& trigger = {});

  // Choosing another key to summon the panel, as the window's controller
  // tells it. `listening`: the banner asks for the new keys, and every key
  // pressed goes to the choice instead of the input: the first summoning
  // combination is handed to `chosen`, Esc (or the banner's close) to
  // `cancelled`, and a key alone, with Shift alone or one without a name
  // is said to be no choice. `trying`: the desktop is asked for `keys`.
  // `held` and `refused`: `keys` could not be had, the banner says so
  // and listens again. `changed`: the hint shows again, naming the new
  // keys. `off`: back to the panel as it was. A screen reader hears each.
  enum class KeyChoice { off, listening, trying, held, refused, changed };
  void showKeyChoice(KeyChoice choice, const KeyCombination& keys = {});
  void onKeyChoice(std::function<void(const KeyCombination&)> chosen, std::function<void()> cancelled);
  bool listensForKeys() const { return _capture != Capture::off; }

  // What the panel tells the owner of the rates (RatesNotifier), all of it
  // through tellRates: that it wants them, once its first frame is out (or
  // at once when it is made hidden), which starts their first fetch; and
  // that it came on screen, which may start a fetch if one is due. From
  // "wanted" on the rows also show what the history says of the rates.
  enum class RatesNews { wanted, shown };
  void tellRates(RatesNews news);

  // What is on screen, for the panel's owner and tests.
  ExpressionInput& input() { return *_input; }
  const std::optional<std::string>& copiedKey() const { return _copiedKey; }
  bool showsHotkeyHint() const { return _showHotkeyHint; }
  // What the banner says after the keys: how they summon the panel, or that
  // they are taken; while a new key is chosen, what to press.
  const QString& bannerSentence() const;
  // The keys the banner names; empty when it names none.
  QString bannerKeys() const;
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
  void build();
  void startFadeIn();
  // Shows every section again from the providers and the own state.
  void draw();
  void run(const KeyCommand& command);
  // Keeps one timer for `at` (the rows' redrawAt) while the panel is on
  // screen, none otherwise.
  void _redrawAt(std::optional<Rate::Time> at, Rate::Time now);

  // What a click on the copy control with `key` does: nothing without an
  // amount.
  std::function<void()> _copyAction(const std::string& key, std::optional<double> amount);
  bool _isCopied(const std::string& key, bool copyable) const { return copyable && _copiedKey == key; }

  // Actions, reached by clicks and keys.
  void _copyAmount(const std::string& key, double amount);
  void _copyResult();
  void _dismissHotkeyHint();
  bool _bannerShown() const;
  // Puts the hint, or the key choice, on the banner.
  void _drawBanner();
  void _captureKey(int qtKey, Qt::KeyboardModifiers modifiers);
  void _cancelKeyChoice();

  LauncherPanel& _panel;
  const PanelStyle& _style;
  ProviderContainer& _container;
  Scheduler& _scheduler;
  Clipboard& _clipboard;

  ExpressionInput* _input = nullptr;
  // The input's keyboard focus is requested through this one place.
  struct FocusHandle {
    QWidget* target = nullptr;
    void request(Qt::FocusReason reason = Qt::OtherFocusReason) const;
  } _focus;
  QVariantAnimation* _enter = nullptr;
  std::optional<std::string> _copiedKey;
  std::optional<Scheduler::TimerId> _copyTimer;
  std::optional<Scheduler::TimerId> _redrawTimer;
  std::optional<Rate::Time> _redrawTimerAt;
  bool _showHotkeyHint = true;
  // Dismissed apart from the hint: a run that finds the key taken again
  // has news even for a user who closed the hint long ago.
  bool _showHeldNotice = true;
  HotkeyHint _hotkeyHint = HotkeyHint::keys;
  // The desktop's words for the keys, or the keys asked for; empty for
  // the keys the panel comes with.
  QString _hintKeys;

  // Where a choice of a new key stands, as the banner shows it: the
  // controller's states, and the panel's own answers to keys that cannot
  // summon it.
  enum class Capture { off, listening, keyAlone, keyWithoutName, trying, held, refused };
  Capture _capture = Capture::off;
  KeyCombination _captureKeys;
  // The keys of the latest change, which the hint then names.
  std::optional<KeyCombination> _changedTo;
  std::function<void(const KeyCombination&)> _keysChosen;
  std::function<void()> _choiceCancelled;

  CardView* _cardView = nullptr;
  QWidget* _banner = nullptr;
  IconView* _bannerClose = nullptr;
  KeyCap* _bannerKeys = nullptr;
  TextLine* _bannerSentence = nullptr;
  ResultRow* _resultRowView = nullptr;
  TextLine* _header = nullptr;
  std::vector<ConversionRow*> _rows;

  Subscription _calcSubscription;
  Subscription _ratesSubscription;
  Subscription _historySubscription;
  bool _ratesWanted = false;
};

}  // namespace orvanta
