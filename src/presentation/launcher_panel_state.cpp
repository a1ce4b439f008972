#include "presentation/launcher_panel_state.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <optional>

#include "app/prefs.h"
#include "core/format/number_formatters.h"
#include "domain/entities/currency.h"
#include "platform/desktop/clipboard.h"
#include "presentation/accessibility/panel_tree.h"
#include "presentation/launcher_panel.h"
#include "presentation/panel_sections.h"
#include "presentation/startup_timing.h"
#include "presentation/providers/calc_provider.h"
#include "presentation/providers/history_provider.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/providers/wall_clock_provider.h"
#include "presentation/row_rules.h"
#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/base_selector.h"
#include "presentation/widgets/card_view.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/expression_input.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"
#include "presentation/widgets/result_row.h"
#include "presentation/widgets/text_line.h"

namespace orvanta {

namespace {

// The colour `widget` sits on: that of the nearest ancestor that fills its
// own background (a window always does), if it is one opaque colour.
std::optional<QColor> solidColourBehind(const QWidget& widget) {
  for (const QWidget* ancestor = widget.parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (!ancestor->autoFillBackground() && !ancestor->isWindow()) continue;
    const QBrush& brush = ancestor->palette().brush(ancestor->backgroundRole());
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255 ||
        ancestor->testAttribute(Qt::WA_TranslucentBackground))
      return std::nullopt;
    return brush.color();
  }
  return std::nullopt;
}
// Every currency but the base has a row.
constexpr int kListedCurrencies = static_cast<int>(displayOrder.size()) - 1;

constexpr std::string_view kSeenHotkeyHint = "seen_hotkey_hint";
constexpr std::string_view kSeenHeldHotkeyNotice = "seen_held_hotkey_notice";
constexpr std::string_view kResultKey = "result";

}  // namespace

void LauncherPanelState::FocusHandle::request(Qt::FocusReason reason) const {
  if (target) target->setFocus(reason);
}

LauncherPanelState::LauncherPanelState(LauncherPanel& panel, const PanelStyle& style, ProviderContainer& container,
                                       Scheduler& scheduler, Clipboard& clipboard)
    : QObject(&panel),
      _panel(panel),
      _style(style),
      _container(container),
      _scheduler(scheduler),
      _clipboard(clipboard) {
  const auto store = _container.read(sharedPreferencesProvider);
  _showHotkeyHint = !store->readBool(kSeenHotkeyHint).value_or(false);
  _showHeldNotice = !store->readBool(kSeenHeldHotkeyNotice).value_or(false);
  build();
  startFadeIn();
  _calcSubscription = _container.listen(calcProvider, [this] { draw(); });
  if (_panel.window()->isVisible()) {
    // Setting up the rate requests (network access, TLS) takes the UI thread
    // longer than building the panel; with the window already up they wait
    // for the panel's first frame, which shows the rows loading as the
    // requests would. The timer covers a first frame that never comes (the
    // window hidden again before it).
    QTimer::singleShot(kRatesAfterFirstFrameAtLatest, this, [this] { tellRates(RatesNews::wanted); });
  } else {
    tellRates(RatesNews::wanted);
  }
  draw();
}

void LauncherPanelState::tellRates(RatesNews news) {
  if (news == RatesNews::wanted) {
    if (_ratesWanted) return;
    _ratesWanted = true;
    _ratesSubscription = _container.listen(ratesProvider, [this] { draw(); });
    _historySubscription = _container.listen(historyProvider, [this] { draw(); });
    _container.notifier(ratesProvider).wanted();
    // Asked about the rates from now on; harmless where the container has
    // no history.
    try {
      _container.notifier(historyProvider).wanted();
    } catch (...) {
      // A history that cannot be had leaves the rows without their change.
    }
    draw();
    return;
  }
  // A show before the rates are wanted is the first one, whose frame wants
  // them. Told once the show is done: starting requests is no part of
  // showing.
  if (!_ratesWanted) return;
  QTimer::singleShot(kAfterShow, this, [this] {
    try {
      _container.notifier(ratesProvider).shown();
    } catch (...) {
      // A refresh that cannot start leaves the rows as they are.
    }
  });
}

LauncherPanelState::~LauncherPanelState() {
  _calcSubscription.cancel();
  _ratesSubscription.cancel();
  _historySubscription.cancel();
  if (_input) _input->removeEventFilter(this);
  _panel.removeEventFilter(this);
  _focus.target = nullptr;
  if (_enter) _enter->stop();
  if (_copyTimer) _scheduler.cancel(*_copyTimer);
  _copyTimer.reset();
  if (_redrawTimer) _scheduler.cancel(*_redrawTimer);
  _redrawTimer.reset();
}

