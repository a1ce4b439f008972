#include "presentation/launcher_panel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/prefs.h"
#include "core/conversion/convert.h"
#include "core/format/number_formatters.h"
#include "platform/desktop/clipboard.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/panel_widgets.h"

namespace orvanta {

namespace {

// Spacing the design leaves open, in logical pixels.
constexpr int kPadX = 20;
constexpr int kBannerHeight = 40;
constexpr int kInputRowHeight = 56;
constexpr int kResultRowHeight = 64;
constexpr int kHeaderHeight = 32;
constexpr int kRowHeight = 52;
constexpr int kRowGap = 2;
constexpr int kRowInset = 10;  // list margin; rows pad by the same again
constexpr int kFooterHeight = 40;
constexpr std::chrono::milliseconds kRatesAfterFirstFrameAtLatest{250};

constexpr std::string_view kSeenHotkeyHint = "seen_hotkey_hint";
constexpr std::string_view kResultKey = "result";

const PanelStyle& S() {
  return PanelStyle::get();
}

QColor c(Argb argb) {
  return qColor(argb);
}

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// The card's rounded outline in the coordinates of `widget`, one of its
// descendants, so that full-width strips can be clipped to the corners.
QPainterPath cardShapeIn(const QWidget& card, const QWidget& widget) {
  QPainterPath path;
  const QPoint offset = widget.mapTo(&card, QPoint(0, 0));
  const qreal radius = S().theme.metrics.cardRadius;
  path.addRoundedRect(QRectF(card.rect()).translated(-offset), radius, radius);
  return path;
}

void paintHairline(QPainter& painter, qreal y, qreal width) {
  painter.fillRect(QRectF(0, y, width, S().theme.metrics.hairlineWidth), c(S().theme.panel.hairline));
}

// A widget that paints a hairline along one edge.
class HairlineStrip : public QWidget {
 public:
  enum class Edge { top, bottom, whole };
  HairlineStrip(Edge edge, QWidget* parent) : QWidget(parent), _edge(edge) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const qreal line = S().theme.metrics.hairlineWidth;
    paintHairline(painter, _edge == Edge::bottom ? height() - line : 0, width());
  }

 private:
  Edge _edge;
};

// The banner strip: Emphasis fill cut to the card's corners, hairline below.
class BannerStrip final : public QWidget {
 public:
  BannerStrip(QWidget& card, QWidget* parent) : QWidget(parent), _card(card) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    _cache.paint(*this, [this](QPainter& painter) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setClipPath(cardShapeIn(_card, *this));
      painter.fillRect(rect(), c(S().theme.panel.emphasis));
      painter.setClipping(false);
      paintHairline(painter, height() - S().theme.metrics.hairlineWidth, width());
    });
  }
  // The corners it is cut to depend on where it sits in the card.
  void moveEvent(QMoveEvent*) override { _cache.invalidate(); }

 private:
  QWidget& _card;
  PaintCache _cache;
};

// The outline drawn over everything, so that no strip covers it.
class CardOutline final : public QWidget {
 public:
  explicit CardOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& metrics = S().theme.metrics;
    const qreal half = metrics.hairlineWidth / 2;
    painter.setPen(QPen(c(S().theme.panel.hairline), metrics.hairlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), metrics.cardRadius - half,
                            metrics.cardRadius - half);
  }
};

}  // namespace

// The card: rounded Card fill holding the sections.
class CardView final : public QWidget {
 public:
  explicit CardView(QWidget* parent) : QWidget(parent), _outline(new CardOutline(this)) {}

  void raiseOutline() { _outline->raise(); }

 protected:
  // Not kept as a pixmap: one of the card's size would hold about 1 MB
  // (440 × 540 × 4 bytes) to save a single fill.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c(S().theme.panel.card));
    const qreal radius = S().theme.metrics.cardRadius;
    painter.drawRoundedRect(rect(), radius, radius);
  }
  void resizeEvent(QResizeEvent*) override {
    _outline->setGeometry(rect());
    _outline->raise();
  }

 private:
  CardOutline* _outline;
};

// ---------------------------------------------------------------------------
// Keys

