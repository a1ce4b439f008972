/*
 * Resolves a theme's text styles into fonts through fontFor and returns them together with a copy
 * of the theme, so that widgets can measure and paint without building a font each time.
 */
#include "presentation/theme/panel_style.h"

#include "presentation/theme/qt_theme.h"

namespace orvanta {

PanelStyle PanelStyle::make(const AppTheme& theme) {
  const auto& text = theme.text;
  // Sizes are worked out at the screen's DPI at this moment; a PanelStyle already made keeps them
  // if the DPI changes later.
  const auto font = [&theme](const TextStyle& style) { return fontFor(theme, style); };
  return PanelStyle{
      .theme = theme,
      .input = font(text.input),
      .inputHint = font(text.inputHint),
      .equalsSign = font(text.equalsSign),
      .result = font(text.result),
      .baseCode = font(text.baseCode),
      .sectionHeader = font(text.sectionHeader),
      .rowTitle = font(text.rowTitle),
      .rowSubtitle = font(text.rowSubtitle),
      .rowValue = font(text.rowValue),
      .rowChange = font(text.rowChange),
      .badge = font(text.badge),
      .escPill = font(text.escPill),
      .footerKeyCap = font(text.footerKeyCap),
      .footerLabel = font(text.footerLabel),
      .bannerKeyCap = font(text.bannerKeyCap),
      .bannerSentence = font(text.bannerSentence),
  };
}

}  // namespace orvanta
