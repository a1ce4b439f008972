/*
 * Builds the panel's sections as Qt widgets and later fills them with content. The add functions
 * append to the card's column in the order they are called, so that order is the order on screen,
 * and they hand back the widgets that change later. The show and set functions take those same
 * widgets and replace their content on a draw. Nothing is remembered here between calls: the state
 * comes in as arguments, and Qt's parent links own the widgets.
 */
#include "presentation/panel_sections.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/format/number_formatters.h"
#include "presentation/row_rules.h"
#include "presentation/accessibility/panel_tree.h"
#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/base_selector.h"
#include "presentation/widgets/card_view.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/expression_input.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"
#include "presentation/widgets/panel_spacing.h"
#include "presentation/widgets/result_row.h"
#include "presentation/widgets/text_line.h"

namespace orvanta {

namespace {

// A key cap filled with `fill`, without an outline.
KeyCap::Look filledCap(const QFont& font, Argb text, Argb fill, qreal radius, qreal paddingX, qreal height) {
  // The look is filled by position, so this order must follow the declaration of KeyCap::Look; two
  // swapped colours or two swapped numbers would still compile.
  return {font, qColor(text), qColor(fill), Qt::transparent, radius, paddingX, height};
}

// A key cap with what the key does beside it.
QWidget* keyHint(const PanelStyle& style, QWidget& footer, const QString& cap, const QString& spokenCap,
                 const QString& label) {
  const auto& theme = style.theme;
  auto* hint = new QWidget(&footer);
  // A screen reader gets one name for cap and label together. The spoken cap is passed apart
  // because the drawn one can be a glyph: "⏎" is read as "Enter: copiar".
  hint->setAccessibleName(spokenCap + QStringLiteral(": ") + label);
  auto* row = new QHBoxLayout(hint);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const auto look = filledCap(style.footerKeyCap, theme.text.footerKeyCap.color, theme.fills.footerKeyCap,
                              theme.metrics.footerKeyCapRadius, 6, 20);
  row->addWidget(new KeyCap(cap, look, hint), 0, Qt::AlignVCenter);
  auto* text = new TextLine(hint);
  text->setContent(label, style.footerLabel, qColor(theme.text.footerLabel.color));
  // Measured after setContent, so that the fixed size fits this label, which is not changed
  // afterwards.
  text->setFixedSize(text->sizeHint());
  row->addWidget(text, 0, Qt::AlignVCenter);
  return hint;
}

}  // namespace

// The strip belongs to the card, and the cap, the sentence and the close icon belong to the strip,
// so Qt deletes them together and the returned pointers own nothing. The close icon gets its looks
// here but no action; its click is left to the caller.
HotkeyBanner addHotkeyBanner(const SectionSlot& slot) {
  constexpr int kBannerHeight = 40;
  const auto& style = slot.style;
  const auto& theme = style.theme;
  auto* strip = new BannerStrip(style, slot.card, &slot.card);
  strip->setAccessibleName(hotkeyBannerName);
  strip->setFixedHeight(kBannerHeight);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(kPadX, 0, 12, 1);
  row->setSpacing(10);
  const auto look = filledCap(style.bannerKeyCap, theme.text.bannerKeyCap.color, theme.fills.bannerKeyCap,
                              theme.metrics.bannerKeyCapRadius, 8, 22);
  auto* keys = new KeyCap(hotkeyCapText, look, strip);
  row->addWidget(keys);
  auto* sentence = new TextLine(strip);
  sentence->setElide(true);
  setBannerSentence(*sentence, style, false);
  // Ignored makes the layout disregard the sentence's own width: it takes what the key cap and the
  // close icon leave, and a long sentence is elided instead of pushing the close icon out or
  // widening the panel.
  sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(sentence, 1);
  auto* close = new IconView(PanelIcon::cross, theme.metrics.closeIconSize, theme.metrics.closeIconMargin,
                             qColor(theme.panel.muted), strip);
  close->setCursor(Qt::PointingHandCursor);
  close->setAccessibleName(QStringLiteral("Cerrar aviso"));
  row->addWidget(close);
  slot.column.addWidget(strip);
  return {strip, keys, sentence, close};
}

// Both sentences start in lower case because they read on from the key cap beside them, as in
// "Ctrl + Alt + Espacio está ocupado…".
void setBannerSentence(TextLine& sentence, const PanelStyle& style, bool held) {
  sentence.setContent(held ? QStringLiteral("está ocupado: asigna un atajo a «orvanta»")
                           : QStringLiteral("así lo abres o lo ocultas cuando quieras"),
                      style.bannerSentence, qColor(style.theme.text.bannerSentence.color));
}

// Words that start in lower case continue the keys on the cap; the two that start with a capital,
// for listening and keyWithoutName, stand alone because the cap names no keys then. The switch has
// no default, so a new notice needs its own case here and in spokenKeyChoice, or its sentence
// stays empty.
void setKeyChoiceSentence(TextLine& sentence, const PanelStyle& style, KeyChoiceNotice notice) {
  QString words;
  switch (notice) {
    case KeyChoiceNotice::listening: words = QStringLiteral("Pulsa el nuevo atajo · Esc cancela"); break;
    case KeyChoiceNotice::keyAlone: words = QStringLiteral("le falta Ctrl, Alt o Súper · Esc cancela"); break;
    case KeyChoiceNotice::keyWithoutName:
      words = QStringLiteral("Con letra, número, F1–F12 o Espacio · Esc cancela");
      break;
    case KeyChoiceNotice::trying: words = QStringLiteral("esperando al escritorio…"); break;
    case KeyChoiceNotice::held: words = QStringLiteral("está ocupado · prueba otro o Esc"); break;
    case KeyChoiceNotice::refused: words = QStringLiteral("no se pudo asignar · prueba otro o Esc"); break;
  }
  sentence.setContent(words, style.bannerSentence, qColor(style.theme.text.bannerSentence.color));
}

// The keys go into the string itself, since the listener has no cap to look at, and key names are
// written out ("Control", "Escape"). For listening and keyWithoutName, spokenKeys is ignored and
// may be empty.
QString spokenKeyChoice(KeyChoiceNotice notice, const QString& spokenKeys) {
  switch (notice) {
    case KeyChoiceNotice::listening: return QStringLiteral("Pulsa el nuevo atajo. Escape cancela");
    case KeyChoiceNotice::keyAlone:
      return spokenKeys + QStringLiteral(": le falta Control, Alt o Súper. Escape cancela");
    case KeyChoiceNotice::keyWithoutName:
      return QStringLiteral("Esa tecla no sirve: con letra, número, F1 a F12 o Espacio. Escape cancela");
    case KeyChoiceNotice::trying: return spokenKeys + QStringLiteral(": esperando al escritorio");
    case KeyChoiceNotice::held: return spokenKeys + QStringLiteral(" está ocupado. Prueba otro o pulsa Escape");
    case KeyChoiceNotice::refused:
      return spokenKeys + QStringLiteral(": no se pudo asignar. Prueba otro o pulsa Escape");
  }
  // Reached only by a value outside the enum, as each case above returns.
  return {};
}

QString spokenKeyChange(const QString& spokenKeys) {
  return QStringLiteral("Nuevo atajo: ") + spokenKeys + QStringLiteral(". Así abres u ocultas Orvanta");
}

ExpressionInput& addInputRow(const SectionSlot& slot) {
  constexpr int kInputRowHeight = 56;
  const auto& style = slot.style;
  const auto& theme = style.theme;
  auto* box = new QWidget(&slot.card);
  box->setFixedHeight(kInputRowHeight);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(kPadX, 0, kPadX, 0);
  row->setSpacing(12);
  row->addWidget(new IconView(PanelIcon::magnifier, theme.metrics.magnifierSize, 0, qColor(theme.panel.muted), box));
  auto* input = new ExpressionInput(style, box);
  // 56 - 16 = 40 pixels, which the layout centres in the row with 8 above and 8 below.
  input->setFixedHeight(kInputRowHeight - 16);
  input->setHint(QStringLiteral("100 × 3 + 980"));
  // The hint is just a sample sum, so the name and the description tell a screen reader what the
  // field takes and which keys act on it.
  input->setAccessibleName(QStringLiteral("Cálculo o importe"));
  input->setAccessibleDescription(
      QStringLiteral("Enter copia el resultado, Tab cambia la moneda base, Esc cierra"));
  row->addWidget(input, 1);
  // The reverse of filledCap: a transparent fill with a visible outline.
  const KeyCap::Look pill{style.escPill, qColor(theme.text.escPill.color), Qt::transparent,
                          qColor(theme.fills.pillOutline), theme.metrics.pillRadius, 7, 20};
  auto* escape = new KeyCap(QStringLiteral("ESC"), pill, box);
  // The input's description names the key.
  hideFromScreenReaders(*escape);
  row->addWidget(escape);
  slot.column.addWidget(box);
  return *input;
}

// Appends two widgets to the column but returns only the row, as the divider has nothing to
// update.
ResultRow& addResultRow(const SectionSlot& slot) {
  auto* row = new ResultRow(slot.style, &slot.card);
  slot.column.addWidget(row);
  auto* divider = new HairlineStrip(slot.style, &slot.card);
  // The cast drops any fraction, so the metric has to be at least 1 for the line to take up a
  // pixel.
  divider->setFixedHeight(static_cast<int>(slot.style.theme.metrics.hairlineWidth));
  slot.column.addWidget(divider);
  return *row;
}

TextLine& addHeader(const SectionSlot& slot) {
  constexpr int kHeaderHeight = 32;
  auto* box = new QWidget(&slot.card);
  box->setFixedHeight(kHeaderHeight);
  auto* header = new TextLine(box);
  // Placed by hand, without a layout, so its size is set by showHeader and not by the box.
  header->move(kPadX, 14);
  slot.column.addWidget(box);
  return *header;
}

std::vector<ConversionRow*> addRowList(const SectionSlot& slot, int count) {
  constexpr int kRowGap = 2;
  auto* list = new QScrollArea(&slot.card);
  list->setAccessibleName(QStringLiteral("Monedas"));
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setAutoFillBackground(false);
  list->viewport()->setAutoFillBackground(false);
  // Keeps clicks and Tab from moving the keyboard focus to the list, away from the input.
  list->setFocusPolicy(Qt::NoFocus);
  // The zero-height line parts remove the arrow buttons, and the handle keeps at least 24 pixels
  // however long the list is. An alpha of 31 out of 255 makes it about 12% white.
  list->verticalScrollBar()->setStyleSheet(
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,31); border-radius: 2px; min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
  // Made without a parent: setWidget below hands it to the scroll area, which then deletes it and
  // the rows inside it. The returned row pointers are valid only as long as the list.
  auto* rowsBox = new QWidget;
  rowsBox->setAutoFillBackground(false);
  auto* rowsLayout = new QVBoxLayout(rowsBox);
  rowsLayout->setContentsMargins(kRowInset, 0, kRowInset, 8);
  rowsLayout->setSpacing(kRowGap);
  std::vector<ConversionRow*> rows;
  for (int i = 0; i < count; ++i) {
    auto* row = new ConversionRow(slot.style, rowsBox);
    rowsLayout->addWidget(row);
    rows.push_back(row);
  }
  // Takes up spare height under the last row, so that a few rows stay at the top at their own
  // height instead of spreading out.
  rowsLayout->addStretch(1);
  list->setWidget(rowsBox);
  // The one section added with a stretch factor: the list gets the height that the others leave,
  // and scrolls when its rows need more.
  slot.column.addWidget(list, 1);
  return rows;
}

void addFooter(const SectionSlot& slot) {
  constexpr int kFooterHeight = 40;
  auto* strip = new HairlineStrip(slot.style, &slot.card);
  strip->setAccessibleName(QStringLiteral("Teclas"));
  strip->setFixedHeight(kFooterHeight);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(kPadX, 1, kPadX, 0);
  row->setSpacing(static_cast<int>(slot.style.theme.metrics.footerHintGap));
  row->addWidget(keyHint(slot.style, *strip, QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("moneda base")), 0,
                 Qt::AlignVCenter);
  row->addWidget(keyHint(slot.style, *strip, QStringLiteral("⏎"), QStringLiteral("Enter"), QStringLiteral("copiar")), 0, Qt::AlignVCenter);
  row->addWidget(keyHint(slot.style, *strip, QStringLiteral("Esc"), QStringLiteral("Esc"), QStringLiteral("cerrar")), 0, Qt::AlignVCenter);
  // Keeps the hints together at the left edge.
  row->addStretch(1);
  slot.column.addWidget(strip);
}

void showResult(ResultRow& row, const PanelStyle& style, std::optional<double> result, const std::string& baseCode,
                std::function<void()> copy, bool copied) {
  const auto& text = style.theme.text;
  row.equalsSign().setContent(QStringLiteral("="), style.equalsSign, qColor(text.equalsSign.color));
  // Asks whether there is a result, not whether it is zero: a sum that comes to 0 goes this way
  // and can be copied, while the muted "0" below stands for no result.
  if (result) {
    row.result().setContent(QString::fromStdString(NumberFormatters::nf(*result)), style.result,
                            qColor(text.result.color), true);
    row.copyButton().setAction(std::move(copy));
    row.copyButton().setCopied(copied);
    row.copyButton().setVisible(true);
  } else {
    row.result().setContent(QStringLiteral("0"), style.result, qColor(text.resultEmpty.color), true);
    // The same button serves each draw, so the action of an earlier result is cleared as well as
    // hidden; otherwise it would still hold the old amount.
    row.copyButton().setAction(nullptr);
    row.copyButton().setVisible(false);
  }
  row.baseSelector().setCode(QString::fromStdString(baseCode));
  // Comes last, once the texts, the button's visibility and the base code are all in place.
  row.relayout();
}

void showHeader(TextLine& header, const PanelStyle& style, const std::string& text) {
  header.setContent(QString::fromStdString(text), style.sectionHeader, qColor(style.theme.text.sectionHeader.color));
  // No layout does this, and a text longer than the one before would be cut off at the old size.
  header.resize(header.sizeHint());
}

void showRow(ConversionRow& row, const RowModel& model, std::function<void()> copy, bool copied) {
  // Filled from scratch on each call, so nothing of the row's previous currency or copied mark
  // carries over. The row gets it all in one setContent call.
  ConversionRow::Content content;
  content.code = QString::fromStdString(model.code);
  content.badge = QString::fromStdString(model.badge);
  content.emphasised = model.emphasised;
  content.title = QString::fromStdString(model.title);
  content.subtitle = QString::fromStdString(model.subtitle);
  content.outdated = model.outdated;
  content.value = QString::fromStdString(model.value);
  content.change = QString::fromStdString(model.change);
  // Worked out from the whole model, not from the converted texts above.
  content.spoken = QString::fromStdString(spokenRow(model));
  content.copy = std::move(copy);
  content.copied = copied;
  row.setContent(std::move(content));
}

}  // namespace orvanta
