// The plot view as a document element: its construction over a converted plot, its extent, and
// the INLPLOT record it writes.
#include <cstring>

#include "plot/fixed_options.h"
#include "worksheet/model/element_types.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/plots/inline_plot.h"
#include "worksheet/plots/plot_records.h"

namespace {
// Keeps a plot expression beside the record converted from it, and lets the document measure, copy
// and save the pair as one element. Construction resets the drawing arenas, adopts the record's
// arena and takes the animation settings from the frame count. The first layout settles a default
// size through SetExtent, which also resizes the offscreen image. ViewState and SetViewState pack
// and unpack one set of fields, so Clone and Write carry the same settings. Clone and the popup
// menu choice treat a null record as a 2-D plot.
constexpr int POPUP_PLOT_2D = 23510;
constexpr int POPUP_PLOT_3D = 23520;
constexpr int ANIMATION_FRAME_DELAY = 100;  // milliseconds
constexpr std::uint32_t FIXED_OPTIONS_BIT = 0x100;
constexpr std::uint8_t INITIAL_STATE = 0x9f;
}  // namespace

// The view takes over recordArena and destroys it in its destructor, so the caller must not free
// it afterwards. The arena may be null, and then nothing is destroyed.
ZInlinePlot::ZInlinePlot(PlotRecord* record, Arena* recordArena, Dag plot, int inlineFlag)
    : ownRecordArena_(recordArena), inline_(inlineFlag) {
  for (auto [arena, name, flags] : {std::tuple{&windowArena_, "inl-window", ARENA_ALIGN8 | ARENA_NO_ZERO},
                                    std::tuple{&imageArena_, "inl-image", ARENA_ALIGN8 | ARENA_NO_ZERO},
                                    std::tuple{&sceneArena_, "inl-scene", ARENA_ALIGN8},
                                    std::tuple{&axesArena_, "inl-axes", ARENA_ALIGN8 | ARENA_NO_ZERO},
                                    std::tuple{&colourArena_, "inl-colour", ARENA_ALIGN8},
                                    std::tuple{&printArena_, "inl-print", ARENA_ALIGN8 | ARENA_NO_ZERO}}) {
    arena_release(arena);
    arena_init(arena, flags, name);
  }
  record_ = record;
  if (plot) SetPlot(plot);
  state_ = INITIAL_STATE;
  if (record_ != nullptr) {
    // This block runs for animations only: a record with one frame leaves threeDimensional_
    // untouched here even when its dimension is 3. Code that needs the dimension of a still plot
    // reads the record, as GetPopupMenuId does.
    if (record_->frame_count > 1) {
      animated_ = true;
      frameDelay_ = ANIMATION_FRAME_DELAY;
      threeDimensional_ = record_->dimension == 3;
    }
    fixedOptions_ = (plot_fixed_options(record_) & FIXED_OPTIONS_BIT) != 0;
  }
  MakeFrameTable();
  viewKind_ = PLOT_VIEW_WINDOW;
}

ZInlinePlot::~ZInlinePlot() {
  record_ = nullptr;
  if (ownRecordArena_ != nullptr) arena_destroy(ownRecordArena_);
}

// Converts the plot expression again into a fresh arena instead of sharing the record, so either
// view can be destroyed first. The new conversion knows nothing of later option changes, hence
// copyPlotOptions. Answers null when the expression does not convert.
std::unique_ptr<ZElement> ZInlinePlot::Clone() const {
  const int dimension = record_ != nullptr ? record_->dimension : 2;
  Arena* arena = arena_create(ARENA_ALIGN8, "cloned-plot");
  PlotRecord* copy = convertPlotQuietly(plot_, dimension, arena);
  if (copy == nullptr) {
    arena_destroy(arena);
    return nullptr;
  }
  if (record_ != nullptr) copyPlotOptions(*record_, copy, arena);
  auto clone = std::make_unique<ZInlinePlot>(copy, arena, plot_, inline_);
  clone->extent_ = extent_;
  clone->SetViewState(ViewState());
  clone->animated_ = animated_;
  // ViewState does not carry this flag, so it has to be copied separately.
  clone->threeDimensional_ = threeDimensional_;
  clone->animationFlags_ = animationFlags_;
  clone->direction_ = direction_;
  clone->frameDelay_ = frameDelay_;
  return clone;
}

int ZInlinePlot::GetType() const { return ELEMENT_INLINE_PLOT; }

