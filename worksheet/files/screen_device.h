// ZScreenDevice: the output device that draws a document on a kit surface, with coordinates
// clamped to 16 bits, styles as pooled screen fonts and colours as kit colours.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/device.h"
#include "worksheet/files/output_device.h"
#include "worksheet/files/screen_fonts.h"

// The window colours of the named colour kinds.
constexpr kit::Color SCREEN_MEDIUM_GREY{128, 128, 128};  // kind 1
constexpr kit::Color SCREEN_DARK_GREY{64, 64, 64};       // kind 2
constexpr kit::Color SCREEN_LIGHT_GREY{192, 192, 192};   // kind 3
constexpr kit::Color SCREEN_WINDOW_FRAME = kit::kBlack;  // kind 4
constexpr kit::Color SCREEN_WINDOW_TEXT = kit::kBlack;   // kind 5
// Text is copied in place up to this many characters, else on the heap.
constexpr int SCREEN_TEXT_INLINE = 128;
// The Symbol code of the return mark that show-invisible draws at a line end.
constexpr unsigned char SYMBOL_RETURN_MARK = 191;

class ZScreenDevice : public ZOutputDevice {
 public:
  // Fonts come from the pool given, else the application's; a device made without either
  // keeps a pool of its own.
  explicit ZScreenDevice(ZDocument* document, ZScreenFontPool* pool = nullptr);
  ~ZScreenDevice() override;

  // The surface the device draws on (set by the owning window) and its background colour.
  void SetSurface(kit::OutputDevice* surface, kit::Color background = kit::kWhite);
  kit::OutputDevice* GetSurface() const { return surface_; }
  // Window devices hand the fonts their cache drops back to the pool under their key.
  void SetFontCacheOwner(int poolKey) { fonts_.SetPool(pool_, poolKey); }
  ZScreenFontPool* GetFontPool() const { return pool_; }

  int GetDeviceKind() const override { return DEVICE_SCREEN; }
  void PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override;
  void SetLineAttributes(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override;
  void PopState() override;
  void SelectFontByKey(const ZFontKey& key, int contrast) override;
  ZDeviceFont* GetCurrentFont() override { return current_; }
  std::optional<ZRgb> ExchangeFontColour(std::uint32_t colour, int kind) override;
  int CharWidth(char c) override;
  int StringWidth(const char* characters, int count) override;
  void MeasureString(ZExtent* out, const char* characters, int count) override;
  void MeasureStringFull(ZExtent* out, const char* characters, int count) override;
  const ZFontMetrics* GetFontMetrics() override { return current_ ? &current_->metrics : nullptr; }
  void DrawText(const ZPoint& at, const char* characters, int count, int blankControls) override;
  void ForgetFont(const ZFontKey& key) override { fonts_.Remove(key); }
  void FlushFonts(int paraStyle) override { fonts_.Flush(paraStyle); }
  void SetClip(const ZRect& rect) override;
  void ResetClip() override;
  void DrawPoint(const ZPoint& point) override;
  void DrawPixel(const ZPoint& point) override;
  void DrawLine(const ZPoint& from, const ZPoint& to, int width) override;
  void DrawPointList(const std::vector<ZPoint>& points) override;
  void DrawPolyline(const ZPoint* points, int count) override;
  void FillRectKind(const ZRect& rect, int kind, int pattern) override;
  void FillRect(const ZRect& rect, std::uint32_t colour, int kind, int pattern) override;
  void FillPolygonKind(const std::vector<ZPoint>& points, int kind) override;
  void FillPolygon(const std::vector<ZPoint>& points, std::uint32_t colour, int kind) override;
  void DrawSelectionFrame(const ZRect& rect, int handleSize) override;
  void DrawSelectionFrameCorners(const ZPoint& a, const ZPoint& b, int handleSize) override {
    ZOutputDevice::DrawSelectionFrameCorners(a, b, handleSize);
  }
  void DrawXorPolyline(int width, const ZPoint* points, int count) override;
  void InvertRect(const ZRect& rect) override;
  void DrawImage(const ZRect& rect, const ZKitPicture* picture) override;
  void DrawBitmap(const ZRect& rect, const ZKitBitmap* bitmap) override;
  void DrawPixelImage(const ZRect&, const ZPixelSource*) override {}
  void GetNearestColour(ZColourRecord* record) override;

  // The window point of a document point, each coordinate clamped to 16 bits.
  kit::Point MapPoint(int x, int y) const;
  // A document rectangle as a kit rectangle: from the converted top left to top left plus
  // (width - 1, height - 1); a zero width or height stays empty.
  kit::Rectangle MapRect(const ZRect& rect) const;
  // The kit colour of a colour value and kind.
  static kit::Color ColourOf(std::uint32_t value, int kind);
  // The contrast rule: a colour equal to the background becomes black when its red is not
  // zero, else white.
  static kit::Color Contrasting(kit::Color colour, kit::Color background);

 private:
  struct State {
    kit::Pen pen;
    kit::Brush brush;
    kit::RasterOp op;
    ZScreenFont* font;
    kit::Color fontColour;
    bool clipped;
    kit::Region clip;
  };
  kit::Color Resolve(std::uint32_t value, int kind, int contrast) const;
  std::vector<kit::Point> MapPoints(const ZPoint* points, int count) const;
  void DrawInvisibleMarks(kit::Point at, std::string_view text);
  // The Symbol font of the return mark at the current font's size, held while the size lasts.
  ZScreenFont* ReturnMarkFont();
  void DrawUnderline(kit::Point at, int width);
  void Hatch(const kit::Rectangle& rect, kit::Color colour);
  void SetClipRegionOf(const kit::Region& region);

  std::unique_ptr<ZScreenFontPool> ownPool_;
  ZScreenFontPool* pool_;
  kit::OutputDevice* surface_ = nullptr;
  kit::Color background_ = kit::kWhite;
  ZFontCache fonts_;
  std::unique_ptr<ZPooledFont> returnMarks_;
  ZScreenFont* current_ = nullptr;
  kit::Color fontColour_ = SCREEN_WINDOW_TEXT;
  bool clipped_ = false;
  kit::Region clip_;
  std::vector<State> states_;
};