QWidget& LauncherPanelState::card() {
  return *_cardView;
}

bool LauncherPanelState::isFadingIn() const {
  return _enter && _enter->state() == QAbstractAnimation::Running;
}

void LauncherPanelState::requestInputFocus() {
  _focus.request();
}

void LauncherPanelState::setHotkeyHint(HotkeyHint hint, const QString& trigger) {
  _hotkeyHint = hint;
  _hintKeys = trigger;
  _drawBanner();
}

const QString& LauncherPanelState::bannerSentence() const { return _bannerSentence->text(); }

QString LauncherPanelState::bannerKeys() const { return _bannerKeys->isHidden() ? QString() : _bannerKeys->text(); }

void LauncherPanelState::onKeyChoice(std::function<void(const KeyCombination&)> chosen,
                                     std::function<void()> cancelled) {
  _keysChosen = std::move(chosen);
  _choiceCancelled = std::move(cancelled);
}

void LauncherPanelState::showKeyChoice(KeyChoice choice, const KeyCombination& keys) {
  const Capture before = _capture;
  switch (choice) {
    case KeyChoice::off:
      if (_capture == Capture::off) return;
      _capture = Capture::off;
      break;
    case KeyChoice::listening:
      _capture = Capture::listening;
      break;
    case KeyChoice::trying:
      _capture = Capture::trying;
      break;
    case KeyChoice::held:
      _capture = Capture::held;
      break;
    case KeyChoice::refused:
      _capture = Capture::refused;
      break;
    case KeyChoice::changed:
      _capture = Capture::off;
      _changedTo = keys;
      // The new keys are news even for a user who closed the hint long
      // ago: shown for this run, not stored.
      _showHotkeyHint = true;
      break;
  }
  _captureKeys = keys;
  _drawBanner();
  if (before == Capture::off && _capture != Capture::off) {
    // The keys pressed go to the choice; the input keeps the focus so that
    // they reach the panel at all.
    _focus.request();
  }
  noteSpokenChange(*_banner, choice != KeyChoice::off);
}

void LauncherPanelState::_cancelKeyChoice() {
  if (_capture == Capture::off) return;
  _capture = Capture::off;
  _drawBanner();
  noteSpokenChange(*_banner, false);
  if (_choiceCancelled) _choiceCancelled();
}

void LauncherPanelState::_captureKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  const auto held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (qtKey == Qt::Key_Escape && held == Qt::NoModifier) return _cancelKeyChoice();
  switch (qtKey) {
    // Held on the way to a combination: nothing chosen yet.
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case 0:
      return;
    default:
      break;
  }
  // One answer at a time from the desktop.
  if (_capture == Capture::trying) return;
  const std::optional<KeyCombination> keys = keyCombinationOfKeyPress(qtKey, held);
  if (keys && isSummoningCombination(*keys)) {
    if (_keysChosen) _keysChosen(*keys);
    return;
  }
  _capture = keys ? Capture::keyAlone : Capture::keyWithoutName;
  _captureKeys = keys.value_or(KeyCombination{});
  _drawBanner();
  noteSpokenChange(*_banner, true);
}

void LauncherPanelState::_drawBanner() {
  if (_capture != Capture::off) {
    KeyChoiceNotice notice = KeyChoiceNotice::listening;
    switch (_capture) {
      case Capture::off:
      case Capture::listening: notice = KeyChoiceNotice::listening; break;
      case Capture::keyAlone: notice = KeyChoiceNotice::keyAlone; break;
      case Capture::keyWithoutName: notice = KeyChoiceNotice::keyWithoutName; break;
      case Capture::trying: notice = KeyChoiceNotice::trying; break;
      case Capture::held: notice = KeyChoiceNotice::held; break;
      case Capture::refused: notice = KeyChoiceNotice::refused; break;
    }
    const bool namesKeys = notice != KeyChoiceNotice::listening && notice != KeyChoiceNotice::keyWithoutName;
    if (namesKeys) _bannerKeys->setText(keyCapText(_captureKeys));
    _bannerKeys->setVisible(namesKeys);
    setKeyChoiceSentence(*_bannerSentence, _style, notice);
    _banner->setAccessibleName(spokenKeyChoice(notice, namesKeys ? spokenKeyText(_captureKeys) : QString()));
    _banner->setVisible(true);
    return;
  }
  _bannerKeys->setText(_hintKeys.isEmpty() ? hotkeyCapText : _hintKeys);
  _bannerKeys->setVisible(true);
  setBannerSentence(*_bannerSentence, _style, _hotkeyHint == HotkeyHint::held);
  QString bannerName = hotkeyBannerName;
  if (_changedTo && _hotkeyHint == HotkeyHint::keys) {
    // The desktop may have bound other keys than the ones chosen (KDE keeps
    // the user's own): then its words are the news.
    const bool asChosen = _hintKeys.isEmpty() || _hintKeys == keyCapText(*_changedTo);
    bannerName = spokenKeyChange(asChosen ? spokenKeyText(*_changedTo) : _hintKeys);
  }
  _banner->setAccessibleName(bannerName);
  _banner->setVisible(_bannerShown());
}

