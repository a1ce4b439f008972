#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "core/theme/app_theme.h"

namespace orvanta {

// Bridges the toolkit-free theme to Qt's palette and fonts.

inline QColor qColor(Argb argb) {
  return QColor::fromRgba(static_cast<QRgb>(argb));
}

// The theme's family chain at the style's size, weight and spacing.
// Fractional pixel sizes go through point sizes at the screen's logical
// DPI, since QFont only takes whole pixels.
QFont fontFor(const AppTheme& theme, const TextStyle& style);

// The application palette of a theme.
QPalette paletteFor(const AppTheme& theme);

// Installs the theme's palette and font chain on the running application.
void applyTheme(const AppTheme& theme);

}  // namespace orvanta
