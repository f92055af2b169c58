// ZPostScriptDevice: the output device that prints a document as a level-1 PostScript file
// with structuring comments, AFM metrics and fonts re-encoded for Latin-1, cut into pages.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "worksheet/app/settings.h"
#include "worksheet/files/output_device.h"

struct AfmFont;
class ZCharStyle;

// Paper sizes in points, and the ratio of device units (tenths of a point) to points.
constexpr int PS_UNITS_PER_POINT = 10;
constexpr int PAPER_LETTER = 0;
constexpr int PAPER_LEGAL = 1;
constexpr int PAPER_A4 = 2;
constexpr int PAPER_CUSTOM = 3;
// Glyphs that re-encoding can place, and the spare codes of the standard encoding for them.
constexpr int PS_EXTRA_GLYPHS = 55;
constexpr int PS_SPARE_CODES = 40;
// A page is drawn through a rectangle this wide.
constexpr int PS_PAGE_DRAW_WIDTH = 1 << 30;

class ZPostScriptFont : public ZDeviceFont {
 public:
  ZPostScriptFont(AfmFont* afm, int size, std::string name);  // takes the metrics
  ~ZPostScriptFont() override;
  int CharWidth(char c) const override;
  int StringWidth(const char* characters, int count) const override;

  const std::string& Name() const { return name_; }
  int Size() const { return size_; }
  int UnderlinePosition() const { return underlinePosition_; }
  int UnderlineThickness() const { return underlineThickness_; }
  bool Underlined() const { return underline_; }
  void SetUnderline(bool on) { underline_ = on; }
  // The text colour: the style's own, else value 0 with kind 5.
  void SetColour(ZRgb colour, int kind) {
    colour_ = colour;
    colourKind_ = kind;
  }
  ZRgb Colour() const { return colour_; }
  int ColourKind() const { return colourKind_; }
  bool SameLook(const ZPostScriptFont& other) const;

 private:
  int Scaled(double thousandths) const;
  AfmFont* afm_;
  int size_;
  std::string name_;
  ZRgb colour_;
  int colourKind_ = COLOUR_TEXT;
  bool underline_ = false;
  int underlinePosition_ = 0;
  int underlineThickness_ = 0;
};

class ZPostScriptDevice : public ZOutputDevice {
 public:
  // The owner (the printing window's screen device, may be null) answers the pitch test and
  // lays the document out again when printing ends.
  ZPostScriptDevice(ZDocument* document, ZOutputDevice* owner);
  ~ZPostScriptDevice() override;

  // Paper, margins and flags from the settings; opens the settings' output file for writing
  // (0666 under the umask). 0 when it cannot be opened.
  int SetPageSetup(const ZPrintSettings& settings);
  // The same, writing to an open descriptor (a copy of it is kept; the caller's stays open).
  int SetPageSetup(const ZPrintSettings& settings, int descriptor);
  // 1 when printed; 0 when no font could be selected (the AFM files are missing).
  int PrintDocument();
  // Flushes and closes the output: 0 when anything written was lost.
  int FinishOutput();

  int GetDeviceKind() const override { return DEVICE_POSTSCRIPT; }
  void LayoutDone() override;
  void PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override;
  void SetLineAttributes(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override;
  void PopState() override;
  void SelectFontByKey(const ZFontKey& key, int contrast) override;
  ZDeviceFont* GetCurrentFont() override { return current_; }
  int CharWidth(char c) override;
  int StringWidth(const char* characters, int count) override;
  void MeasureString(ZExtent* out, const char* characters, int count) override;
  void MeasureStringFull(ZExtent* out, const char* characters, int count) override;
  const ZFontMetrics* GetFontMetrics() override;
  void DrawText(const ZPoint& at, const char* characters, int count, int blankControls) override;
  void ForgetFont(const ZFontKey&) override {}
  void FlushFonts(int) override {}
  void DrawPoint(const ZPoint& point) override;
  void DrawPixel(const ZPoint& point) override { DrawPoint(point); }
  void DrawLine(const ZPoint& from, const ZPoint& to, int width) override;
  void DrawPointList(const std::vector<ZPoint>& points) override;
  void DrawPolyline(const ZPoint* points, int count) override;
  void FillRectKind(const ZRect& rect, int kind, int pattern) override { FillRect(rect, 0, kind, pattern); }
  void FillRect(const ZRect& rect, std::uint32_t colour, int kind, int pattern) override;
  void FillPolygonKind(const std::vector<ZPoint>& points, int kind) override { FillPolygon(points, 0, kind); }
  void FillPolygon(const std::vector<ZPoint>& points, std::uint32_t colour, int kind) override;
  void DrawPixelImage(const ZRect& rect, const ZPixelSource* pixels) override;

  // The font names recorded by the formatting pass, in order of first use.
  const std::vector<std::string>& FontNames() const { return fontNames_; }
  // The byte a Latin-1 character prints as in a re-encoded font; assigns spare codes.
  int MapCharacter(unsigned char c);

 private:
  void Put(const char* text);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A document point as "x y" in points, y up from the bottom of the page.
  void PutPoint(const ZPoint& point);
  void PutColour(std::uint32_t value, int kind, const char* procedure);
  // The points as a moveto and linetos.
  void PutPath(const ZPoint* points, int count);
  void FillPath(const ZPoint* points, int count, std::uint32_t colour, int kind);
  bool Writing() const { return printing_ && output_ != nullptr; }
  std::unique_ptr<ZPostScriptFont> MakeFont(const ZFontKey& key, const ZCharStyle& style);
  bool FixedPitch(const ZFontKey& key, const ZCharStyle& style);
  int OpenOutput(const ZPrintSettings& settings, int descriptor);
  void WriteProlog();
  void WriteReEncoding();
  void WritePageStart(int page, int pages);
  void WritePageEnd(int page);
  void NoteTooManyCharacters();

  ZPostScriptFont* current_ = nullptr;
  ZFontCache fonts_;
  std::FILE* output_ = nullptr;
  bool outputFailed_ = false;
  int printing_ = 0;
  int pageNumbers_ = 1;
  int colour_ = 1;
  int landscape_ = 0;
  ZFontMetrics metrics_;
  std::vector<std::string> fontNames_;
  std::unique_ptr<std::array<std::uint8_t, PS_EXTRA_GLYPHS>> extraCodes_;
  int codesUsed_ = 0;
  int warned_ = 0;
  int fontsMissingShown_ = 0;
  ZOutputDevice* owner_;
};
