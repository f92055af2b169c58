// ZAbstPlot: the base of the worksheet's plot views. It owns a converted plot with a private copy
// of the plot structure that made it, and shows itself to the plot core as a PlotDevice whose
// operations land on its virtual handlers. The handlers keep the core's output as primitive
// records per animation frame; the base also fits the core's window box into the view's pixels
// and turns the plot by pointer drags and steps. Storing, drawing and measuring belong to the
// concrete view.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"

// Primitive records of a frame, in the core's coordinates; style is the core's colour word.
struct ZPlotPointRecord {
  double x, y;
  std::uint32_t style;
  ZPlotPointRecord* next;
};
struct ZPlotLineRecord {  // lines and axis lines
  double x1, y1, x2, y2;
  std::uint32_t style;
  ZPlotLineRecord* next;
};
// The vertices follow the record: count pairs x, y.
struct ZPlotPolygonRecord {
  std::int32_t count;
  std::uint32_t style;
  ZPlotPolygonRecord* next;
  double* Vertices() { return reinterpret_cast<double*>(this + 1); }
  const double* Vertices() const { return reinterpret_cast<const double*>(this + 1); }
};
struct ZPlotTextRecord {  // texts and axis texts
  double x, y;
  std::uint32_t style;
  std::int16_t alignment;
  std::int16_t font;  // counted from 1; 0 the default font
  char* text;
  ZPlotTextRecord* next;
};

// State flags of a view.
constexpr std::uint8_t PLOT_CHANGED_COLOUR = 0x01;  // colour or light
constexpr std::uint8_t PLOT_CHANGED_AXES = 0x02;
constexpr std::uint8_t PLOT_CHANGED_STYLE = 0x04;
constexpr std::uint8_t PLOT_CHANGED_SCALING = 0x08;  // scaling or projection
constexpr std::uint8_t PLOT_ROTATION_ENABLED = 0x20;
constexpr std::uint8_t PLOT_PREVIEW_SHOWN = 0x40;
constexpr std::uint8_t PLOT_REBUILD_PENDING = 0x80;
// The colour word's polygon flag.
constexpr std::uint32_t PLOT_POLYGON_FLAG = 0x1000000;
// The share of the drawing area that the window box fills on each axis, and the relative size
// below which a range counts as empty.
constexpr double PLOT_FILL_SHARE = 0.8;
constexpr double PLOT_DEGENERATE_RANGE = 2e-10;

// The four draw-now flags, in their order.
enum ZPlotDrawNow { DRAW_NOW_POLYGONS, DRAW_NOW_LINES, DRAW_NOW_POINTS, DRAW_NOW_TEXTS };

class ZAbstPlot {
 public:
  ZAbstPlot();
  virtual ~ZAbstPlot();
  ZAbstPlot(const ZAbstPlot&) = delete;
  ZAbstPlot& operator=(const ZAbstPlot&) = delete;

  virtual void ApplyViewSize() = 0;
  // Whether some polygon of the frame has the polygon flag clear.
  virtual bool HasPlainPolygons(const FramePrimitives* frame) const;
  virtual void ShowOrientation() = 0;
  virtual void Update() = 0;
  virtual void Build();    // the 2-D or 3-D frame builder
  virtual void Rebuild();  // 2-D: the frames again; 3-D: the rotation preview
  virtual void BuildFrames2D() = 0;
  virtual void BuildFrames3D() = 0;
  virtual void ShowRotationPreview() = 0;
  // Turn the plot while rotation is enabled: by the pointer's motion since the last position,
  // or by one step (directions 0 and 1 lower and raise phi, 2 and 3 theta; large steps are 10).
  virtual void RotateByPointer(std::int16_t x, std::int16_t y);
  virtual void RotateStep(int direction, int large);
  // Animation.
  virtual void ShowCurrentFrame() = 0;
  virtual void StepFrame() = 0;
  virtual void PlayAnimation() = 0;
  virtual void StopAnimation() = 0;
  virtual void NextFrame() = 0;
  virtual void FasterAnimation() = 0;
  virtual void SlowerAnimation() = 0;
  // Fits the window box into the pixel size: 80 % of each direction, a degenerate direction at
  // scale 1, both scales the smaller one when constrained, the box centred.
  virtual void ComputeScaling();

  // The core's device operations.
  virtual void OnFrameBegin(PlotDevice* device, FramePrimitives* primitives);
  virtual void OnSetWindow(PlotDevice* device, double xmin, double xmax, double ymin, double ymax);
  virtual void OnPoint(PlotDevice* device, double x, double y, std::uint32_t style);
  virtual void OnLine(PlotDevice* device, double x1, double y1, double x2, double y2, std::uint32_t style);
  virtual void OnPolygon(PlotDevice* device, int n, const double* xs, const double* ys, std::uint32_t style);
  virtual void OnText(PlotDevice* device, double x, double y, const char* s, int alignment, std::uint32_t style,
                      int font);
  virtual void OnTextExtent(PlotDevice* device, double x, double y, const char* s, int alignment,
                            std::uint32_t style, int font, double* x1, double* y1, double* x2, double* y2) = 0;
  virtual void OnAxisLine(PlotDevice* device, double x1, double y1, double x2, double y2, std::uint32_t style);
  virtual void OnAxisText(PlotDevice* device, double x, double y, const char* s, int alignment,
                          std::uint32_t style, int font);
  virtual void OnFrameEnd(PlotDevice* device, int more);
  virtual int OnAbortPoll(PlotDevice* device);

