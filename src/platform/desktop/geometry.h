#pragma once

#include <optional>

namespace orvanta {

// Logical pixels throughout; the services convert to device pixels.
struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One display as the screen service reports it. The work area is the part
// left free by panels and docks; a platform may not know it.
struct Display {
  Size size;
  std::optional<Point> workAreaOrigin;
  std::optional<Size> workAreaSize;
  friend bool operator==(const Display&, const Display&) = default;
};

}  // namespace orvanta
