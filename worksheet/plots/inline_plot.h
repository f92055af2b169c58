// ZInlinePlot: the worksheet's plot view. This layer draws the records that ZAbstPlot keeps:
// every primitive goes to the back buffer (a kit pixmap of the plot area, on a document window)
// and to the output device at window coordinates; lines of one colour are merged into
// polylines, the pen is set only when it changes, texts are clipped to the plot area by whole
// characters and the title is cut to the area's width. Frames, images, painting and the element
// part build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/device.h"
#include "worksheet/files/output_device.h"
#include "worksheet/plots/abst_plot.h"

// Where the plot's status texts go (the main window's status bar); null drops them.
using ZPlotStatusHook = void (*)(const char* text);
void setPlotStatusHook(ZPlotStatusHook hook);
void showPlotStatus(const char* text);

constexpr int PLOT_VIEW_WINDOW = 3;
constexpr int PLOT_VIEW_POSTSCRIPT = 6;
constexpr int PLOT_POLYLINE_LIMIT = 1024;
constexpr int PLOT_VERTEX_SLOTS = 32;
constexpr std::uint32_t PLOT_MONOCHROME_PEN = 0x000000;

// What the pen cache keeps of the colour last given and the pen last set.
struct ZPlotPenCache {
  std::uint8_t red = 0, green = 0, blue = 0;      // the colour last given
  kit::Color colour;                               // the same, for fills on the back buffer
  std::uint8_t penRed = 0, penGreen = 0, penBlue = 0;  // the pen last set
  int style = -1;                                  // none set yet
  int width = -1;
};

class ZInlinePlot : public ZAbstPlot {
 public:
  ZInlinePlot();
  ~ZInlinePlot() override;

  // The records' drawing (ZAbstPlot's pure operations).
  void DrawPoint(PlotDevice* device, const ZPlotPointRecord* point) override;
  void DrawPointList(PlotDevice* device, const ZPlotPointRecord* points) override;
  void DrawLine(PlotDevice* device, const ZPlotLineRecord* line) override;
  void DrawLineList(PlotDevice* device, const ZPlotLineRecord* lines) override;
  void DrawPolygon(PlotDevice* device, const ZPlotPolygonRecord* polygon) override;
  void DrawPolygonList(PlotDevice* device, const ZPlotPolygonRecord* polygons) override;
  void DrawText(PlotDevice* device, const ZPlotTextRecord* text) override;
  void DrawTextList(PlotDevice* device, const ZPlotTextRecord* texts) override;
  void DrawAxisLine(PlotDevice* device, const ZPlotLineRecord* line) override;
  void DrawAxisLineList(PlotDevice* device, const ZPlotLineRecord* lines) override;
  void DrawAxisText(PlotDevice* device, const ZPlotTextRecord* text) override;
  void DrawAxisTextList(PlotDevice* device, const ZPlotTextRecord* texts) override;
  void OnTextExtent(PlotDevice* device, double x, double y, const char* s, int alignment, std::uint32_t style,
                    int font, double* x1, double* y1, double* x2, double* y2) override;

  // The lower drawing operations, in plot-area pixels.
  virtual void SetPen(std::uint32_t colour, int width, int solid, int contrast);
  virtual void DrawLineRaw(int x1, int y1, int x2, int y2);
  virtual void DrawLineColoured(int x1, int y1, int x2, int y2, std::uint32_t colour);
  virtual void DrawPolyline(const std::vector<ZPoint>& points);
  // The points are in window coordinates (shifted by the plot origin).
  virtual void FillPolygon(int count, const ZPoint* points, std::uint32_t colour);
  virtual void DrawTextAt(const ZPoint& at, const char* s, int count);
  virtual void DrawTextPart(const ZPoint& at, const char* s, int first, int count);
  virtual void DrawTitle(const PlotFrame* frame);
  void DrawPixel(const ZPoint& at, std::uint32_t colour);

  // Where the plot area's top left lies on the output device; the view works it out.
  virtual ZPoint GetPlotOrigin() { return origin_; }

  const ZPlotPenCache& PenCache() const { return pen_; }
  void ResetPenCache() { pen_ = ZPlotPenCache{}; }

 protected:
  // A font index of a record: i > 0 the record's font i, 0 the default text font.
  void SelectPlotFont(int font);
  // The string's top left and extent under the alignment flags, from the anchor's pixel.
  void PlaceText(int x, int y, const char* s, int alignment, ZPoint* topLeft, ZExtent* extent);
  void DrawTextRecord(const ZPlotTextRecord* text);
  std::uint32_t PenColour() const;

  std::unique_ptr<kit::VirtualDevice> backBuffer_;
  bool bufferOnly_ = false;
  int viewKind_ = PLOT_VIEW_WINDOW;
  ZOutputDevice* output_ = nullptr;
  kit::OutputDevice* drawingDevice_ = nullptr;
  ZPoint origin_{0, 0};
  ZPlotPenCache pen_;
  ZPoint vertexSlots_[PLOT_VERTEX_SLOTS];
  // Character styles of the record's fonts (-1 where none), the two defaults, and the style of
  // the element's paragraph that they are selected with.
  std::vector<int> fontHandles_;
  int defaultTitleFont_ = -1, defaultTextFont_ = -1;
  bool fontsLoaded_ = false;
  int paragraphStyle_ = 0;
};
