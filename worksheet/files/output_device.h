// ZOutputDevice: the drawing and measuring interface through which elements lay themselves out
// and paint themselves, with its device fonts and the per-device font cache.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "worksheet/files/pagination.h"
#include "worksheet/model/services.h"

class ZDocument;
class ZKitPicture;
class ZKitBitmap;
class ZPixelSource;

// A font is selected by character style, paragraph style and override character style (-1 none).
struct ZFontKey {
  short charStyle = -1;
  short paraStyle = -1;
  short overrideStyle = -1;
  bool operator==(const ZFontKey&) const = default;
};

// A device font's metrics in device units.
struct ZFontMetrics {
  int height = 0;  // ascent + descent
  int descent = 0;
  int ascent = 0;
  int lineSpacing = 0;
  int slant = 0;
  int fixedPitch = 0;
};

class ZDeviceFont {
 public:
  virtual ~ZDeviceFont() = default;
  virtual int CharWidth(char c) const = 0;
  virtual int StringWidth(const char* characters, int count) const = 0;  // -1: up to the NUL
  // Width of the string, the line spacing as height, the ascent as baseline.
  void Measure(ZExtent* out, const char* characters, int count) const;
  // The same with the font height instead of the line spacing.
  void MeasureFull(ZExtent* out, const char* characters, int count) const;
  ZFontMetrics metrics;
};

// Where a shared pool takes back the fonts that a window's cache drops.
class ZFontPool {
 public:
  virtual ~ZFontPool() = default;
  virtual void TakeBack(int poolKey, std::unique_ptr<ZDeviceFont> font) = 0;
};

constexpr int FONT_CACHE_BUCKETS = 63;

class ZFontCache {
 public:
  ZFontCache() = default;
  ~ZFontCache() { Flush(-1); }
  ZFontCache(const ZFontCache&) = delete;
  ZFontCache& operator=(const ZFontCache&) = delete;

  ZDeviceFont* Find(const ZFontKey& key) const;
  void Insert(const ZFontKey& key, std::unique_ptr<ZDeviceFont> font);
  void Remove(const ZFontKey& key);
  // Removes the fonts of one paragraph style, or every font for -1.
  void Flush(int paraStyle);
  // Removed fonts go back to the pool under the key instead of being freed.
  void SetPool(ZFontPool* pool, int poolKey) {
    pool_ = pool;
    poolKey_ = poolKey;
  }
  // A negative paragraph style (no style) still lands inside the table.
  static int Bucket(const ZFontKey& key) {
    return (Hash(key) % FONT_CACHE_BUCKETS + FONT_CACHE_BUCKETS) % FONT_CACHE_BUCKETS;
  }
  int EntriesInBucket(int bucket) const;

 private:
  struct Entry {
    int hash;
    ZFontKey key;
    std::unique_ptr<ZDeviceFont> font;
    std::unique_ptr<Entry> next;
  };
  static int Hash(const ZFontKey& key) { return key.paraStyle; }
  void Release(std::unique_ptr<Entry> entry);

  std::unique_ptr<Entry> buckets_[FONT_CACHE_BUCKETS];
  ZFontPool* pool_ = nullptr;
  int poolKey_ = 0;
};

// Colour kinds: 0 the 32-bit value (red in the lowest byte, then green, then blue); 1 to 5 named
// colours, 5 the default text colour.
constexpr int COLOUR_VALUE = 0;
constexpr int COLOUR_TEXT = 5;
constexpr int LINE_SOLID = 1;
constexpr int LINE_DOTTED = 2;
constexpr int LINE_DASHED = 3;
constexpr int LINE_DASH_DOT = 4;

// Device kinds that GetDeviceKind answers.
constexpr int DEVICE_BASE = 0;
constexpr int DEVICE_SCREEN = 2;
constexpr int DEVICE_WINDOW = 3;
constexpr int DEVICE_PLOT_WINDOW = 4;
constexpr int DEVICE_POSTSCRIPT = 6;

