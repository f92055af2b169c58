// Rectangle and region arithmetic.
#include "kit/geometry.h"

#include <algorithm>

namespace kit {

Rectangle Rectangle::Intersection(const Rectangle& other) const {
  int l = std::max(left, other.left), t = std::max(top, other.top);
  int r = std::min(Right(), other.Right()), b = std::min(Bottom(), other.Bottom());
  // Rectangles that merely touch, such as {0, 0, 10, 10} and {10, 0, 5, 5}, share no pixel: l and
  // r are both 10.
  if (r <= l || b <= t) return {};
  return {l, t, r - l, b - t};
}

Rectangle Rectangle::Union(const Rectangle& other) const {
  // An empty operand is skipped, or its corner would stretch the result.
  if (IsEmpty()) return other;
  if (other.IsEmpty()) return *this;
  int l = std::min(left, other.left), t = std::min(top, other.top);
  int r = std::max(Right(), other.Right()), b = std::max(Bottom(), other.Bottom());
  return {l, t, r - l, b - t};
}

Rectangle Region::Bounds() const {
  // Starts empty, which Union ignores, so an empty region gives an empty rectangle.
  Rectangle bounds;
  for (const Rectangle& r : rects_) bounds = bounds.Union(r);
  return bounds;
}

}  // namespace kit
