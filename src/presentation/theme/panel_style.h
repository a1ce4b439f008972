#pragma once

#include <QFont>

#include "core/theme/app_theme.h"

namespace orvanta {

// A theme with its fonts resolved for the running application: everything
// the panel's parts draw with. Made once where the panel is mounted and
// handed down by reference.
struct PanelStyle {
  AppTheme theme;
  QFont input;
  QFont inputHint;
  QFont equalsSign;
  QFont result;
  QFont baseCode;
  QFont sectionHeader;
  QFont rowTitle;
  QFont rowSubtitle;
  QFont rowValue;
  QFont rowChange;
  QFont badge;
  QFont escPill;
  QFont footerKeyCap;
  QFont footerLabel;
  QFont bannerKeyCap;
  QFont bannerSentence;

  // Needs a running QGuiApplication: font sizes follow the screen's DPI.
  static PanelStyle make(const AppTheme& theme);
};

}  // namespace orvanta
