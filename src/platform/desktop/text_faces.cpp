#include "platform/desktop/text_faces.h"

#include <QDir>
#include <QFontDatabase>

namespace orvanta {

bool loadTextFaces(const QString& executableDir) {
  // One file for every weight, so one call registers them all at once:
  // text laid out meanwhile on another thread never sees some weights
  // of the family and not others.
  return QFontDatabase::addApplicationFont(QDir(executableDir).filePath(textFacesRelativePath)) != -1;
}

}  // namespace orvanta