struct ZRgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};
// A picture's pixels, for the devices that write them out: its size and each pixel's colour.
class ZPixelSource {
 public:
  virtual ~ZPixelSource() = default;
  virtual int PixelWidth() const = 0;
  virtual int PixelHeight() const = 0;
  virtual ZRgb PixelColour(int x, int y) const = 0;
};
// GetNearestColour's record: the value and kind in, the colour the device shows out.
struct ZColourRecord {
  std::uint32_t value = 0;
  int kind = COLOUR_VALUE;
  ZRgb shown;
};

struct ZRatio {
  int numerator = 1;
  int denominator = 1;
};

class ZOutputDevice {
 public:
  explicit ZOutputDevice(ZDocument* document);  // registers with the document
  virtual ~ZOutputDevice();                     // unregisters; the last device ends the document
  ZOutputDevice(const ZOutputDevice&) = delete;
  ZOutputDevice& operator=(const ZOutputDevice&) = delete;

  virtual int GetDeviceKind() const { return DEVICE_BASE; }
  virtual int IsWindowDevice() const { return 0; }
  virtual int IsDocumentWindowDevice() const { return 0; }
  virtual int SkipsMathPainting() const { return 0; }
  virtual int IsAuxiliaryDevice() const { return 0; }
  virtual int IsPlotWindowDevice() const { return 0; }
  virtual int IsReady() const { return 0; }
  virtual void Reformat();
  virtual void LayoutDone() {}
  virtual void FileNameChanged(const char*) {}
  virtual void DocToDevice(ZPoint* point) const;
  virtual void DocToDeviceCopy(const ZPoint& in, ZPoint* out) const;
  virtual void DocToDeviceXY(int x, int y, ZPoint* out) const;
  virtual void DocToDeviceAlias(const ZPoint& in, ZPoint* out) const { DocToDeviceCopy(in, out); }
  virtual void DeviceToDoc(ZPoint* point) const;
  virtual void DeviceToDocCopy(const ZPoint& in, ZPoint* out) const;
  virtual void PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) {
    SetLineAttributes(colour, kind, width, lineStyle, contrast);
  }
  virtual void SetLineAttributes(std::uint32_t, int, int, int, int) {}
  virtual void PopState() {}
  virtual void SelectFont(int charStyle, int paraStyle, int overrideStyle, int contrast);
  virtual void SelectFontByKey(const ZFontKey&, int) {}
  virtual ZDeviceFont* GetCurrentFont() { return nullptr; }
  virtual std::optional<ZRgb> ExchangeFontColour(std::uint32_t, int) { return std::nullopt; }
  virtual int CharWidth(char) { return 1; }
  virtual int StringWidth(const char* characters, int count);
  virtual void MeasureString(ZExtent*, const char*, int) {}
  virtual void MeasureStringFull(ZExtent*, const char*, int) {}
  virtual const ZFontMetrics* GetFontMetrics() { return nullptr; }
  virtual void DrawText(const ZPoint& at, const char* characters, int count, int blankControls) = 0;
  virtual void ForgetFont(const ZFontKey&) {}
  virtual void FlushFonts(int) {}
  virtual void SetClip(const ZRect&) {}
  virtual void ResetClip() {}
  virtual void DrawPoint(const ZPoint&) {}
  virtual void DrawPixel(const ZPoint&) {}
  virtual void DrawLine(const ZPoint&, const ZPoint&, int) {}
  virtual void DrawPointList(const std::vector<ZPoint>&) {}
  virtual void DrawPolyline(const ZPoint*, int) {}
  virtual void FillRectKind(const ZRect&, int, int) {}
  virtual void FillRect(const ZRect&, std::uint32_t, int, int) {}
  virtual void DrawRectFrame(const ZRect& rect);
  virtual void FillPolygonKind(const std::vector<ZPoint>&, int) {}
  virtual void FillPolygon(const std::vector<ZPoint>&, std::uint32_t, int) {}
  virtual void DrawSelectionFrame(const ZRect&, int) {}
  virtual void DrawSelectionFrameCorners(const ZPoint& a, const ZPoint& b, int handleSize);
  virtual void DrawXorPolyline(int, const ZPoint*, int) {}
  virtual void InvertRect(const ZRect&) {}
  virtual void DrawImage(const ZRect&, const ZKitPicture*) {}
  virtual void DrawBitmap(const ZRect&, const ZKitBitmap*) {}
  virtual void DrawPixelImage(const ZRect&, const ZPixelSource*) {}
  virtual void GetNearestColour(ZColourRecord*) {}
  virtual ZCaret* GetCaret() { return nullptr; }
  virtual void DocumentChanged(ZElement*) {}
  // The windows a device is part of; a device outside a window answers null.
  virtual ZDocumentWindow* GetDocumentWindow() { return nullptr; }
  virtual ZPlotWindow* GetPlotWindow() { return nullptr; }

  ZDocument* GetDocument() const { return document_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int PrintableWidth() const { return width_ - leftMargin_ - rightMargin_; }
  int PrintableHeight() const { return height_ - topMargin_ - bottomMargin_; }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  ZRect GetArea() const { return ZRect{originX_, originY_, width_, height_}; }
  void SetArea(const ZRect& area) {
    originX_ = area.x;
    originY_ = area.y;
    width_ = area.width;
    height_ = area.height;
  }
  ZPoint GetOrigin() const { return ZPoint{originX_, originY_}; }
  void SetOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
  }
  void SetMargins(int left, int right, int top, int bottom) {
    leftMargin_ = left;
    rightMargin_ = right;
    topMargin_ = top;
    bottomMargin_ = bottom;
  }
  int LeftMargin() const { return leftMargin_; }
  int RightMargin() const { return rightMargin_; }
  int TopMargin() const { return topMargin_; }
  int BottomMargin() const { return bottomMargin_; }
  ZRect* Extent() { return &extent_; }

  // Sends ZDocument::ZoomChanged only when the zoom changes.
  void SetZoom(int numerator, int denominator);
  ZRatio GetZoom() const { return zoom_; }
  ZRatio GetScale() const { return scale_; }
  void SetScale(int numerator, int denominator) { scale_ = ZRatio{numerator, denominator}; }
  ZRatio GetUnitsPerPoint() const { return unitsPerPoint_; }
  void SetUnitsPerPoint(int numerator, int denominator) { unitsPerPoint_ = ZRatio{numerator, denominator}; }
  int Zoom(int length) const { return Times(length, zoom_); }
  int Unzoom(int length) const { return Times(length, ZRatio{zoom_.denominator, zoom_.numerator}); }
  int Scale(int length) const { return Times(length, scale_); }
  int Unscale(int length) const;
  int ZoomScale(int length) const { return Scale(Zoom(length)); }
  int PointsToUnits(int points) const { return Times(points, unitsPerPoint_); }
  int UnitsToPoints(int units) const {
    return Times(units, ZRatio{unitsPerPoint_.denominator, unitsPerPoint_.numerator});
  }
  ZPoint PointToDocument(short x, short y) const {
    return ZPoint{x + originX_ - leftMargin_, y + originY_ - topMargin_};
  }
  int ShowsInvisible() const { return showInvisible_; }
  void SetShowsInvisible(int on) { showInvisible_ = on; }
  int FlagA() const { return flagA_; }
  void SetFlagA(int value) { flagA_ = value; }
  int FlagB() const { return flagB_; }
  void SetFlagB(int value) { flagB_ = value; }
  ZPageList* GetPageList() const { return pageList_.get(); }
  void SetPageList(std::unique_ptr<ZPageList> pages) { pageList_ = std::move(pages); }

 protected:
  // A ratio with a zero denominator leaves the length alone rather than divide by zero.
  // Inline: the element tree converts lengths without linking the devices.
  static int Times(int length, const ZRatio& ratio) {
    if (ratio.denominator == 0) return length;
    return static_cast<int>(static_cast<long long>(length) * ratio.numerator / ratio.denominator);
  }

 private:
  ZDocument* document_;
  int width_ = -1, height_ = -1;
  int originX_ = 0, originY_ = 0;
  ZRect extent_;
  int leftMargin_ = 0, rightMargin_ = 0, topMargin_ = 0, bottomMargin_ = 0;
  ZRatio zoom_, scale_, unitsPerPoint_;
  int showInvisible_ = 0;
  int flagA_ = 1, flagB_ = 1;
  std::unique_ptr<ZPageList> pageList_;
};
