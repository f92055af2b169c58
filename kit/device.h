// Output devices of the GUI kit: one drawing interface for windows and off-screen images, with
// pens, brushes, Xft fonts and their metrics.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/geometry.h"

namespace kit {

class RgbBitmap;
class Metafile;

// Pen styles: 0 draws no lines.
enum class PenStyle : int { kNone = 0, kSolid = 1, kDot = 2, kDash = 3, kDashDot = 4 };

struct Pen {
  Color color = kBlack;
  PenStyle style = PenStyle::kSolid;
  int width = 0;  // 0 and 1 both draw one pixel wide
};

struct Brush {
  Color color = kWhite;
  bool transparent = false;  // fills nothing
};

enum class RasterOp { kOverpaint, kXor, kInvert };

// A font request: family (fontconfig maps Times, Helvetica, Courier and Symbol to the URW
// faces), size in points, weight and slant.
struct Font {
  std::string family = "Helvetica";
  double points = 12;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};

struct FontMetric {
  int ascent = 0;
  int descent = 0;
  int height = 0;   // line spacing
  int leading = 0;  // height less ascent and descent
  double pixel_size = 0;
  std::string family;  // of the face fontconfig chose
  std::string file;
};

// One character's horizontal extent.
struct CharExtent {
  int left_bearing = 0;  // from the origin to the ink's left edge
  int right_bearing = 0; // from the origin to the ink's right edge
  int advance = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice();
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  Size GetOutputSizePixel() const { return size_; }
  // Colour depth in bits.
  int GetBitCount() const { return depth_; }

  void SetPen(const Pen& pen);
  const Pen& GetPen() const { return pen_; }
  void SetBrush(const Brush& brush);
  const Brush& GetBrush() const { return brush_; }
  void SetRasterOp(RasterOp op) { op_ = op; }
  RasterOp GetRasterOp() const { return op_; }
  // Opens the font; false when fontconfig gives no face (the device keeps its font).
  bool SetFont(const Font& font);
  const Font& GetFont() const { return font_; }
  bool HasFont() const { return xft_font_ != nullptr; }

  void SetClipRegion(const Region& region);
  void SetClipRegion();  // no clipping
  bool IsClipRegion() const { return clipped_; }

  // Lines and outlines take the pen, fills the brush.
  void DrawLine(Point from, Point to);
  void DrawPolyLine(const std::vector<Point>& points);
  void DrawPolygon(const std::vector<Point>& points);
  void DrawRect(const Rectangle& rect);
  void DrawEllipse(const Rectangle& rect);
  // Text in the font with its cell's top left corner at the point, in the pen's colour.
  void DrawText(Point top_left, std::string_view text);
  // The same for characters by their Unicode value (faces whose characters lie outside
  // Latin-1, such as a symbol face reached through Unicode).
  void DrawTextUnicode(Point top_left, std::u32string_view text);
  void Invert(const Rectangle& rect);
  void DrawPixel(Point at, Color color);
  Color GetPixel(Point at) const;
  // Fills the rectangle with a colour, whatever the brush.
  void Erase(const Rectangle& rect, Color color);

  // Copies a part of another device (a window or an off-screen image) to this one.
  void CopyArea(const OutputDevice& source, Point from, Size size, Point to);

  // Bitmaps (kit/rgb_bitmap.h): drawn in their own size at the point, or scaled to the rectangle
  // (nearest pixel); GetBitmap reads an area of the device, black outside it.
  void DrawBitmap(Point at, const RgbBitmap& bitmap);
  void DrawBitmap(const Rectangle& into, const RgbBitmap& bitmap);
  RgbBitmap GetBitmap(const Rectangle& area) const;

  // With output off, drawing calls reach only a metafile that records the device.
  void EnableOutput(bool enable) { output_enabled_ = enable; }
  bool IsOutputEnabled() const { return output_enabled_; }

  // Text metrics of the current font (zeros without one).
  FontMetric GetFontMetric() const;
  int GetTextWidth(std::string_view text) const;
  int GetTextWidthUnicode(std::u32string_view text) const;
  // Whether the current font's face has a glyph for the character.
  bool HasGlyph(char32_t c) const;
  int GetTextHeight() const;
  CharExtent GetCharExtent(unsigned char c) const;

  Display* GetDisplay() const { return display_; }
  Drawable GetDrawable() const { return drawable_; }

 protected:
  OutputDevice() = default;
  // Binds the device to an X drawable of the display's default visual.
  void Attach(Display* display, Drawable drawable, Size size, int depth);
  void Detach();
  void SetSize(Size size) { size_ = size; }
  // Hooks a window uses to keep its text cursor out of the drawing.
  virtual void BeginDraw() {}
  virtual void EndDraw() {}

 private:
  friend class Metafile;
  struct Drawing;
  void UseForLines();
  void UseForFill(Color color);
  XftColor* XftColorOf(Color color);

  Display* display_ = nullptr;
  Drawable drawable_ = 0;
  Size size_;
  int depth_ = 0;
  GC gc_ = nullptr;
  XftDraw* xft_draw_ = nullptr;
  XftFont* xft_font_ = nullptr;
  XftColor xft_color_{};
  bool xft_color_set_ = false;
  Font font_;
  Pen pen_;
  Brush brush_;
  RasterOp op_ = RasterOp::kOverpaint;
  bool clipped_ = false;
  Metafile* recorder_ = nullptr;  // recording this device's calls
  bool output_enabled_ = true;
};

// An off-screen image of the screen's depth.
class VirtualDevice : public OutputDevice {
 public:
  VirtualDevice();
  ~VirtualDevice() override;
  // Makes the image the given size, white; false when X cannot make it. The old contents go.
  bool SetOutputSizePixel(Size size);

 private:
  Pixmap pixmap_ = 0;
};

// The display's pixel value for a colour (allocated once on visuals without fixed colours).
unsigned long PixelOf(Display* display, Color color);

// Closes the fonts that devices opened on the display; before the display closes.
void CloseFonts(Display* display);

}  // namespace kit