bool LauncherPanelState::_bannerShown() const {
  if (_capture != Capture::off) return true;
  switch (_hotkeyHint) {
    case HotkeyHint::keys:
      return _showHotkeyHint;
    case HotkeyHint::held:
      return _showHeldNotice;
    case HotkeyHint::none:
      break;
  }
  return false;
}

void LauncherPanelState::build() {
  auto* outer = new QVBoxLayout(&_panel);
  outer->setContentsMargins(0, 0, 0, 0);
  _cardView = new CardView(_style, &_panel);
  _cardView->setPaintObserver([this] { _panel.notePainted(); });
  // Covering the page, the card paints all of its rectangle over the page's
  // colour itself, and neither the page nor the window is painted under it.
  if (const std::optional<QColor> behind = solidColourBehind(_panel)) _cardView->standOn(*behind);
  outer->addWidget(_cardView);

  auto* column = new QVBoxLayout(_cardView);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const SectionSlot slot{_style, *_cardView, *column};

  const HotkeyBanner banner = addHotkeyBanner(slot);
  _banner = banner.strip;
  _bannerClose = banner.close;
  _bannerKeys = banner.keys;
  _bannerSentence = banner.sentence;
  _bannerClose->setAction([this] {
    if (_capture != Capture::off) return _cancelKeyChoice();
    _dismissHotkeyHint();
  });

  _input = &addInputRow(slot);
  _focus.target = _input;
  _input->routeFocusRequests([this](Qt::FocusReason reason) { _focus.request(reason); });

  _resultRowView = &addResultRow(slot);
  _resultRowView->baseSelector().setAction([this] { _container.notifier(calcProvider).cycleBase(false); });

  _header = &addHeader(slot);
  _rows = addRowList(slot, kListedCurrencies);
  addFooter(slot);
  _cardView->raiseOutline();

  _input->installEventFilter(this);
  _panel.installEventFilter(this);
  connect(_input, &QLineEdit::textEdited, this,
          [this](const QString& text) { _container.notifier(calcProvider).setExpression(text.toStdString()); });
}

void LauncherPanelState::startFadeIn() {
  _enter = new QVariantAnimation(this);
  _enter->setStartValue(0.0);
  _enter->setEndValue(1.0);
  _enter->setDuration(_style.theme.metrics.fadeInMs);
  _enter->setEasingCurve(QEasingCurve::Linear);
  // The card at the animation's opacity, drawn as a veil of the colour
  // behind it over the whole card: the same pixels, without an offscreen
  // copy of the card (about 1 MB) rendered again on every frame. On a
  // background that is not one opaque colour the card shows at once.
  if (const std::optional<QColor> behind = solidColourBehind(_panel)) {
    _cardView->setOpacityOver(0, *behind);
    connect(_enter, &QVariantAnimation::valueChanged, this,
            [this, colour = *behind](const QVariant& value) { _cardView->setOpacityOver(value.toReal(), colour); });
    connect(_enter, &QVariantAnimation::finished, this, [this, colour = *behind] { _cardView->setOpacityOver(1, colour); });
  }
  _enter->start();
}

// ---------------------------------------------------------------------------
// Drawing

void LauncherPanelState::draw() {
  const CalcState& calc = _container.read(calcProvider);
  // Before their fetch starts, the rates kept from an earlier run.
  const RatesValue& rates = _container.read(ratesProvider);
  const WallClock& wallClock = _container.read(wallClockProvider);
  // Asked for no sooner than the rates: nothing of the history stands in
  // the way of the first frame. A history that cannot be had leaves the
  // rows as they are without one.
  static const HistoryLookup noHistory;
  const HistoryLookup* history = &noHistory;
  if (_ratesWanted) {
    try {
      history = &_container.read(historyProvider);
    } catch (...) {
    }
  }
  const Rate::Time now = wallClock.now();
  const ConversionList list = conversionList(calc, rates, *history, RowClock{now, wallClock.utcOffsetAt});

  _banner->setVisible(_bannerShown());
  const std::string resultKey(kResultKey);
  showResult(*_resultRowView, _style, calc.result, calc.baseCode, _copyAction(resultKey, calc.result),
             _isCopied(resultKey, calc.result.has_value()));
  showHeader(*_header, _style, list.header);
  for (std::size_t i = 0; i < list.rows.size() && i < _rows.size(); ++i) {
    const RowModel& row = list.rows[i];
    showRow(*_rows[i], row, _copyAction(row.code, row.amount), _isCopied(row.code, row.copyable()));
  }
  _redrawAt(list.redrawAt, now);
}