std::optional<KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers) {
  const auto held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  struct Binding {
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyCommand command;
  };
  static const Binding bindings[] = {
      {Qt::Key_Escape, Qt::NoModifier, CloseIntent{}},
      {Qt::Key_Return, Qt::NoModifier, CopyIntent{}},
      {Qt::Key_Enter, Qt::NoModifier, CopyIntent{}},  // the keypad's
      {Qt::Key_Tab, Qt::NoModifier, CycleBaseIntent{false}},
      {Qt::Key_Tab, Qt::ShiftModifier, CycleBaseIntent{true}},
      // What X11 and most platforms deliver for Shift+Tab.
      {Qt::Key_Backtab, Qt::ShiftModifier, CycleBaseIntent{true}},
  };
  for (const auto& binding : bindings) {
    if (binding.key == key && binding.modifiers == held) return binding.command;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Rows

ConversionRow::ConversionRow(QWidget* parent)
    : QWidget(parent),
      _badge(new Badge(this)),
      _title(new TextLine(this)),
      _subtitle(new TextLine(this)),
      _value(new TextLine(this)),
      _copy(new CopyButton(this)) {
  setFixedHeight(kRowHeight);
  _title->setElide(true);
  _subtitle->setElide(true);
  _value->setAlignRight(true);
}

bool ConversionRow::hasCopyControl() const {
  return !_copy->isHidden();
}

void ConversionRow::setContent(Content content) {
  const auto& style = S();
  const auto& theme = style.theme;
  _code = content.code;
  if (content.emphasised != _emphasised) {
    _emphasised = content.emphasised;
    _cache.invalidate();
    update();
  }
  _badge->setContent(content.badge, content.emphasised);
  _title->setContent(content.title, style.rowTitle, c(theme.text.rowTitle.color));
  _subtitle->setContent(content.subtitle, style.rowSubtitle, c(theme.text.rowSubtitle.color));
  _value->setContent(content.value, style.rowValue, c(theme.text.rowValue.color), true);
  _action = content.copy;
  _copy->setAction(content.copy);
  _copy->setCopied(content.copied);
  _copy->setVisible(static_cast<bool>(content.copy));
  setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
  layoutParts();
}

void ConversionRow::layoutParts() {
  const auto& metrics = S().theme.metrics;
  const int pad = kRowInset;
  const int side = static_cast<int>(metrics.badgeSize);
  _badge->setGeometry(pad, (height() - side) / 2, side, side);
  // The copy control's place is kept even when it is absent, so that every
  // row's value ends at the same x.
  const int copyX = width() - pad - static_cast<int>(metrics.copyControlSize);
  _copy->setGeometry(copyX, (height() - side) / 2, side, side);
  const int valueRight = copyX - static_cast<int>(metrics.valueToCopyGap);
  const int valueWidth = _value->sizeHint().width() + 1;
  _value->setGeometry(valueRight - valueWidth, (height() - _value->sizeHint().height()) / 2, valueWidth,
                      _value->sizeHint().height());
  const int textX = pad + side + static_cast<int>(metrics.badgeToTitleGap);
  const int textWidth = std::max(0, valueRight - valueWidth - 12 - textX);
  const int titleHeight = _title->sizeHint().height();
  const int subtitleHeight = _subtitle->sizeHint().height();
  const int block = titleHeight + 2 + subtitleHeight;
  const int top = (height() - block) / 2;
  _title->setGeometry(textX, top, textWidth, titleHeight);
  _subtitle->setGeometry(textX, top + titleHeight + 2, textWidth, subtitleHeight);
}

void ConversionRow::resizeEvent(QResizeEvent*) {
  layoutParts();
}

void ConversionRow::paintEvent(QPaintEvent*) {
  if (!_emphasised) return;
  _cache.paint(*this, [this](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c(S().theme.panel.emphasis));
    const qreal radius = S().theme.metrics.rowRadius;
    painter.drawRoundedRect(rect(), radius, radius);
  });
}

void ConversionRow::mousePressEvent(QMouseEvent* event) {
  if (_action && event->button() == Qt::LeftButton) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ConversionRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_action || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (rect().contains(event->position().toPoint())) {
    if (auto action = _action) action();
  }
}

ResultRow::ResultRow(QWidget* parent)
    : QWidget(parent),
      _equals(new TextLine(this)),
      _result(new TextLine(this)),
      _copy(new CopyButton(this)),
      _base(new BaseSelector(this)) {
  setFixedHeight(kResultRowHeight);
  _result->setElide(true);
}

void ResultRow::relayout() {
  constexpr int kEqualsGap = 10;
  constexpr int kCopyGap = 10;
  constexpr int kBaseGap = 12;
  const QFontMetricsF resultMetrics(_result->textFont());
  // The shared baseline: the result's line box centred in the row.
  const qreal baseline =
      std::round((height() - (resultMetrics.ascent() + resultMetrics.descent())) / 2 + resultMetrics.ascent());
  const auto placeText = [baseline](TextLine& line, int x, int width) {
    line.setGeometry(x, static_cast<int>(std::round(baseline - line.ascent())), width, line.sizeHint().height());
  };

  int left = kPadX;
  const int equalsWidth = _equals->sizeHint().width();
  placeText(*_equals, left, equalsWidth);
  left += equalsWidth + kEqualsGap;

  int right = width() - kPadX;
  const QSize baseSize = _base->sizeHint();
  right -= baseSize.width();
  _base->setGeometry(right, 0, baseSize.width(), baseSize.height());
  _base->move(right, static_cast<int>(std::round(baseline - _base->ascent())));
  right -= kBaseGap;

  if (!_copy->isHidden()) {
    const int side = _copy->width();
    // Centred on the result's capitals, which is where the eye reads it.
    const qreal middle = baseline - resultMetrics.capHeight() / 2;
    right -= side;
    _copy->move(right, static_cast<int>(std::round(middle - side / 2.0)));
    right -= kCopyGap;
  }
  placeText(*_result, left, std::max(0, std::min(_result->sizeHint().width() + 1, right - left)));
}

void ResultRow::resizeEvent(QResizeEvent*) {
  relayout();
}

// ---------------------------------------------------------------------------
// Panel

LauncherPanel::LauncherPanel(ProviderContainer& container, Scheduler& scheduler, Clipboard& clipboard,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)) {
  _state = std::make_unique<LauncherPanelState>(*this, container, scheduler, clipboard);
}

