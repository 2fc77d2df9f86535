// Small value types shared by the display tree, input and renderers.
#pragma once

#include <cmath>

namespace engine {

struct Color {
  double r = 1, g = 1, b = 1, a = 1;
};

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;  // top-left corner and size
  bool contains(Point p) const {
    return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
  }
  bool empty() const { return width <= 0 || height <= 0; }
  Rect intersect(const Rect& o) const;
};

// 2D affine transform: [a c tx; b d ty].
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine compose(double x, double y, double rotationDeg, double sx, double sy);
  Affine operator*(const Affine& o) const;
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine inverse() const;
  double scaleX() const { return std::hypot(a, b); }
  double scaleY() const { return std::hypot(c, d); }
  double rotationDeg() const;
};

}  // namespace engine
