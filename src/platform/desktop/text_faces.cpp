#include "platform/desktop/text_faces.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace orvanta {

bool loadTextFaces(const QString& executableDir) {
  QFile file(QDir(executableDir).filePath(textFacesRelativePath));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Handed over as data rather than as a path: FreeType maps a file once
  // per face, so each of the six faces would keep its own resident copy of
  // the whole collection, while the data is shared by all six. One call for
  // every weight also registers them at once: text laid out meanwhile on
  // another thread never sees some weights of the family and not others.
  return QFontDatabase::addApplicationFontFromData(file.readAll()) != -1;
}

}  // namespace orvanta