LauncherPanel::~LauncherPanel() {
  _state.reset();
}

void LauncherPanel::paintEvent(QPaintEvent*) {
  if (_framed) return;
  _framed = true;
  // Once more right after the first frame: the window may have been shown
  // and activated before the panel existed.
  QTimer::singleShot(0, this, [this] {
    if (!_state) return;
    _state->requestInputFocus();
    _state->listenToRates();
  });
}

void LauncherPanel::mousePressEvent(QMouseEvent* event) {
  // Reached only by clicks no inner control took.
  _state->requestInputFocus();
  event->accept();
}

void LauncherPanelState::FocusHandle::request() const {
  if (target) target->setFocus(Qt::OtherFocusReason);
}

LauncherPanelState::LauncherPanelState(LauncherPanel& panel, ProviderContainer& container, Scheduler& scheduler,
                                       Clipboard& clipboard)
    : QObject(&panel), _panel(panel), _container(container), _scheduler(scheduler), _clipboard(clipboard) {
  const auto store = _container.read(sharedPreferencesProvider);
  _showHotkeyHint = !store->readBool(kSeenHotkeyHint).value_or(false);
  build();
  startFadeIn();
  _calcSubscription = _container.listen(calcProvider, [this] { draw(); });
  if (_panel.window()->isVisible()) {
    // Setting up the rate requests (network access, TLS) takes the UI thread
    // longer than building the panel; with the window already up they wait
    // for the panel's first frame, which shows the rows loading as the
    // requests would. The timer covers a first frame that never comes (the
    // window hidden again before it).
    QTimer::singleShot(kRatesAfterFirstFrameAtLatest, this, [this] { listenToRates(); });
  } else {
    listenToRates();
  }
  draw();
}

void LauncherPanelState::listenToRates() {
  if (_listeningToRates) return;
  _listeningToRates = true;
  _ratesSubscription = _container.listen(ratesProvider, [this] { draw(); });
  draw();
}

LauncherPanelState::~LauncherPanelState() {
  _calcSubscription.cancel();
  _ratesSubscription.cancel();
  if (_input) _input->removeEventFilter(this);
  _panel.removeEventFilter(this);
  _focus.target = nullptr;
  if (_enter) _enter->stop();
  if (_copyTimer) _scheduler.cancel(*_copyTimer);
  _copyTimer.reset();
  _alive.reset();
}

QWidget& LauncherPanelState::card() {
  return *_cardView;
}

