// Metafiles of the GUI kit: a recorded list of drawing calls with a preferred size, played back
// scaled into any device (window, off-screen image), and their serial form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kit/rgb_bitmap.h"
#include "kit/geometry.h"

namespace kit {

class OutputDevice;

// The recorded calls, in the device's own terms (kit/device.h) but plain values, so that the
// serial form needs no display.
namespace meta {
struct Pen {
  uint32_t rgb = 0;
  int32_t style = 1;  // PenStyle
  int32_t width = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};
struct Brush {
  uint32_t rgb = 0xFFFFFF;
  bool transparent = false;
  friend bool operator==(const Brush&, const Brush&) = default;
};
struct Font {
  std::string family;
  uint32_t centipoints = 1200;  // the size in hundredths of a point
  bool bold = false;
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};
uint32_t CentipointsOf(double points);
struct Text {
  Point top_left;
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Line {
  Point from, to;
  friend bool operator==(const Line&, const Line&) = default;
};
struct PolyLine {
  std::vector<Point> points;
  friend bool operator==(const PolyLine&, const PolyLine&) = default;
};
struct Polygon {
  std::vector<Point> points;
  friend bool operator==(const Polygon&, const Polygon&) = default;
};
struct Rect {
  Rectangle rect;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Ellipse {
  Rectangle rect;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Erase {
  Rectangle rect;
  uint32_t rgb = 0;
  friend bool operator==(const Erase&, const Erase&) = default;
};
// A bitmap drawn scaled into a rectangle (also what a recorded copy of another device's area
// becomes).
struct Image {
  Rectangle rect;
  RgbBitmap bitmap;
  friend bool operator==(const Image&, const Image&) = default;
};
}  // namespace meta

using MetaAction = std::variant<meta::Pen, meta::Brush, meta::Font, meta::Text, meta::Line,
                                meta::PolyLine, meta::Polygon, meta::Rect, meta::Ellipse,
                                meta::Erase, meta::Image>;

class Metafile {
 public:
  Metafile() = default;
  ~Metafile();
  // A copy holds the same calls and size; it does not record.
  Metafile(const Metafile& other);
  Metafile& operator=(const Metafile& other);

  // The size the picture was made for, in pixels; playing maps it onto the target rectangle.
  void SetPrefSize(Size size) { pref_size_ = size; }
  Size GetPrefSize() const { return pref_size_; }

  void AddAction(MetaAction action) { actions_.push_back(std::move(action)); }
  const std::vector<MetaAction>& GetActions() const { return actions_; }
  void Clear() { actions_.clear(); }

  // Recording: from now on the device's pens, brushes, fonts and drawing calls (lines,
  // polylines, polygons, rectangles, ellipses, text, fills, bitmaps and copies from other
  // devices) are added, starting with its current pen, brush and font. Inverting, single pixels,
  // raster operations and clipping serve a window's own feedback and are not recorded. Whether
  // the device also draws is its output switch (OutputDevice::EnableOutput).
  void Record(OutputDevice& device);
  void Stop();
  bool IsRecording() const { return recording_ != nullptr; }

  // Rewinds to the first call; Play plays from there to the end, scaled so that the preferred
  // size fills the rectangle (unscaled when the size is empty). The device's pen, brush and
  // font are as before afterwards.
  void WindStart() { position_ = 0; }
  void Play(OutputDevice& device, const Rectangle& into);

  // The serial form: "OXMF", version, preferred size and the calls, little-endian fields.
  std::vector<uint8_t> Write() const;
  // False for anything that is not a whole, well-formed serial form; out is then unchanged.
  static bool Read(std::span<const uint8_t> bytes, Metafile& out);

  friend bool operator==(const Metafile& a, const Metafile& b) {
    return a.pref_size_ == b.pref_size_ && a.actions_ == b.actions_;
  }

 private:
  friend class OutputDevice;

  Size pref_size_;
  std::vector<MetaAction> actions_;
  size_t position_ = 0;
  OutputDevice* recording_ = nullptr;
};

}  // namespace kit
