/*
 * Clips rectangles and does the transform maths behind drawing and hit testing.
 */
#include "engine/geometry.h"

#include <algorithm>
#include <numbers>

namespace engine {

Rect Rect::intersect(const Rect& o) const {
  double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  double x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Rectangles that do not overlap give a size of 0, never a negative one.
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

Affine Affine::compose(double x, double y, double rotationDeg, double sx, double sy) {
  double r = rotationDeg * std::numbers::pi / 180.0;
  double cs = std::cos(r), sn = std::sin(r);
  return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
}

// Applies `o` first, then this one, hence parent * child.
Affine Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::inverse() const {
  double det = a * d - b * c;
  // A zero scale cannot be undone: every point then maps to (0, 0) instead of dividing by zero.
  if (det == 0) return {0, 0, 0, 0, 0, 0};
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

double Affine::rotationDeg() const {
  return std::atan2(b, a) * 180.0 / std::numbers::pi;
}

}  // namespace engine