IconView& LauncherPanelState::bannerClose() {
  return *_bannerClose;
}

bool LauncherPanelState::isFadingIn() const {
  return _enter && _enter->state() == QAbstractAnimation::Running;
}

void LauncherPanelState::requestInputFocus() {
  _focus.request();
}

void LauncherPanelState::build() {
  const auto& style = S();
  const auto& theme = style.theme;

  auto* outer = new QVBoxLayout(&_panel);
  outer->setContentsMargins(0, 0, 0, 0);
  _cardView = new CardView(&_panel);
  outer->addWidget(_cardView);

  auto* sections = new QVBoxLayout(_cardView);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(0);

  // Hotkey banner.
  _banner = new BannerStrip(*_cardView, _cardView);
  _banner->setFixedHeight(kBannerHeight);
  {
    auto* row = new QHBoxLayout(_banner);
    row->setContentsMargins(kPadX, 0, 12, 1);
    row->setSpacing(10);
    KeyCap::Look look{style.bannerKeyCap, c(theme.text.bannerKeyCap.color), c(theme.fills.bannerKeyCap),
                      Qt::transparent, theme.metrics.bannerKeyCapRadius, 8, 22};
    row->addWidget(new KeyCap(QStringLiteral("Ctrl + Alt + Espacio"), look, _banner));
    auto* sentence = new TextLine(_banner);
    sentence->setElide(true);
    sentence->setContent(QStringLiteral("así lo abres o lo ocultas cuando quieras"), style.bannerSentence,
                         c(theme.text.bannerSentence.color));
    sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(sentence, 1);
    _bannerClose = new IconView(PanelIcon::cross, theme.metrics.closeIconSize, theme.metrics.closeIconMargin,
                                c(theme.panel.muted), _banner);
    _bannerClose->setCursor(Qt::PointingHandCursor);
    _bannerClose->setAction([this] { _dismissHotkeyHint(); });
    row->addWidget(_bannerClose);
  }
  sections->addWidget(_banner);

  // Input row.
  auto* inputRow = new QWidget(_cardView);
  inputRow->setFixedHeight(kInputRowHeight);
  {
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(kPadX, 0, kPadX, 0);
    row->setSpacing(12);
    row->addWidget(new IconView(PanelIcon::magnifier, theme.metrics.magnifierSize, 0, c(theme.panel.muted), inputRow));
    _input = new ExpressionInput(inputRow);
    _input->setFixedHeight(kInputRowHeight - 16);
    row->addWidget(_input, 1);
    row->addWidget(_pill(QStringLiteral("ESC")));
  }
  sections->addWidget(inputRow);
  _focus.target = _input;

  // Result row.
  _resultRowView = new ResultRow(_cardView);
  _resultRowView->baseSelector().setAction([this] { _container.notifier(calcProvider).cycleBase(false); });
  sections->addWidget(_resultRowView);

  auto* divider = new HairlineStrip(HairlineStrip::Edge::whole, _cardView);
  divider->setFixedHeight(static_cast<int>(theme.metrics.hairlineWidth));
  sections->addWidget(divider);

  // Section header.
  auto* headerBox = new QWidget(_cardView);
  headerBox->setFixedHeight(kHeaderHeight);
  _header = new TextLine(headerBox);
  _header->move(kPadX, 14);
  sections->addWidget(headerBox);

  // The row list.
  _list = new QScrollArea(_cardView);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setWidgetResizable(true);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _list->setAutoFillBackground(false);
  _list->viewport()->setAutoFillBackground(false);
  _list->setFocusPolicy(Qt::NoFocus);
  _list->verticalScrollBar()->setStyleSheet(
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,31); border-radius: 2px; min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
  auto* rowsBox = new QWidget;
  rowsBox->setAutoFillBackground(false);
  auto* rowsLayout = new QVBoxLayout(rowsBox);
  rowsLayout->setContentsMargins(kRowInset, 0, kRowInset, 8);
  rowsLayout->setSpacing(kRowGap);
  for (int i = 0; i < 5; ++i) {
    auto* row = new ConversionRow(rowsBox);
    rowsLayout->addWidget(row);
    _rows.push_back(row);
  }
  rowsLayout->addStretch(1);
  _list->setWidget(rowsBox);
  sections->addWidget(_list, 1);

  // Footer.
  _footerView = new HairlineStrip(HairlineStrip::Edge::top, _cardView);
  _footerView->setFixedHeight(kFooterHeight);
  {
    auto* row = new QHBoxLayout(_footerView);
    row->setContentsMargins(kPadX, 1, kPadX, 0);
    row->setSpacing(static_cast<int>(theme.metrics.footerHintGap));
    _footer();
    row->addStretch(1);
  }
  sections->addWidget(_footerView);
  _cardView->raiseOutline();

  _input->installEventFilter(this);
  _panel.installEventFilter(this);
  connect(_input, &QLineEdit::textEdited, this,
          [this](const QString& text) { _container.notifier(calcProvider).setExpression(text.toStdString()); });
}

