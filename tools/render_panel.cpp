// Draws the launcher panel offscreen with fixture data, one PNG per state
// at device pixel ratios 1 and 2.
//
//   render_panel [output directory]      (default: docs/screenshots)

#include <QApplication>
#include <QDir>

#include <cstdio>

#include "panel_scenes.h"
#include "platform/desktop/text_faces.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The program's own faces, as it loads them; found from the build tree's
  // tools folder as from the installed bin folder.
  if (!orvanta::loadTextFaces(QApplication::applicationDirPath())) {
    std::fprintf(stderr, "no text faces beside %s\n", qPrintable(QApplication::applicationDirPath()));
    return 1;
  }
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
    return 1;
  }

  bool ok = true;
  for (const auto& scene : orvanta::scenes::all()) {
    const auto shots = orvanta::scenes::render(scene);
    const QString base = out.filePath(QString::fromLatin1(scene.name));
    const bool wrote = !shots.once.isNull() && shots.once.save(base + "@1x.png") && shots.twice.save(base + "@2x.png");
    std::printf("%s %s\n", wrote ? "wrote" : "FAILED", qPrintable(base));
    ok &= wrote;
  }
  return ok ? 0 : 1;
}
