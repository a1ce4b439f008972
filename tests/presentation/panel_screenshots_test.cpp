// The panel drawn now against the committed screenshots of its states,
// drawn the same way by tools/render_panel: a changed colour, size, weight
// or layout shows here as changed pixels. After a change meant to alter
// the look, run render_panel again and commit the pictures with it.

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "panel_scenes.h"
#include "platform/desktop/text_faces.h"

namespace orvanta::scenes {

void PrintTo(const Scene& scene, std::ostream* os) {
  *os << scene.name;
}

namespace {

struct Difference {
  int pixels = 0;    // off by more than a step in some channel
  int steps = 0;     // off by one step at most
  int worst = 0;     // greatest difference in any channel
  QPoint first{-1, -1};
};

// Compares two pictures pixel by pixel, leaving out `skipped` (in the
// pictures' own pixels).
Difference compare(const QImage& actual, const QImage& expected, const QRect& skipped) {
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    const auto* got = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* want = reinterpret_cast<const QRgb*>(e.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (skipped.contains(x, y)) continue;
      const int off = std::max({std::abs(qRed(got[x]) - qRed(want[x])), std::abs(qGreen(got[x]) - qGreen(want[x])),
                                std::abs(qBlue(got[x]) - qBlue(want[x])), std::abs(qAlpha(got[x]) - qAlpha(want[x]))});
      d.worst = std::max(d.worst, off);
      if (off > 1) {
        if (d.pixels++ == 0) d.first = QPoint(x, y);
      } else if (off == 1) {
        ++d.steps;
      }
    }
  }
  return d;
}

class PanelScreenshots : public ::testing::TestWithParam<Scene> {};

TEST_P(PanelScreenshots, LookAsCommitted) {
  const Scene& scene = GetParam();
  const Shots shots = render(scene);
  ASSERT_FALSE(shots.once.isNull()) << "the panel never settled";
  const QDir committed(QStringLiteral(ORVANTA_SCREENSHOTS));
  for (const int ratio : {1, 2}) {
    SCOPED_TRACE("@" + std::to_string(ratio) + "x");
    const QString file = committed.filePath(QStringLiteral("%1@%2x.png").arg(QLatin1String(scene.name)).arg(ratio));
    const QImage expected(file);
    ASSERT_FALSE(expected.isNull()) << "cannot read " << file.toStdString();
    const QImage& actual = ratio == 1 ? shots.once : shots.twice;
    ASSERT_EQ(actual.size(), expected.size());
    const QRect caret(shots.caret.topLeft() * ratio, shots.caret.size() * ratio);
    const Difference d = compare(actual, expected, caret);
    // Blending may round a step apart on another processor's code path;
    // a whole surface a step off is a changed colour all the same.
    const int allowedSteps = actual.width() * actual.height() / 100;
    EXPECT_EQ(d.pixels, 0) << "the first at (" << d.first.x() << ", " << d.first.y() << "), off by up to " << d.worst;
    EXPECT_LE(d.steps, allowedSteps) << "pixels one step off";
    if (d.pixels != 0 || d.steps > allowedSteps) {
      const QString drawn = QDir::temp().filePath(QStringLiteral("%1@%2x.png").arg(QLatin1String(scene.name)).arg(ratio));
      actual.save(drawn);
      ADD_FAILURE() << "drawn now: " << drawn.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachState, PanelScreenshots, ::testing::ValuesIn(all()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace orvanta::scenes

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The faces the program draws with, as the render tool loads them.
  if (!orvanta::loadTextFaces(QStringLiteral(ORVANTA_EXECUTABLE_DIR))) {
    std::fprintf(stderr, "no text faces beside %s\n", ORVANTA_EXECUTABLE_DIR);
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