void LauncherPanelState::startFadeIn() {
  _fade = new QGraphicsOpacityEffect(_cardView);
  _fade->setOpacity(0);
  _cardView->setGraphicsEffect(_fade);
  _enter = new QVariantAnimation(this);
  _enter->setStartValue(0.0);
  _enter->setEndValue(1.0);
  _enter->setDuration(S().theme.metrics.fadeInMs);
  _enter->setEasingCurve(QEasingCurve::Linear);
  connect(_enter, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (_fade) _fade->setOpacity(value.toReal());
  });
  connect(_enter, &QVariantAnimation::finished, this, [this] {
    // Fully opaque from here on: drop the effect, which would otherwise
    // render the whole card offscreen on every repaint.
    _cardView->setGraphicsEffect(nullptr);
    _fade = nullptr;
  });
  _enter->start();
}

void LauncherPanelState::draw() {
  static const RatesValue notYetRequested = RatesValue::loading();
  const CalcState& calc = _container.read(calcProvider);
  // Reading the rates would start their fetch.
  const RatesValue& rates = _listeningToRates ? _container.read(ratesProvider) : notYetRequested;
  _card(calc, currencyOf(calc.baseCode), rates);
}

void LauncherPanelState::_card(const CalcState& calc, const Currency& base, const RatesValue& rates) {
  _hotkeyBanner();
  _inputRow();
  _resultRow(calc, base);
  const auto& style = S();
  _header->setContent(calc.result ? QStringLiteral("EQUIVALE A") : QStringLiteral("TASAS DE HOY"),
                      style.sectionHeader, c(style.theme.text.sectionHeader.color));
  _header->resize(_header->sizeHint());
  _conversions(calc, rates);
  _footer();
}

void LauncherPanelState::_hotkeyBanner() {
  _banner->setVisible(_showHotkeyHint);
}

void LauncherPanelState::_inputRow() {
  _input->setHint(QStringLiteral("100 × 3 + 980"));
}

void LauncherPanelState::_resultRow(const CalcState& calc, const Currency& base) {
  const auto& style = S();
  const auto& theme = style.theme;
  auto& row = *_resultRowView;
  row.equalsSign().setContent(QStringLiteral("="), style.equalsSign, c(theme.text.equalsSign.color));
  if (calc.result) {
    row.result().setContent(q(NumberFormatters::nf(*calc.result)), style.result, c(theme.text.result.color), true);
    const double result = *calc.result;
    _copyButton(row.copyButton(), [this, result] { _copyAmount(std::string(kResultKey), result); },
                std::string(kResultKey));
    row.copyButton().setVisible(true);
  } else {
    row.result().setContent(QStringLiteral("0"), style.result, c(theme.text.resultEmpty.color), true);
    row.copyButton().setAction(nullptr);
    row.copyButton().setVisible(false);
  }
  row.baseSelector().setCode(q(base.code));
  row.relayout();
}

void LauncherPanelState::_conversions(const CalcState& calc, const RatesValue& rates) {
  const bool ratesView = !calc.result;
  const RatesSnapshot* snapshot = rates.value();
  std::optional<RateMap> rateMap;
  if (snapshot && !ratesView) rateMap = snapshot->asRateMap();
  std::size_t index = 0;
  for (const auto code : displayOrder) {
    if (code == calc.baseCode) continue;
    if (index >= _rows.size()) break;
    std::optional<double> amount;
    if (snapshot) {
      amount = ratesView ? snapshot->bsPerUnitOf(code) : convert(calc.baseCode, *rateMap, code, *calc.result);
    }
    _conversionRow(*_rows[index], index == 0, std::string(code), ratesView, rates.isLoading(), amount);
    ++index;
  }
}

