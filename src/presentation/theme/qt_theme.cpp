#include "presentation/theme/qt_theme.h"

#include <QApplication>
#include <QScreen>
#include <QStringList>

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
  font.setPointSizeF(style.size * 72.0 / logicalDpi());
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  if (style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QPalette paletteFor(const AppTheme& theme) {
  const auto& c = theme.colors;
  QPalette palette;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, qColor(c.background));
    palette.setColor(group, QPalette::WindowText, qColor(c.onBackground));
    palette.setColor(group, QPalette::Base, qColor(c.surface));
    palette.setColor(group, QPalette::AlternateBase, qColor(c.surface));
    palette.setColor(group, QPalette::Text, qColor(theme.bodyText));
    palette.setColor(group, QPalette::Button, qColor(c.surface));
    palette.setColor(group, QPalette::ButtonText, qColor(c.onSurface));
    palette.setColor(group, QPalette::BrightText, qColor(c.error));
    palette.setColor(group, QPalette::Highlight, qColor(c.primary));
    palette.setColor(group, QPalette::HighlightedText, qColor(c.onPrimary));
    palette.setColor(group, QPalette::Link, qColor(c.secondary));
    palette.setColor(group, QPalette::ToolTipBase, qColor(c.surface));
    palette.setColor(group, QPalette::ToolTipText, qColor(c.onSurface));
    palette.setColor(group, QPalette::PlaceholderText, qColor(theme.panel.muted));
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

namespace orvanta {

const PanelStyle& PanelStyle::get() {
  static const PanelStyle style = [] {
    PanelStyle s;
    s.theme = AppTheme::dark();
    const auto& t = s.theme.text;
    s.input = fontFor(s.theme, t.input);
    s.inputHint = fontFor(s.theme, t.inputHint);
    s.equalsSign = fontFor(s.theme, t.equalsSign);
    s.result = fontFor(s.theme, t.result);
    s.baseCode = fontFor(s.theme, t.baseCode);
    s.sectionHeader = fontFor(s.theme, t.sectionHeader);
    s.rowTitle = fontFor(s.theme, t.rowTitle);
    s.rowSubtitle = fontFor(s.theme, t.rowSubtitle);
    s.rowValue = fontFor(s.theme, t.rowValue);
    s.badge = fontFor(s.theme, t.badge);
    s.escPill = fontFor(s.theme, t.escPill);
    s.footerKeyCap = fontFor(s.theme, t.footerKeyCap);
    s.footerLabel = fontFor(s.theme, t.footerLabel);
    s.bannerKeyCap = fontFor(s.theme, t.bannerKeyCap);
    s.bannerSentence = fontFor(s.theme, t.bannerSentence);
    return s;
  }();
  return style;
}

}  // namespace orvanta
