// ZInlinePlot: the worksheet's plot view. Its drawing layer draws the records that ZAbstPlot
// keeps: every primitive goes to the back buffer (a kit pixmap of the plot area, on a document
// window) and to the output device at window coordinates; lines of one colour are merged into
// polylines, the pen is set only when it changes, texts are clipped to the plot area by whole
// characters and the title is cut to the area's width. Over it: the frame table (one entry per
// animation frame, with its lists and, where a frame is costly, its finished image), the two
// buffers, painting on a document window or the PostScript device, and the element part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/device.h"
#include "plot/view.h"
#include "worksheet/app/offscreen_image.h"
#include "worksheet/files/output_device.h"
#include "worksheet/model/leaf.h"
#include "worksheet/model/plot_services.h"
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

// One frame's recorded lists.
struct ZPlotFrameLists {
  const PlotFrame* frame = nullptr;
  ZPlotPointRecord *points = nullptr, *pointTail = nullptr;
  ZPlotLineRecord *lines = nullptr, *lineTail = nullptr;
  ZPlotPolygonRecord *polygons = nullptr, *polygonTail = nullptr;
  ZPlotTextRecord *texts = nullptr, *textTail = nullptr;
  ZPlotLineRecord* axisLines = nullptr;
  ZPlotTextRecord* axisTexts = nullptr;
};

