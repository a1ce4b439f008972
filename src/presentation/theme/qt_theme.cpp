/*
 * Turns the toolkit-free theme into Qt's fonts and palette. fontFor builds the complete font of
 * one text style, while applyTheme sets application-wide defaults: the palette, and a font that
 * has the theme's families but keeps Qt's own size and weight. Both read the family chain through
 * familiesOf, so that styled and default text fall back alike.
 */
#include "presentation/theme/qt_theme.h"

#include <QApplication>
#include <QScreen>
#include <QStringList>

#include <utility>

namespace orvanta {

namespace {

qreal logicalDpi() {
  if (auto* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
  return 96.0;
}

QStringList familiesOf(const AppTheme& theme) {
  QStringList families;
  for (const auto& family : theme.fontFamilies) families << QString::fromStdString(family);
  return families;
}

}  // namespace

QFont fontFor(const AppTheme& theme, const TextStyle& style) {
  QFont font;
  font.setFamilies(familiesOf(theme));
  // A point is 1/72 inch, so a style of 13.5 pixels at 96 DPI becomes 13.5 * 72 / 96 = 10.125
  // points, which Qt draws as 13.5 pixels again.
  font.setPointSizeF(style.size * 72.0 / logicalDpi());
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  if (style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QPalette paletteFor(const AppTheme& theme) {
  const auto& c = theme.colors;
  // Roles the theme leaves out keep Qt's defaults.
  const std::pair<QPalette::ColorRole, Argb> roles[] = {
      {QPalette::Window, c.background},     {QPalette::WindowText, c.onBackground},
      {QPalette::Base, c.surface},          {QPalette::AlternateBase, c.surface},
      {QPalette::Text, theme.bodyText},     {QPalette::Button, c.surface},
      {QPalette::ButtonText, c.onSurface},  {QPalette::BrightText, c.error},
      {QPalette::Highlight, c.primary},     {QPalette::HighlightedText, c.onPrimary},
      {QPalette::Link, c.secondary},        {QPalette::ToolTipBase, c.surface},
      {QPalette::ToolTipText, c.onSurface}, {QPalette::PlaceholderText, theme.panel.muted},
  };
  QPalette palette;
  // Set for all three groups, so that a disabled or inactive widget keeps the same colours as an
  // active one.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const auto& [role, argb] : roles) palette.setColor(group, role, qColor(argb));
  }
  return palette;
}

void applyTheme(const AppTheme& theme) {
  QApplication::setPalette(paletteFor(theme));
  QFont font;
  font.setFamilies(familiesOf(theme));
  QApplication::setFont(font);
}

}  // namespace orvanta