int ZInlinePlot::GetPopupMenuId() const {
  return record_ != nullptr && record_->dimension == 3 ? POPUP_PLOT_3D : POPUP_PLOT_2D;
}

int ZInlinePlot::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  ZLeafElement::MeasureInLine(box, flows, hasNewline);
  // A default size is worked out once, at the first layout after it was asked for; SetExtent
  // stores it, and later layouts reuse it.
  if (defaultExtent_) {
    defaultExtent_ = false;
    SetExtent(DefaultExtent());
  }
  const ZExtent shown = ShownExtent(ZLeafElement::GetDevice());
  *box = ZBox{0, 0, shown.width, shown.height, shown.ascent};
  ZLeafElement::width_ = shown.width;
  ZLeafElement::height_ = shown.height;
  ascent_ = shown.ascent;
  return 0;
}

void ZInlinePlot::GetExtent(ZExtent* out) const { *out = extent_; }

void ZInlinePlot::SetExtent(const ZExtent& extent) {
  // Width and height are raised to the minimum side, but the ascent is taken as given. The image
  // is then sized from the stored extent, not from the argument, so both agree after clamping.
  extent_.width = std::max(extent.width, PLOT_MINIMUM_SIDE);
  extent_.height = std::max(extent.height, PLOT_MINIMUM_SIDE);
  extent_.ascent = extent.ascent;
  defaultExtent_ = false;
  ZOffscreenImage::SetSize(extent_);
  // The old picture is covered by the background until the plot is painted at its new size.
  if (backgroundBuffer_ != nullptr && drawingDevice_ != nullptr) CopyToWindow(*backgroundBuffer_);
  SizeFromElement();
}

bool ZInlinePlot::FrameConstrained() {
  return lists_ != nullptr && lists_->frame != nullptr && lists_->frame->options.scaling == 1;
}

// Not the opposite of FrameConstrained: a scaling other than 0 and 1 makes both false, and a
// missing frame counts as unset.
bool ZInlinePlot::FrameScalingUnset() {
  return lists_ == nullptr || lists_->frame == nullptr || lists_->frame->options.scaling == 0;
}

bool ZInlinePlot::PlotConstrained() { return record_ != nullptr && record_->options.scaling == 1; }

ZPlotViewState ZInlinePlot::ViewState() const {
  ZPlotViewState state;
  std::memcpy(state.menuItems, menuItems_, sizeof menuItems_);
  state.bufferOnly = bufferOnly_ ? 1 : 0;
  state.pen = pen_;
  state.anchorX = lastX_;
  state.anchorY = lastY_;
  state.orientationFixed = orientationFixed_;
  state.locateX = locateX_;
  state.locateY = locateY_;
  state.animated = animated_ ? 1 : 0;
  state.framesOnDemand = framesOnDemand_;
  state.animationFlags = animationFlags_;
  state.direction = direction_;
  state.frameInterval = frameDelay_;
  return state;
}

void ZInlinePlot::SetViewState(const ZPlotViewState& state) {
  std::memcpy(menuItems_, state.menuItems, sizeof menuItems_);
  bufferOnly_ = state.bufferOnly != 0;
  pen_ = state.pen;
  lastX_ = state.anchorX;
  lastY_ = state.anchorY;
  orientationFixed_ = state.orientationFixed;
  locateX_ = state.locateX;
  locateY_ = state.locateY;
  animated_ = state.animated != 0;
  framesOnDemand_ = state.framesOnDemand;
  // Narrowed to the member's eight bits: a saved value of 0x101 becomes 0x01.
  animationFlags_ = static_cast<std::uint8_t>(state.animationFlags);
  direction_ = state.direction;
  frameDelay_ = state.frameInterval;
}

void ZInlinePlot::Write(ZVisitRecord* record) {
  // When only the selection is being written, an element outside it adds nothing to the stream,
  // not even an empty record.
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZWorksheetOutput* out = static_cast<ZVisitWrite*>(record)->stream;
  if (out == nullptr) return;
  // The playing bit is never saved: a loaded plot starts stopped.
  const bool playing = (animationFlags_ & PLOT_ANIMATION_PLAYING) != 0;
  // Stopped before ViewState is taken and restarted after the record is closed, so saving does not
  // end an animation the user is watching.
  if (playing) StopAnimation();
  WriteRecordStart(record);
  writeInlinePlotFields(*out, plot_, record_, extent_, ViewState());
  WriteRecordEnd(record);
  if (playing) PlayAnimation();
}
