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
#include "worksheet/app/offscreen_image.h"
#include "worksheet/files/output_device.h"
#include "worksheet/model/leaf.h"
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
  int style = 0;                                   // 0: no pen set yet, so the first is set
  int width = 0;
};

constexpr int PLOT_HANDLE_SIZE = 5;
constexpr int PLOT_MINIMUM_SIDE = 10;
constexpr int PLOT_MENU_GROUPS = 10;
constexpr std::uint8_t PLOT_ANIMATION_PLAYING = 0x08;

// The view's state that a worksheet record carries besides the plot and its options.
struct ZPlotViewState {
  std::int16_t menuItems[PLOT_MENU_GROUPS] = {};
  int bufferOnly = 0;
  ZPlotPenCache pen;
  std::int16_t anchorX = 0, anchorY = 0;
  int orientationFixed = 0;
  std::int16_t locateX = 0, locateY = 0;
  int animated = 0, framesOnDemand = 0, animationFlags = 0, direction = 0, frameInterval = 0;
};

// The plot view is also the plot element of the document (its leaf part) and a picture (its
// off-screen image part).
class ZInlinePlot : public ZAbstPlot, public ZLeafElement, public ZOffscreenImage {
 public:
  // Over a converted plot in an arena of its own (the view takes both) and the plot structure
  // that made it, which the view copies.
  ZInlinePlot(PlotRecord* record, Arena* recordArena, Dag plot, int inlineFlag);
  ~ZInlinePlot() override;

  // The element part.
  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override;
  int IsPlot() const override { return 1; }
  int GetPopupMenuId() const override;
  void Write(ZVisitRecord* record) override;
  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;
  void GetExtent(ZExtent* out) const override;
  // The user's resize: at least the minimum on each side.
  void SetExtent(const ZExtent& extent);
  ZExtent Extent() const { return extent_; }
  ZPlotViewState ViewState() const;
  void SetViewState(const ZPlotViewState& state);
  int InlineFlag() const { return inline_; }

  // ZAbstPlot's view operations. The empty ones belong to the plot view's frames, animation and
  // commands, which are not built yet: until then a plot element keeps its records and draws
  // nothing of its own.
  void ApplyViewSize() override;
  void ShowOrientation() override {}
  void Update() override {}
  void BuildFrames2D() override {}
  void BuildFrames3D() override {}
  void ShowRotationPreview() override {}
  void ShowCurrentFrame() override {}
  void StepFrame() override {}
  void PlayAnimation() override { animationFlags_ |= PLOT_ANIMATION_PLAYING; }
  void StopAnimation() override { animationFlags_ &= static_cast<std::uint8_t>(~PLOT_ANIMATION_PLAYING); }
  void NextFrame() override {}
  void FasterAnimation() override {}
  void SlowerAnimation() override {}
  void LinkPointAfterTail(ZPlotPointRecord* point) override { frame_.pointTail->next = point; }
  void LinkLineAfterTail(ZPlotLineRecord* line) override { frame_.lineTail->next = line; }
  void LinkPolygonAfterTail(ZPlotPolygonRecord* polygon) override { frame_.polygonTail->next = polygon; }
  void LinkTextAfterTail(ZPlotTextRecord* text) override { frame_.textTail->next = text; }
  void SetPointHead(ZPlotPointRecord* point) override { frame_.points = point; }
  void SetLineHead(ZPlotLineRecord* line) override { frame_.lines = line; }
  void SetPolygonHead(ZPlotPolygonRecord* polygon) override { frame_.polygons = polygon; }
  void SetTextHead(ZPlotTextRecord* text) override { frame_.texts = text; }
  void SetAxisTextHead(ZPlotTextRecord* text) override { frame_.axisTexts = text; }
  void SetPointTail(ZPlotPointRecord* point) override { frame_.pointTail = point; }
  void SetLineTail(ZPlotLineRecord* line) override { frame_.lineTail = line; }
  void SetPolygonTail(ZPlotPolygonRecord* polygon) override { frame_.polygonTail = polygon; }
  void SetTextTail(ZPlotTextRecord* text) override { frame_.textTail = text; }
  void SetAxisLineHead(ZPlotLineRecord* line) override { frame_.axisLines = line; }
  ZPlotPointRecord* PointTail() override { return frame_.pointTail; }
  ZPlotLineRecord* LineTail() override { return frame_.lineTail; }
  ZPlotPolygonRecord* PolygonTail() override { return frame_.polygonTail; }
  ZPlotTextRecord* TextTail() override { return frame_.textTail; }
  ZPlotLineRecord* AxisLineHead() override { return frame_.axisLines; }
  ZPlotTextRecord* AxisTextHead() override { return frame_.axisTexts; }
  bool FrameConstrained() override;
  bool FrameScalingUnset() override;
  bool PlotConstrained() override;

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

  // One frame's recorded lists.
  struct FrameLists {
    const PlotFrame* frame = nullptr;
    ZPlotPointRecord *points = nullptr, *pointTail = nullptr;
    ZPlotLineRecord *lines = nullptr, *lineTail = nullptr;
    ZPlotPolygonRecord *polygons = nullptr, *polygonTail = nullptr;
    ZPlotTextRecord *texts = nullptr, *textTail = nullptr;
    ZPlotLineRecord* axisLines = nullptr;
    ZPlotTextRecord* axisTexts = nullptr;
  };
  FrameLists frame_;
  Arena* ownRecordArena_ = nullptr;
  int inline_ = 1;
  ZExtent extent_{200, 150, 150};
  std::int16_t menuItems_[PLOT_MENU_GROUPS] = {};
  int orientationFixed_ = 0;
  int framesOnDemand_ = 0;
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
