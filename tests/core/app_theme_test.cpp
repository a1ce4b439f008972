// The dark theme against the panel's design values, written out here as
// numbers: a slip of one digit in a colour, size or weight shows nowhere
// else but on screen.

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace orvanta {
namespace {

// Gives the colour as "0x" and eight upper-case digits, alpha first, with leading zeros kept. This
// is the notation of the tables below, so a failed comparison can be read against them directly.
std::string hex(Argb colour) {
  // Two characters for "0x", eight digits and the closing zero make 11.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", colour);
  return text;
}

// Takes the dark theme once and walks through three tables: colours, text styles and measures. The
// checks are EXPECTs, so one run reports each value that differs instead of stopping at the first.
TEST(AppThemeDark, HoldsThePanelsDesignValues) {
  const AppTheme theme = AppTheme::dark();

  EXPECT_EQ(theme.brightness, Brightness::dark);
  // The program may put a face of its own into the chain, not reorder it.
  const std::vector<std::string> chain = {"Segoe UI Variable", "Segoe UI", "Inter", "Roboto"};
  // The position only moves forward: each search begins where the previous family was found. Other
  // families may therefore stand between these four, but one that comes too early is not found
  // again. Once a search has reached the end, the later ones fail too, so the first message is the
  // one to read.
  auto at = theme.fontFamilies.begin();
  for (const auto& family : chain) {
    at = std::find(at, theme.fontFamilies.end(), family);
    EXPECT_NE(at, theme.fontFamilies.end()) << family << " missing or out of order";
  }

  // Translucent fills as the colour with the alpha of their opacity,
  // rounded to the nearest: 6 % is 0x0F, 8 % 0x14, 12 % 0x1F, 18 % 0x2E,
  // 40 % 0x66.
  struct Colour {
    // Shown when the row fails, since the two colours alone would not tell which field is meant.
    const char* role;
    Argb actual;
    // Written as alpha, red, green, blue. For 18 % the alpha is 0.18 * 255 = 45.9, rounded to 46
    // or 0x2E, which put before E87722 gives 0x2EE87722.
    Argb expected;
  };
  const auto& c = theme.colors;
  const auto& p = theme.panel;
  const auto& f = theme.fills;
  const auto& t = theme.text;
  // The same colour may stand under several roles, such as 0xFFFFA24A for secondary, accent and
  // the start of the badge gradient. Each is a field of its own and is checked on its own.
  for (const Colour& colour : std::vector<Colour>{
           {"primary", c.primary, 0xFFE87722},
           {"on primary", c.onPrimary, 0xFF000000},
           {"secondary", c.secondary, 0xFFFFA24A},
           {"on secondary", c.onSecondary, 0xFF000000},
           {"error", c.error, 0xFFCF6679},
           {"on error", c.onError, 0xFF000000},
           {"surface", c.surface, 0xF7202022},
           {"on surface", c.onSurface, 0xFFFFFFFF},
           {"background", c.background, 0xFF121212},
           {"on background", c.onBackground, 0xFFFFFFFF},
           {"body text", theme.bodyText, 0xFFF4F4F6},

           {"card", p.card, 0xF7202022},
           {"hairline", p.hairline, 0x17FFFFFF},
           {"text", p.text, 0xFFF4F4F6},
           {"muted", p.muted, 0xFF76767F},
           {"soft", p.soft, 0xFFA9A9B2},
           {"accent", p.accent, 0xFFFFA24A},
           {"emphasis", p.emphasis, 0x29E87722},

           {"first badge, top left", f.badgeGradientStart, 0xFFFFA24A},
           {"first badge, bottom right", f.badgeGradientEnd, 0xFFC15A12},
           {"first badge's text", f.badgeGradientText, 0xFFFFFFFF},
           {"badge: white at 8 %", f.badge, 0x14FFFFFF},
           {"footer key cap: white at 8 %", f.footerKeyCap, 0x14FFFFFF},
           {"banner key cap: white at 12 %", f.bannerKeyCap, 0x1FFFFFFF},
           {"copy control at rest: white at 6 %", f.copyAtRest, 0x0FFFFFFF},
           {"copy control copied: primary at 18 %", f.copyCopied, 0x2EE87722},
           {"ESC pill's outline", f.pillOutline, 0x29FFFFFF},
           {"\"=\": text at 40 %", f.equalsSign, 0x66F4F4F6},
       }) {
    // Compared as text, because a mismatch between plain integers would be printed in decimal.
    EXPECT_EQ(hex(colour.actual), hex(colour.expected)) << colour.role;
  }

  // One text style with the five properties it must have. A new property of a style is covered
  // only once it has a column here and a check in the loop.
  struct Role {
    const char* name;
    // Refers into `theme`, which outlives the loop, so no style is copied.
    const TextStyle& actual;
    double size;
    int weight;
    Argb colour;
    double letterSpacing;
    bool tabular;
  };
  for (const Role& role : std::vector<Role>{
           {"input", t.input, 21, 400, 0xFFF4F4F6, 0, true},
           {"input hint (the input's size)", t.inputHint, 21, 300, 0xFF76767F, 0, false},
           {"\"=\"", t.equalsSign, 26, 200, 0x66F4F4F6, 0, false},
           {"result", t.result, 34, 300, 0xFFF4F4F6, -0.5, true},
           {"result without a value", t.resultEmpty, 34, 300, 0xFF76767F, -0.5, true},
           {"base code", t.baseCode, 14, 600, 0xFFFFA24A, 0, false},
           {"section header", t.sectionHeader, 10.5, 600, 0xFF76767F, 0.7, false},
           {"row title", t.rowTitle, 13, 600, 0xFFF4F4F6, 0, false},
           {"row subtitle", t.rowSubtitle, 10.5, 400, 0xFF76767F, 0, false},
           {"row value", t.rowValue, 16, 500, 0xFFF4F4F6, 0, true},
           {"row change", t.rowChange, 10.5, 500, 0xFFA9A9B2, 0, true},
           {"first row's badge", t.badgeFirst, 12, 700, 0xFFFFFFFF, 0, false},
           {"badge", t.badge, 12, 700, 0xFFA9A9B2, 0, false},
           {"ESC pill", t.escPill, 10, 600, 0xFFA9A9B2, 0, false},
           {"footer key cap", t.footerKeyCap, 10.5, 600, 0xFFA9A9B2, 0, false},
           {"footer label", t.footerLabel, 10.5, 400, 0xFF76767F, 0, false},
           {"banner key cap", t.bannerKeyCap, 11, 700, 0xFFF4F4F6, 0, false},
           {"banner sentence", t.bannerSentence, 11.5, 400, 0xFFA9A9B2, 0, false},
       }) {
    // Adds the role's name to a failure of the five checks below, which would otherwise look alike
    // for each row.
    SCOPED_TRACE(role.name);
    EXPECT_EQ(role.actual.size, role.size);
    EXPECT_EQ(role.actual.weight, role.weight);
    EXPECT_EQ(hex(role.actual.color), hex(role.colour));
    // Exact comparison of doubles works because both sides come from the same decimal literal. 0.7
    // has no exact binary form, so a theme that kept it as a float would fail here, while -0.5
    // would still pass.
    EXPECT_EQ(role.actual.letterSpacing, role.letterSpacing);
    EXPECT_EQ(role.actual.tabularDigits, role.tabular);
  }

  struct Measure {
    const char* name;
    // A double for lengths and times alike. The two durations are cast in their rows, because
    // braces refuse to turn a non-constant integer into a double implicitly.
    double actual;
    double expected;
  };
  const auto& m = theme.metrics;
  for (const Measure& measure : std::vector<Measure>{
           {"card radius", m.cardRadius, 16},
           {"hairline width", m.hairlineWidth, 1},
           {"row radius", m.rowRadius, 11},
           {"badge size", m.badgeSize, 30},
           {"badge radius", m.badgeRadius, 8},
           {"copy control size", m.copyControlSize, 30},
           {"copy control radius", m.copyControlRadius, 8},
           {"copy icon", m.copyIconSize, 15},
           {"magnifier", m.magnifierSize, 19},
           {"chevron", m.chevronSize, 15},
           {"banner's close icon", m.closeIconSize, 15},
           {"margin round the close icon", m.closeIconMargin, 4},
           {"banner key cap radius", m.bannerKeyCapRadius, 5},
           {"ESC pill radius", m.pillRadius, 6},
           {"footer key cap radius", m.footerKeyCapRadius, 4},
           {"caret width", m.caretWidth, 1.5},
           {"badge to title", m.badgeToTitleGap, 14},
           {"value to copy control", m.valueToCopyGap, 6},
           {"between footer hints", m.footerHintGap, 16},
           {"fade-in, ms", static_cast<double>(m.fadeInMs), 220},
           {"copied mark, ms", static_cast<double>(m.copiedMarkMs), 1100},
       }) {
    // The comparison is exact here too; the fractional measure, 1.5, has an exact binary form.
    EXPECT_EQ(measure.actual, measure.expected) << measure.name;
  }
}

}  // namespace
}  // namespace orvanta
