// TestDevice: an output device for tests with fixed metrics (6 units a character times the zoom,
// height 12, ascent 9, descent 3) that logs every drawing call as one line of text, for golden
// traces of layout and drawing.
#pragma once

#include <string>
#include <vector>

#include "worksheet/files/output_device.h"

// Stands in for a real output device by answering metric queries from these constants and keeping
// drawing calls as text in log. A test drives layout or drawing code against it and then compares
// Trace() or single log entries, which stand in call order. Width and metric queries leave no
// line, so extra measuring does not disturb a trace. The window queries answer from the two public
// window pointers, and the fonts live in fonts_ with current_ pointing into it.
constexpr int TEST_CHAR_WIDTH = 6;
constexpr int TEST_FONT_HEIGHT = 12;
// Ascent and descent add up to the height, 9 + 3 = 12; keep that when changing one of them.
constexpr int TEST_FONT_ASCENT = 9;
constexpr int TEST_FONT_DESCENT = 3;

class TestDevice : public ZOutputDevice {
 public:
  explicit TestDevice(ZDocument* document, int kind = DEVICE_SCREEN);
  // Kinds 2 (screen), 3 (window device) and 6 (PostScript); any other value is ignored.
  void SetKind(int kind);

  int GetDeviceKind() const override { return kind_; }
  // The window queries look at the pointers and not at kind_, so a device of the window kind still
  // answers 0 until a pointer is set.
  int IsWindowDevice() const override { return window != nullptr || plotWindow != nullptr ? 1 : 0; }
  int IsDocumentWindowDevice() const override { return window != nullptr ? 1 : 0; }
  int IsPlotWindowDevice() const override { return plotWindow != nullptr ? 1 : 0; }
  int IsReady() const override { return 1; }
  ZDocumentWindow* GetDocumentWindow() override { return window; }
  ZPlotWindow* GetPlotWindow() override { return plotWindow; }
  // Logged to mark where layout ended among the drawing calls.
  void LayoutDone() override { log.push_back("layout done"); }
  void FileNameChanged(const char* name) override;
  // Counted apart from the log, so document changes add nothing to a trace.
  void DocumentChanged(ZElement*) override { ++changes; }

  void PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override;
  void SetLineAttributes(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override;
  void PopState() override { log.push_back("pop"); }
  void SelectFontByKey(const ZFontKey& key, int contrast) override;
  // Null before the first selection, after FlushFonts, and after ForgetFont of the current font.
  ZDeviceFont* GetCurrentFont() override { return current_; }
  int CharWidth(char) override { return Zoom(TEST_CHAR_WIDTH); }
  int StringWidth(const char* characters, int count) override;
  void MeasureString(ZExtent* out, const char* characters, int count) override;
  void MeasureStringFull(ZExtent* out, const char* characters, int count) override;
  const ZFontMetrics* GetFontMetrics() override { return &metrics_; }
  void ForgetFont(const ZFontKey& key) override;
  void FlushFonts(int paraStyle) override;

  void DrawText(const ZPoint& at, const char* characters, int count, int blankControls) override;
  void SetClip(const ZRect& rect) override;
  void ResetClip() override { log.push_back("noclip"); }
  void DrawPoint(const ZPoint& p) override;
  void DrawPixel(const ZPoint& p) override;
  void DrawLine(const ZPoint& from, const ZPoint& to, int width) override;
  void DrawPointList(const std::vector<ZPoint>& points) override;
  void DrawPolyline(const ZPoint* points, int count) override;
  void FillRectKind(const ZRect& rect, int kind, int pattern) override;
  void FillRect(const ZRect& rect, std::uint32_t colour, int kind, int pattern) override;
  void FillPolygonKind(const std::vector<ZPoint>& points, int kind) override;
  void FillPolygon(const std::vector<ZPoint>& points, std::uint32_t colour, int kind) override;
  void DrawSelectionFrame(const ZRect& rect, int handleSize) override;
  void DrawXorPolyline(int width, const ZPoint* points, int count) override;
  void InvertRect(const ZRect& rect) override;
  void DrawImage(const ZRect& rect, const ZKitPicture*) override;
  void DrawBitmap(const ZRect& rect, const ZKitBitmap*) override;
  void DrawPixelImage(const ZRect& rect, const ZPixelSource*) override;

  // The log as one text, a line each.
  std::string Trace() const;
  // Gives the live cache. Removing a font through it does not reset current_, which ForgetFont
  // takes care of.
  ZFontCache& Fonts() { return fonts_; }

  // Nothing in this class empties the log; a test that wants separate traces clears it between
  // steps.
  std::vector<std::string> log;
  int changes = 0;
  // Plain pointers that this class neither sets nor deletes; whoever sets them keeps the windows
  // alive.
  ZDocumentWindow* window = nullptr;
  ZPlotWindow* plotWindow = nullptr;

 private:
  int kind_;
  ZFontCache fonts_;
  // Borrowed from fonts_, which owns the font.
  ZDeviceFont* current_ = nullptr;
  ZFontMetrics metrics_;
};
