#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace orvanta {

struct PanelStyle;
class CardView;
class ConversionRow;
class ExpressionInput;
class IconView;
class KeyCap;
class ResultRow;
class TextLine;
struct RowModel;

// The panel's sections, each made once and appended to the card's column
// top to bottom. What they are never changes; what they show is set on
// every draw through the show functions below.
struct SectionSlot {
  const PanelStyle& style;
  CardView& card;
  QVBoxLayout& column;
};

// The keys the banner names until the desktop says it bound others.
inline const QString hotkeyCapText = QStringLiteral("Ctrl + Alt + Espacio");

// The hint for the hotkey, with the control that dismisses it.
struct HotkeyBanner {
  QWidget* strip;
  KeyCap* keys;
  TextLine* sentence;
  IconView* close;
};
HotkeyBanner addHotkeyBanner(const SectionSlot& slot);
// The banner's words after the keys: what they do, or, when `held`, that
// another program holds them and what to do about it.
void setBannerSentence(TextLine& sentence, const PanelStyle& style, bool held);

// What the banner says while the panel waits for a new summoning key:
// what to press, or why the keys just pressed (which the banner's key cap
// names, except for `listening` and `keyWithoutName`) are no new key.
enum class KeyChoiceNotice { listening, keyAlone, keyWithoutName, trying, held, refused };
void setKeyChoiceSentence(TextLine& sentence, const PanelStyle& style, KeyChoiceNotice notice);
// The same as a screen reader says it, with the keys in spoken words.
QString spokenKeyChoice(KeyChoiceNotice notice, const QString& spokenKeys);
// What a screen reader hears once the new keys summon the panel.
QString spokenKeyChange(const QString& spokenKeys);
// The banner's name while it shows only the hint.
inline const QString hotkeyBannerName = QStringLiteral("Aviso del atajo de teclado");

// The magnifier, the expression input with its hint, and the "ESC" pill.
ExpressionInput& addInputRow(const SectionSlot& slot);

// The result row and the hairline under it.
ResultRow& addResultRow(const SectionSlot& slot);

// The line above the list that names what the rows show.
TextLine& addHeader(const SectionSlot& slot);

// The scrolling list of `count` currency rows.
std::vector<ConversionRow*> addRowList(const SectionSlot& slot, int count);

// The key hints along the bottom edge.
void addFooter(const SectionSlot& slot);

// What the sections show. A copy action is empty where there is nothing to
// copy; `copied` puts the check mark on its control.

// The result, or a muted "0" without one, and the base code.
void showResult(ResultRow& row, const PanelStyle& style, std::optional<double> result, const std::string& baseCode,
                std::function<void()> copy, bool copied);

void showHeader(TextLine& header, const PanelStyle& style, const std::string& text);

void showRow(ConversionRow& row, const RowModel& model, std::function<void()> copy, bool copied);

}  // namespace orvanta