void LauncherPanelState::_redrawAt(std::optional<Rate::Time> at, Rate::Time now) {
  // A hidden panel is drawn again when it is shown: no timer wakes it.
  if (!_panel.isVisible()) at.reset();
  if (at == _redrawTimerAt) return;
  if (_redrawTimer) _scheduler.cancel(*_redrawTimer);
  _redrawTimer.reset();
  _redrawTimerAt = at;
  if (!at) return;
  // A timer that comes early finds the rows unchanged and sets another for
  // the time left; one beyond a day is set again then, within the timer's
  // range.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now);
  const auto delay = std::clamp<std::chrono::milliseconds>(left, std::chrono::milliseconds{0}, std::chrono::hours{24});
  _redrawTimer = _scheduler.schedule(delay, [this, self = QPointer<LauncherPanelState>(this)] {
    if (!self) return;
    _redrawTimer.reset();
    _redrawTimerAt.reset();
    draw();
  });
}

std::function<void()> LauncherPanelState::_copyAction(const std::string& key, std::optional<double> amount) {
  if (!amount) return nullptr;
  return [this, key, value = *amount] { _copyAmount(key, value); };
}

// ---------------------------------------------------------------------------
// Actions

void LauncherPanelState::run(const KeyCommand& command) {
  if (std::holds_alternative<CloseIntent>(command)) {
    if (const auto& onClose = _panel.onClose()) onClose();
  } else if (std::holds_alternative<CopyIntent>(command)) {
    _copyResult();
  } else {
    _container.notifier(calcProvider).cycleBase(std::get<CycleBaseIntent>(command).reverse);
  }
}

bool LauncherPanelState::eventFilter(QObject* watched, QEvent* event) {
  // The rows' dates and marks are read against the clock, which moves on
  // while the panel is hidden: a panel summoned the next morning says that
  // yesterday's rates are yesterday's, whether or not new ones come.
  if (event->type() == QEvent::Show && watched == &_panel) draw();
  // Every way of summoning the panel shows its window, and the panel with it.
  // The text stays as the user left it, but selected: typing starts a new
  // one, while Enter still copies the result it shows.
  if (event->type() == QEvent::Show && watched == &_panel) _input->selectAll();
  // A hidden panel listens for no new key.
  if (event->type() == QEvent::Hide && watched == &_panel) {
    _cancelKeyChoice();
    _redrawAt(std::nullopt, {});
  }
  if (event->type() == QEvent::Show && watched == &_panel) tellRates(RatesNews::shown);
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // While a new key is chosen every key is the choice's: nothing is typed,
  // and Enter, Tab and the rest do nothing of their own.
  if (_capture != Capture::off) {
    key->accept();
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) _captureKey(key->key(), key->modifiers());
    return true;
  }
  const auto command = keyCommandFor(key->key(), key->modifiers());
  if (!command) return QObject::eventFilter(watched, event);
  key->accept();
  // Claiming the override makes Qt deliver the key press to us instead of
  // to a shortcut; the action runs once, on the press.
  if (event->type() == QEvent::KeyPress) run(*command);
  return true;
}

void LauncherPanelState::_copyAmount(const std::string& key, double amount) {
  _clipboard.setText(NumberFormatters::nf(amount));
  _copiedKey = key;
  draw();
  if (_copyTimer) _scheduler.cancel(*_copyTimer);
  // The scheduler knows nothing of Qt objects: a timer that outlives the
  // state finds the pointer cleared.
  _copyTimer = _scheduler.schedule(std::chrono::milliseconds(_style.theme.metrics.copiedMarkMs),
                                   [this, self = QPointer<LauncherPanelState>(this)] {
    if (!self) return;
    _copyTimer.reset();
    _copiedKey.reset();
    draw();
  });
  _focus.request();
}

void LauncherPanelState::_copyResult() {
  const CalcState& calc = _container.read(calcProvider);
  if (!calc.result) return;
  _clipboard.setText(NumberFormatters::nf(*calc.result));
  if (const auto& onClose = _panel.onClose()) onClose();
}

void LauncherPanelState::_dismissHotkeyHint() {
  const bool held = _hotkeyHint == HotkeyHint::held;
  // Not awaited: the banner goes for this run whether or not it is stored.
  (void)_container.read(sharedPreferencesProvider)->writeBool(held ? kSeenHeldHotkeyNotice : kSeenHotkeyHint, true);
  (held ? _showHeldNotice : _showHotkeyHint) = false;
  draw();
}

}  // namespace orvanta