  // Drawing the records (the concrete view).
  virtual void DrawPoint(PlotDevice* device, const ZPlotPointRecord* point) = 0;
  virtual void DrawPointList(PlotDevice* device, const ZPlotPointRecord* points) = 0;
  virtual void DrawLine(PlotDevice* device, const ZPlotLineRecord* line) = 0;
  virtual void DrawLineList(PlotDevice* device, const ZPlotLineRecord* lines) = 0;
  virtual void DrawPolygon(PlotDevice* device, const ZPlotPolygonRecord* polygon) = 0;
  virtual void DrawPolygonList(PlotDevice* device, const ZPlotPolygonRecord* polygons) = 0;
  virtual void DrawText(PlotDevice* device, const ZPlotTextRecord* text) = 0;
  virtual void DrawTextList(PlotDevice* device, const ZPlotTextRecord* texts) = 0;
  virtual void DrawAxisLine(PlotDevice* device, const ZPlotLineRecord* line) = 0;
  virtual void DrawAxisLineList(PlotDevice* device, const ZPlotLineRecord* lines) = 0;
  virtual void DrawAxisText(PlotDevice* device, const ZPlotTextRecord* text) = 0;
  virtual void DrawAxisTextList(PlotDevice* device, const ZPlotTextRecord* texts) = 0;

  // The current frame's lists: points, lines, polygons and texts are queues (new records at the
  // tail), axis lines and axis texts stacks (new records in front).
  virtual void LinkPointAfterTail(ZPlotPointRecord* point) = 0;
  virtual void LinkLineAfterTail(ZPlotLineRecord* line) = 0;
  virtual void LinkPolygonAfterTail(ZPlotPolygonRecord* polygon) = 0;
  virtual void LinkTextAfterTail(ZPlotTextRecord* text) = 0;
  virtual void SetPointHead(ZPlotPointRecord* point) = 0;
  virtual void SetLineHead(ZPlotLineRecord* line) = 0;
  virtual void SetPolygonHead(ZPlotPolygonRecord* polygon) = 0;
  virtual void SetTextHead(ZPlotTextRecord* text) = 0;
  virtual void SetAxisTextHead(ZPlotTextRecord* text) = 0;
  virtual void SetPointTail(ZPlotPointRecord* point) = 0;
  virtual void SetLineTail(ZPlotLineRecord* line) = 0;
  virtual void SetPolygonTail(ZPlotPolygonRecord* polygon) = 0;
  virtual void SetTextTail(ZPlotTextRecord* text) = 0;
  virtual void SetAxisLineHead(ZPlotLineRecord* line) = 0;
  virtual ZPlotPointRecord* PointTail() = 0;
  virtual ZPlotLineRecord* LineTail() = 0;
  virtual ZPlotPolygonRecord* PolygonTail() = 0;
  virtual ZPlotTextRecord* TextTail() = 0;
  virtual ZPlotLineRecord* AxisLineHead() = 0;
  virtual ZPlotTextRecord* AxisTextHead() = 0;

  // The current frame's scaling option is 1 (constrained), or 0 (unset); the plot's is 1.
  virtual bool FrameConstrained() = 0;
  virtual bool FrameScalingUnset() = 0;
  virtual bool PlotConstrained() = 0;

  // Keeps a private copy of the plot structure (null drops it); false when none is held.
  bool SetPlot(Dag plot);
  Dag GetPlot() const { return plot_; }
  PlotDevice* GetPlotDevice() const { return device_; }
  PlotRecord* GetPlotRecord() const { return record_; }

  // The pixel of a core point under the last scaling, from the drawing area's top left.
  int PixelColumn(double x) const;
  int PixelRow(double y) const;

 protected:
  Arena dagArena_{};
  Dag plot_{};
  PlotDevice* device_;
  PlotRecord* record_ = nullptr;
  Arena recordArena_{};  // holds the record; the derived view converts into it
  FramePrimitives* frames_ = nullptr;
  Arena windowArena_{}, imageArena_{}, sceneArena_{}, axesArena_{}, colourArena_{}, printArena_{};
  std::int32_t height_ = 0, width_ = 0;
  std::int32_t savedHeight_ = 0, savedWidth_ = 0;
  double windowXmin_ = 0, windowYmin_ = 0, windowXmax_ = 0, windowYmax_ = 0;
  double xOffset_ = 0, yOffset_ = 0, xScale_ = 1, yScale_ = 1;
  std::int16_t lastX_ = 0, lastY_ = 0;
  bool fixedOptions_ = false;
  std::int16_t locateX_ = 0, locateY_ = 0;
  std::uint8_t state_ = 0;
  bool monochrome_ = false, darkBackground_ = false;
  bool drawNow_[4] = {false, false, false, false};
  // Animation.
  bool animated_ = false, threeDimensional_ = false;
  std::uint8_t animationFlags_ = 0;
  int direction_ = 0;
  int frameDelay_ = 0;
  bool sized_ = false, abort_ = false, printing_ = false;
};
