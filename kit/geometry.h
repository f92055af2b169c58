// Points, sizes, rectangles, regions and colours of the GUI kit.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point, Point) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size, Size) = default;
};

// A rectangle of pixels: left and top inclusive, width and height in pixels.
struct Rectangle {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  constexpr Rectangle() = default;
  constexpr Rectangle(int l, int t, int w, int h) : left(l), top(t), width(w), height(h) {}
  constexpr Rectangle(Point p, Size s) : left(p.x), top(p.y), width(s.width), height(s.height) {}
  int Right() const { return left + width; }    // one past the last column
  int Bottom() const { return top + height; }   // one past the last row
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool Contains(Point p) const {
    return p.x >= left && p.x < Right() && p.y >= top && p.y < Bottom();
  }
  Rectangle Intersection(const Rectangle& other) const;
  Rectangle Union(const Rectangle& other) const;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// A clip region: the union of its rectangles.
class Region {
 public:
  Region() = default;
  explicit Region(const Rectangle& r) { Union(r); }
  void Union(const Rectangle& r) {
    if (!r.IsEmpty()) rects_.push_back(r);
  }
  const std::vector<Rectangle>& Rects() const { return rects_; }
  bool IsEmpty() const { return rects_.empty(); }
  Rectangle Bounds() const;

 private:
  std::vector<Rectangle> rects_;
};

// A colour of 8 bits per component.
struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  static Color FromRgb(uint32_t rgb) {  // 0xRRGGBB
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
  }
  uint32_t Rgb() const { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
  friend bool operator==(Color, Color) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

}  // namespace kit
