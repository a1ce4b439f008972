#pragma once

// The application's one theme as plain data, so the core stays free of the
// toolkit: the presentation layer turns it into a palette and fonts.

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta {

using Argb = std::uint32_t;

enum class Brightness { light, dark };

// A text style: size in logical pixels (fractional sizes are allowed),
// weight on the 100 to 900 scale, colour and extra letter spacing.
struct TextStyle {
  double size = 14;
  int weight = 400;
  Argb color = 0xFFFFFFFF;
  double letterSpacing = 0;
  bool tabularDigits = false;
};

// Colour roles of the application as a whole.
struct ColorScheme {
  Argb primary;
  Argb onPrimary;
  Argb secondary;
  Argb onSecondary;
  Argb error;
  Argb onError;
  Argb surface;
  Argb onSurface;
  Argb background;
  Argb onBackground;
};

// The panel's named colours.
struct PanelPalette {
  Argb card;
  Argb hairline;
  Argb text;
  Argb muted;
  Argb soft;
  Argb accent;
  Argb emphasis;
};

// Fills that are not one of the named colours. Translucent whites are
// written out as ARGB with the alpha of their opacity.
struct PanelFills {
  Argb badgeGradientStart;  // top left of the first row's badge
  Argb badgeGradientEnd;    // bottom right
  Argb badgeGradientText;
  Argb badge;                // white at 8 %
  Argb footerKeyCap;         // white at 8 %
  Argb bannerKeyCap;         // white at 12 %
  Argb copyAtRest;           // white at 6 %
  Argb copyCopied;           // primary at 18 %
  Argb pillOutline;
  Argb equalsSign;           // Text at 40 %
};

struct PanelTextStyles {
  TextStyle input;
  TextStyle inputHint;  // size follows the input's
  TextStyle equalsSign;
  TextStyle result;     // colour is Text with a result
  TextStyle resultEmpty;
  TextStyle baseCode;
  TextStyle sectionHeader;
  TextStyle rowTitle;
  TextStyle rowSubtitle;
  TextStyle rowValue;
  TextStyle rowChange;  // how much a rate moved: neither good nor bad news
  TextStyle badgeFirst;
  TextStyle badge;
  TextStyle escPill;
  TextStyle footerKeyCap;
  TextStyle footerLabel;
  TextStyle bannerKeyCap;
  TextStyle bannerSentence;
};

// Sizes and radii in logical pixels, durations in milliseconds.
struct PanelMetrics {
  double cardRadius = 16;
  double hairlineWidth = 1;
  double rowRadius = 11;
  double badgeSize = 30;
  double badgeRadius = 8;
  double copyControlSize = 30;
  double copyControlRadius = 8;
  double copyIconSize = 15;
  double magnifierSize = 19;
  double chevronSize = 15;
  double closeIconSize = 15;
  double closeIconMargin = 4;
  double bannerKeyCapRadius = 5;
  double pillRadius = 6;
  double footerKeyCapRadius = 4;
  double caretWidth = 1.5;
  double badgeToTitleGap = 14;
  double valueToCopyGap = 6;
  double footerHintGap = 16;
  int fadeInMs = 220;
  int copiedMarkMs = 1100;
};

struct AppTheme {
  Brightness brightness;
  std::vector<std::string> fontFamilies;
  ColorScheme colors;
  // The opaque page the root lays under the card.
  Argb pageBackground;
  Argb bodyText;
  PanelPalette panel;
  PanelFills fills;
  PanelTextStyles text;
  PanelMetrics metrics;

  static AppTheme dark();
};

}  // namespace orvanta