// An entry of the frame table: the frame it shows, its view transform, its lists and window
// box, and its finished picture where one is kept.
class ZFrameImage {
 public:
  virtual ~ZFrameImage() = default;
  // Empties the lists, keeping the frame.
  void ClearLists() { lists = ZPlotFrameLists{lists.frame, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }
  std::unique_ptr<kit::VirtualDevice> image;
  ViewMatrix matrix{};
  ViewMapping mapping{};
  ZPlotFrameLists lists;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Paint states.
constexpr int PLOT_PAINT_NORMAL = 0;
constexpr int PLOT_PAINT_REBUILD = 1;
constexpr int PLOT_PAINT_OPTION_CHANGED = 2;
constexpr const char* PLOT_INVALID_VIEW = "Invalid view type! Aborting.";

// The plot view is also the plot element of the document (its leaf part) and a picture (its
// off-screen image part).
class ZInlinePlot : public ZAbstPlot, public ZLeafElement, public ZOffscreenImage, public ZSizedPlot {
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
  // The plot as a GIF picture (every frame of an animation) and its img tag; nothing for a view
  // that has no drawing device yet.
  void WriteHtml(ZVisitRecord* record) override;
  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;
  void GetExtent(ZExtent* out) const override;
  // The user's resize: at least the minimum on each side.
  void SetExtent(const ZExtent& extent) override;
  ZExtent Extent() const { return extent_; }
  ZPlotViewState ViewState() const;
  void SetViewState(const ZPlotViewState& state);
  int InlineFlag() const { return inline_; }
  // A plot the kernel has just sent takes DefaultExtent when it is first measured.
  void UseDefaultExtent() { defaultExtent_ = true; }

  // The leaf's drawing: the plot painted at the item's top left on the document's device.
  using ZLeafElement::Draw;
  void Draw(int x, int y, const ZRect& clip, int boxX, int runIndex) override;
  // Painting with the element's top left on the device; the memory notice after a failure.
  void DrawContent(ZOutputDevice* device, const ZPoint& at);
  // The plot area from the element's box; nothing while the box has no size.
  void SizeFromElement();
  // The side of the square a new inline plot takes in a paragraph offering paragraphWidth
  // under a window whose text width is textWidth.
  static int DefaultSide(int paragraphWidth, int textWidth);
  // The extent a new plot takes in its paragraph: DefaultSide of the paragraph and window.
  ZExtent DefaultExtent();
  // Replaces both buffers by white pixmaps of the plot area's size; resets the pen cache.
  void CreateBuffers();
  int FrameCount() const { return static_cast<int>(frameTable_.size()); }
  int CurrentFrameIndex() const { return static_cast<int>(current_); }
  const ZFrameImage* FrameEntry(int i) const { return frameTable_[static_cast<std::size_t>(i)].get(); }
  kit::VirtualDevice* BackBuffer() const { return backBuffer_.get(); }
  bool HasFailed() const { return failed_; }
  bool IsSized() const { return sized_; }
  int AreaWidth() const { return areaWidth_; }
  int AreaHeight() const { return areaHeight_; }
  // Asks for the frames to be built again at the next paint.
  void RequestRebuild();
  // The first frame's picture into the element's off-screen image (for exports and copies);
  // false when no picture could be made.
  bool RenderToImage();

  // ZAbstPlot's view operations. Rotation, animation and the commands' previews belong to the
  // plot's interaction, which is not built: those stay empty here.
  void ApplyViewSize() override;
  void ComputeScaling() override;
  void ShowOrientation() override {}
  void Update() override;
  void BuildFrames2D() override;
  void BuildFrames3D() override;
  void ShowRotationPreview() override {}
  void ShowCurrentFrame() override;
  void StepFrame() override {}
  void PlayAnimation() override { animationFlags_ |= PLOT_ANIMATION_PLAYING; }
  void StopAnimation() override { animationFlags_ &= static_cast<std::uint8_t>(~PLOT_ANIMATION_PLAYING); }
  void NextFrame() override {}
  void FasterAnimation() override {}
  void SlowerAnimation() override {}
  void LinkPointAfterTail(ZPlotPointRecord* point) override { lists_->pointTail->next = point; }
  void LinkLineAfterTail(ZPlotLineRecord* line) override { lists_->lineTail->next = line; }
  void LinkPolygonAfterTail(ZPlotPolygonRecord* polygon) override { lists_->polygonTail->next = polygon; }
  void LinkTextAfterTail(ZPlotTextRecord* text) override { lists_->textTail->next = text; }
  void SetPointHead(ZPlotPointRecord* point) override { lists_->points = point; }
  void SetLineHead(ZPlotLineRecord* line) override { lists_->lines = line; }
  void SetPolygonHead(ZPlotPolygonRecord* polygon) override { lists_->polygons = polygon; }
  void SetTextHead(ZPlotTextRecord* text) override { lists_->texts = text; }
  void SetAxisTextHead(ZPlotTextRecord* text) override { lists_->axisTexts = text; }
  void SetPointTail(ZPlotPointRecord* point) override { lists_->pointTail = point; }
  void SetLineTail(ZPlotLineRecord* line) override { lists_->lineTail = line; }
  void SetPolygonTail(ZPlotPolygonRecord* polygon) override { lists_->polygonTail = polygon; }
  void SetTextTail(ZPlotTextRecord* text) override { lists_->textTail = text; }
  void SetAxisLineHead(ZPlotLineRecord* line) override { lists_->axisLines = line; }
  ZPlotPointRecord* PointTail() override { return lists_->pointTail; }
  ZPlotLineRecord* LineTail() override { return lists_->lineTail; }
  ZPlotPolygonRecord* PolygonTail() override { return lists_->polygonTail; }
  ZPlotTextRecord* TextTail() override { return lists_->textTail; }
  ZPlotLineRecord* AxisLineHead() override { return lists_->axisLines; }
  ZPlotTextRecord* AxisTextHead() override { return lists_->axisTexts; }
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
  // The font handles: the record's fonts, then the defaults (-1 where none).
  const std::vector<int>& FontHandles() const { return fontHandles_; }
  int DefaultTextFont() const { return defaultTextFont_; }
  int DefaultTitleFont() const { return defaultTitleFont_; }
  void ResetPenCache() { pen_ = ZPlotPenCache{}; }

 protected:
  // A font index of a record: i > 0 the record's font i, 0 the default text font.
  void SelectPlotFont(int font);
  // The string's top left and extent under the alignment flags, from the anchor's pixel.
  void PlaceText(int x, int y, const char* s, int alignment, ZPoint* topLeft, ZExtent* extent);
  void DrawTextRecord(const ZPlotTextRecord* text);
  std::uint32_t PenColour() const;
  // Painting inside the error frame; false when the device is not one a plot paints on.
  void PaintPlot(ZOutputDevice* device);
  void DrawMemoryNotice(ZOutputDevice* device, const ZPoint& at);
  // The element's box and the plot area's inset in the device's units: the extent is in points,
  // which a printer's units divide finer.
  ZExtent ShownExtent(const ZOutputDevice* device) const;
  int ShownInset(const ZOutputDevice* device) const;
  // Draws the current entry's lists on the device (and the back buffer).
  void DrawFrameScene();
  void ResizeFrames();
  // The window box of one frame, or of all frames with the scaling computed again.
  void UseFrameBox(const ZFrameImage& entry);
  void UseUnionOfFrameBoxes();
  void ShowBuildStatus(std::size_t frame, std::size_t frames);
  void MakeFrameTable();
  void SetCurrentFrame(std::size_t i);
  // Takes the device and its view kind; false for a device a plot does not paint on.
  bool TakeDevice(ZOutputDevice* device);
  void LoadFonts();
  // The back buffer at the plot origin on the window.
  void CopyToWindow(const kit::OutputDevice& image);
  void CopyImage(const kit::VirtualDevice* from, kit::VirtualDevice* to);
  std::unique_ptr<kit::VirtualDevice> NewPixmap() const;

  // The lists of the current entry.
  ZPlotFrameLists* lists_ = nullptr;
  Arena* ownRecordArena_ = nullptr;
  int inline_ = 1;
  ZExtent extent_{200, 150, 150};
  std::int16_t menuItems_[PLOT_MENU_GROUPS] = {};
  int orientationFixed_ = 0;
  int framesOnDemand_ = 0;
  std::unique_ptr<kit::VirtualDevice> backBuffer_, backgroundBuffer_;
  std::vector<std::unique_ptr<ZFrameImage>> frameTable_;
  std::size_t current_ = 0;
  ZFrameImage preview_;
  int paintState_ = PLOT_PAINT_NORMAL;
  ZExtent stored_{0, 0, 0};
  std::int16_t areaWidth_ = 0, areaHeight_ = 0;
  ZRect damaged_{0, 0, 0, 0};
  bool sizeChanged_ = false, failed_ = false, hasPolygons_ = false;
  // Drawing of the element into its own off-screen image (exports): the origin is (0, 0).
  bool toImage_ = false;
  bool defaultExtent_ = false;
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