void LauncherPanelState::_conversionRow(ConversionRow& row, bool first, const std::string& code, bool ratesView,
                                        bool loading, std::optional<double> amount) {
  const Currency& currency = currencyOf(code);
  ConversionRow::Content content;
  content.code = q(code);
  const auto [badgeText, emphasised] = _badge(currency, first);
  content.badge = badgeText;
  content.emphasised = emphasised;
  content.title = q(currency.name);
  content.subtitle = _subtitle(currency, ratesView);
  if (loading) {
    content.value = QStringLiteral("···");
  } else if (!amount) {
    content.value = QStringLiteral("—");
  } else if (ratesView) {
    content.value = q(NumberFormatters::nf(*amount)) + QStringLiteral(" Bs");
  } else {
    content.value = q(NumberFormatters::nf(*amount));
  }
  if (amount && !loading) {
    const double value = *amount;
    content.copy = [this, code, value] { _copyAmount(code, value); };
    content.copied = _copiedKey == code;
  }
  row.setContent(std::move(content));
}

std::pair<QString, bool> LauncherPanelState::_badge(const Currency& currency, bool first) {
  return {currency.code == "BS" ? QStringLiteral("Bs") : q(currency.symbol), first};
}

QString LauncherPanelState::_subtitle(const Currency& currency, bool ratesView) {
  QString label;
  switch (currency.kind) {
    case CurrencyKind::base:
      label = QStringLiteral("Bolívares");
      break;
    case CurrencyKind::official:
      label = QStringLiteral("Tasa oficial");
      break;
    case CurrencyKind::crypto:
      label = QStringLiteral("Binance P2P");
      break;
    case CurrencyKind::paralelo:
      label = QStringLiteral("Paralelo");
      break;
  }
  if (!ratesView) return label;
  return label + QStringLiteral(" · por 1 ") + q(currency.symbol);
}

void LauncherPanelState::_copyButton(CopyButton& button, std::function<void()> action, const std::string& key) {
  button.setAction(std::move(action));
  button.setCopied(_copiedKey == key);
}

void LauncherPanelState::_footer() {
  if (_footerView->layout()->count() > 0) return;  // the hints never change
  _hint(*_footerView, QStringLiteral("Tab"), QStringLiteral("moneda base"));
  _hint(*_footerView, QStringLiteral("⏎"), QStringLiteral("copiar"));
  _hint(*_footerView, QStringLiteral("Esc"), QStringLiteral("cerrar"));
}

void LauncherPanelState::_hint(QWidget& parent, const QString& cap, const QString& label) {
  const auto& style = S();
  const auto& theme = style.theme;
  auto* hint = new QWidget(&parent);
  auto* row = new QHBoxLayout(hint);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  KeyCap::Look look{style.footerKeyCap, c(theme.text.footerKeyCap.color), c(theme.fills.footerKeyCap),
                    Qt::transparent, theme.metrics.footerKeyCapRadius, 6, 20};
  row->addWidget(new KeyCap(cap, look, hint), 0, Qt::AlignVCenter);
  auto* text = new TextLine(hint);
  text->setContent(label, style.footerLabel, c(theme.text.footerLabel.color));
  text->setFixedSize(text->sizeHint());
  row->addWidget(text, 0, Qt::AlignVCenter);
  static_cast<QHBoxLayout*>(parent.layout())->addWidget(hint, 0, Qt::AlignVCenter);
}

QWidget* LauncherPanelState::_pill(const QString& text) {
  const auto& style = S();
  const auto& theme = style.theme;
  KeyCap::Look look{style.escPill, c(theme.text.escPill.color), Qt::transparent, c(theme.fills.pillOutline),
                    theme.metrics.pillRadius, 7, 20};
  return new KeyCap(text, look);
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
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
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
  std::weak_ptr<int> alive = _alive;
  _copyTimer = _scheduler.schedule(std::chrono::milliseconds(S().theme.metrics.copiedMarkMs), [this, alive] {
    if (alive.expired()) return;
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
  // Not awaited: the banner goes for this run whether or not it is stored.
  (void)_container.read(sharedPreferencesProvider)->writeBool(kSeenHotkeyHint, true);
  _showHotkeyHint = false;
  draw();
}

}  // namespace orvanta
