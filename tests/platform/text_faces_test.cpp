// The panel's own text faces: every weight the theme asks for comes from
// them, and they set the panel's texts exactly as the full Inter faces do.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QStringList>

#include <set>

#include "core/theme/app_theme.h"
#include "platform/desktop/text_faces.h"

namespace orvanta {
namespace {

// Texts of the kinds the panel shows: labels, names, figures, keys, signs.
const QStringList panelTexts = {
    QStringLiteral("Bolívares · Tasa oficial · Paralelo · Binance P2P"),
    QStringLiteral("EQUIVALE A · moneda base · copiar · cerrar"),
    QStringLiteral("así lo abres o lo ocultas cuando quieras"),
    QStringLiteral("Ctrl + Alt + Espacio — Orvanta"),
    QStringLiteral("100 × 3 + 980 = 1.280,00; 119.500,50 ÷ 2 − 1"),
    QStringLiteral("(0,6472) 36,50 % ± … → ⏎ ESC Tab"),
    QStringLiteral("Bs $ € Ξ ₮ USDT EUR ETH USD VES"),
    QStringLiteral("ñÑáéíóúÁÉÍÓÚüÜ¿¡"),
    QStringLiteral("▲ 0,60 % ▼ 1,25 % · lun 21/12: 784,66 · mié sáb"),
};

// The set folds equal weights together, so each face is tested once however many styles share it.
// The styles are reached by pointer into the local copy `text`, so those pointers must not outlive
// this function.
std::set<int> themeWeights() {
  const PanelTextStyles text = AppTheme::dark().text;
  std::set<int> weights;
  for (const TextStyle* style : {&text.input, &text.inputHint, &text.equalsSign, &text.result, &text.resultEmpty,
                                 &text.baseCode, &text.sectionHeader, &text.rowTitle, &text.rowSubtitle,
                                 &text.rowValue, &text.rowChange, &text.badgeFirst, &text.badge, &text.escPill,
                                 &text.footerKeyCap,
                                 &text.footerLabel, &text.bannerKeyCap, &text.bannerSentence}) {
    weights.insert(style->weight);
  }
  return weights;
}

// The weight the face's own OS/2 table gives, whatever Qt was asked for.
int weightClass(const QRawFont& font) {
  // The weight sits in bytes 4 and 5 of the table, high byte first: 0x01 0x90 gives 256 + 144 =
  // 400. Without the casts a signed char would turn 0x90 negative and spoil the result.
  const QByteArray os2 = font.fontTable("OS/2");
  // A missing or cut-off table gives 0, which equals no real weight, so the comparison fails
  // instead of reading past the end.
  if (os2.size() < 6) return 0;
  return (static_cast<unsigned char>(os2[4]) << 8) | static_cast<unsigned char>(os2[5]);
}

QFont face(const QString& family, int weight) {
  QFont font(family);
  // The size is fixed in pixels, so two faces compared with each other are measured at the same
  // scale.
  font.setPixelSize(21);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

class TextFaces : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, since the faces stay registered for the whole
  // program.
  static void SetUpTestSuite() { ASSERT_TRUE(loadTextFaces(QStringLiteral(ORVANTA_EXECUTABLE_DIR))); }
};

TEST_F(TextFaces, AreMissingQuietlyWhereTheProgramHasNone) {
  // The suite's faces are already loaded here, so only the returned value can show that this
  // directory gave nothing.
  EXPECT_FALSE(loadTextFaces(QStringLiteral("/nonexistent/bin")));
}

TEST_F(TextFaces, ServeEveryWeightOfTheThemeInItsFamilyOrder) {
  QStringList families;
  for (const auto& family : AppTheme::dark().fontFamilies) families << QString::fromStdString(family);
  for (int weight : themeWeights()) {
    QFont font = face(families.first(), weight);
    // Replaces the single family with the theme's whole list, so that the match runs through the
    // same order of fallbacks.
    font.setFamilies(families);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Orvanta Text")) << "weight " << weight;
    // The face actually drawn with, not the one asked for.
    const QRawFont drawn = QRawFont::fromFont(font);
    EXPECT_EQ(drawn.familyName(), QStringLiteral("Orvanta Text")) << "weight " << weight;
    // The family name is the same for every weight, so only the font's own table can show that a
    // nearby weight was put in its place.
    EXPECT_EQ(weightClass(drawn), weight) << "a face of its own, not a neighbour's";
  }
}

TEST_F(TextFaces, HoldEveryCharacterThePanelShows) {
  const QFontMetricsF metrics(face(QStringLiteral("Orvanta Text"), 400));
  for (const QString& text : panelTexts) {
    // Whole code points are taken, so a character stored as two UTF-16 units would not be looked
    // up as two halves.
    for (const char32_t character : text.toUcs4()) {
      EXPECT_TRUE(metrics.inFontUcs4(character)) << "U+" << std::hex << static_cast<unsigned>(character);
    }
  }
}

TEST_F(TextFaces, SetThePanelsTextsAsTheFullInterFacesDo) {
  for (int weight : themeWeights()) {
    const QFontMetricsF cut(face(QStringLiteral("Orvanta Text"), weight));
    const QFontMetricsF full(face(QStringLiteral("Inter"), weight));
    // Where Inter is not installed Qt quietly picks another family, and the comparisons below
    // would measure against the wrong face. The test stops here instead.
    ASSERT_EQ(QFontInfo(face(QStringLiteral("Inter"), weight)).family(), QStringLiteral("Inter"));
    for (const QString& text : panelTexts) {
      EXPECT_DOUBLE_EQ(cut.horizontalAdvance(text), full.horizontalAdvance(text)) << weight << ": " << text.toStdString();
      EXPECT_EQ(cut.boundingRect(text), full.boundingRect(text)) << weight << ": " << text.toStdString();
    }
    EXPECT_DOUBLE_EQ(cut.ascent(), full.ascent());
    EXPECT_DOUBLE_EQ(cut.descent(), full.descent());
    EXPECT_DOUBLE_EQ(cut.lineSpacing(), full.lineSpacing());
  }
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin when it is built. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
