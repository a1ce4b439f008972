#pragma once

#include <QString>

namespace orvanta {

// The panel's own text faces, "Orvanta Text": Inter's weights cut down to
// the characters the panel shows, kept as one collection in
// ../share/orvanta/fonts beside the program (installed and in the build
// tree alike). The theme names the family ahead of Inter, so the panel
// draws the same glyphs from far smaller files.
inline const QString textFacesRelativePath = QStringLiteral("../share/orvanta/fonts/orvanta-text.otc");

// Adds the faces to Qt's font database; false when the file is missing or
// unreadable, and the theme's next family serves instead. Safe to call
// from a thread other than the GUI one, before the first text is laid out.
bool loadTextFaces(const QString& executableDir);

}  // namespace orvanta
