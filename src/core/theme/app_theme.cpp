/*
 * Builds the dark theme as one plain value, with colours, fills, text styles and metrics filled in
 * group by group. Shared constants and two small helpers feed several groups, so changing one
 * constant moves each role that uses it, while roles written as literals stay as they are.
 */
#include "core/theme/app_theme.h"

namespace orvanta {

namespace {

constexpr Argb kPrimary = 0xFFE87722;
constexpr Argb kText = 0xFFF4F4F6;
constexpr Argb kMuted = 0xFF76767F;
constexpr Argb kSoft = 0xFFA9A9B2;
constexpr Argb kAccent = 0xFFFFA24A;
constexpr Argb kWhite = 0xFFFFFFFF;

// A colour at a fraction of full opacity, rounded to the nearest alpha.
constexpr Argb withOpacity(Argb color, double opacity) {
  // Adding 0.5 before the cast, which truncates, rounds to nearest: 0.08 gives 20.9 and so 20
  // (0x14). The opacity must lie between 0 and 1, or the alpha no longer fits its byte.
  const auto alpha = static_cast<Argb>(opacity * 255.0 + 0.5);
  // The colour's own alpha is replaced, not multiplied.
  return (alpha << 24) | (color & 0x00FFFFFFu);
}

constexpr TextStyle style(double size, int weight, Argb color, double letterSpacing = 0,
                          bool tabular = false) {
  return TextStyle{size, weight, color, letterSpacing, tabular};
}

}  // namespace

AppTheme AppTheme::dark() {
  AppTheme theme{};
  theme.brightness = Brightness::dark;
  theme.fontFamilies = {"Segoe UI Variable", "Segoe UI", "Orvanta Text", "Inter", "Roboto"};
  // Designated initializers must keep the order of the struct's members. A role left out would
  // become 0, which is fully transparent.
  theme.colors = ColorScheme{
      .primary = kPrimary,
      .onPrimary = 0xFF000000,
      .secondary = 0xFFFFA24A,
      .onSecondary = 0xFF000000,
      .error = 0xFFCF6679,
      .onError = 0xFF000000,
      .surface = 0xF7202022,
      .onSurface = kWhite,
      .background = 0xFF121212,
      .onBackground = kWhite,
  };
  // Same RGB as the card below, but with full alpha, where the card has 0xF7.
  theme.pageBackground = 0xFF202022;
  theme.bodyText = kText;
  theme.panel = PanelPalette{
      .card = 0xF7202022,
      .hairline = 0x17FFFFFF,
      .text = kText,
      .muted = kMuted,
      .soft = kSoft,
      .accent = kAccent,
      .emphasis = 0x29E87722,
  };
  theme.fills = PanelFills{
      .badgeGradientStart = 0xFFFFA24A,
      .badgeGradientEnd = 0xFFC15A12,
      .badgeGradientText = kWhite,
      .badge = withOpacity(kWhite, 0.08),
      .footerKeyCap = withOpacity(kWhite, 0.08),
      .bannerKeyCap = withOpacity(kWhite, 0.12),
      .copyAtRest = withOpacity(kWhite, 0.06),
      .copyCopied = withOpacity(kPrimary, 0.18),
      .pillOutline = 0x29FFFFFF,
      .equalsSign = withOpacity(kText, 0.40),
  };
  // result and resultEmpty differ only in colour, so swapping them keeps size, weight and spacing.
  // equalsSign repeats the colour in fills.equalsSign; a change to one needs the other.
  theme.text = PanelTextStyles{
      .input = style(21, 400, kText, 0, true),
      .inputHint = style(21, 300, kMuted),
      .equalsSign = style(26, 200, withOpacity(kText, 0.40)),
      .result = style(34, 300, kText, -0.5, true),
      .resultEmpty = style(34, 300, kMuted, -0.5, true),
      .baseCode = style(14, 600, kAccent),
      .sectionHeader = style(10.5, 600, kMuted, 0.7),
      .rowTitle = style(13, 600, kText),
      .rowSubtitle = style(10.5, 400, kMuted),
      .rowValue = style(16, 500, kText, 0, true),
      .rowChange = style(10.5, 500, kSoft, 0, true),
      .badgeFirst = style(12, 700, kWhite),
      .badge = style(12, 700, kSoft),
      .escPill = style(10, 600, kSoft),
      .footerKeyCap = style(10.5, 600, kSoft),
      .footerLabel = style(10.5, 400, kMuted),
      .bannerKeyCap = style(11, 700, kText),
      .bannerSentence = style(11.5, 400, kSoft),
  };
  // The sizes and durations are the defaults in the struct's declaration.
  theme.metrics = PanelMetrics{};
  return theme;
}

}  // namespace orvanta
