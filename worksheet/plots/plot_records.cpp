// Reading and writing the plot records of worksheets.
#include "worksheet/plots/plot_records.h"

#include "kernel/core/errors.h"
#include "kernel/plotconv/plotconv.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/zstring.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/plot_services.h"
#include "worksheet/plots/inline_plot.h"

namespace {

// The arena of a plot being read, until a view takes it.
struct ArenaHold {
  Arena* arena;
  explicit ArenaHold(const char* name) : arena(arena_create(ARENA_ALIGN8, name)) {}
  // Covers the early returns and failures between creating the arena and building the view. After
  // Release the pointer is null and nothing happens here.
  ~ArenaHold() {
    if (arena != nullptr) arena_destroy(arena);
  }
  // Hands the arena to the caller, who must destroy it from then on. The readers call it in the
  // argument list of the view's constructor, once the conversion has succeeded.
  Arena* Release() {
    Arena* out = arena;
    arena = nullptr;
    return out;
  }
};

// The conversion takes the elements of a PLOT(...) or PLOT3D(...) call.
Dag plotElements(Dag plot) { return plot.tag() == TAG_FUNCTION ? plot.op(2) : plot; }

// Raises a stream failure that the enclosing runInErrorFrame reports to its caller as false. It
// must therefore be called inside such a frame.
[[noreturn]] void readFailed() {
  streamFailure.value = STREAM_READ_FAILED;
  raiseFailure(&streamFailure);
}

// Rejects anything but 2 and 3 before the value reaches the conversion, so a record with dimension
// 4 counts as damaged.
void readDimension(ZInStream& in, int* dimension) {
  in.ReadInt(*dimension);
  if (*dimension != 2 && *dimension != 3) readFailed();
}

// The reference binds to the pointer inside the record, so a new block is stored there and a
// second call returns the same one. The arena must be the record's own, so that both end together.
// The result is null when the allocation fails.
PlotColour* colourOf(PlotRecord* record, Arena* arena) {
  PlotColour*& colour = record->options.object.colour;
  if (colour == nullptr) colour = static_cast<PlotColour*>(plot_alloc_bytes(arena, sizeof(PlotColour)));
  return colour;
}

PlotOrientation* orientationOf(PlotRecord* record, Arena* arena) {
  PlotOrientation*& orientation = record->options.orientation;
  if (orientation == nullptr)
    orientation = static_cast<PlotOrientation*>(plot_alloc_bytes(arena, sizeof(PlotOrientation)));
  return orientation;
}

// The twelve option fields that INLPLOT (6-17) and PLOTDATA (4-15) share.
void readOptionFields(ZInStream& in, PlotRecord* record, Arena* arena) {
  PlotOptions& options = record->options;
  int colourScheme = 0;
  in.ReadInt(options.object.style).ReadInt(options.object.symbol).ReadInt(options.object.line_style);
  in.ReadInt(options.object.thickness).ReadInt(options.object.grid_style).ReadInt(colourScheme);
  in.ReadInt(options.light_model).ReadInt(options.axes_style).ReadInt(options.scaling);
  double third = 0, second = 0, first = 0;
  // The three doubles are stored last member first, which is why the braces below reverse them:
  // 1.0, 45.0, 30.0 in the stream become {30.0, 45.0, 1.0}. writeInlinePlotFields writes distance,
  // second angle, first angle to match.
  in.ReadDouble(third).ReadDouble(second).ReadDouble(first);
  PlotColour* colour = colourOf(record, arena);
  PlotOrientation* orientation = orientationOf(record, arena);
  if (colour == nullptr || orientation == nullptr) readFailed();
  colour->kind = colourScheme;
  *orientation = PlotOrientation{first, second, third};
}

// Reads a full integer and keeps its low 16 bits, so 65535 comes back as -1; a value out of range
// is not an error.
std::int16_t readShort(ZInStream& in) {
  int value = 0;
  in.ReadInt(value);
  return static_cast<std::int16_t>(value);
}

// Keeps the low eight bits, so 300 is read as 44.
std::uint8_t readByte(ZInStream& in) {
  int value = 0;
  in.ReadInt(value);
  return static_cast<std::uint8_t>(value);
}

// Fields 18 to 46.
ZPlotViewState readViewFields(ZInStream& in) {
  // The order of these reads is the file format: it has to follow writeInlinePlotFields field by
  // field, and a change to one needs the same change in the other.
  ZPlotViewState state;
  for (std::int16_t& item : state.menuItems) item = readShort(in);
  in.ReadInt(state.bufferOnly);
  ZPlotPenCache& pen = state.pen;
  pen.red = readByte(in);
  pen.green = readByte(in);
  pen.blue = readByte(in);
  // The colour itself is not a field of the record; it is rebuilt from the three bytes just read.
  pen.colour = kit::Color{pen.red, pen.green, pen.blue};
  pen.penRed = readByte(in);
  pen.penGreen = readByte(in);
  pen.penBlue = readByte(in);
  in.ReadInt(pen.style).ReadInt(pen.width);
  state.anchorX = readShort(in);
  state.anchorY = readShort(in);
  in.ReadInt(state.orientationFixed);
  state.locateX = readShort(in);
  state.locateY = readShort(in);
  in.ReadInt(state.animated).ReadInt(state.framesOnDemand).ReadInt(state.animationFlags);
  in.ReadInt(state.direction).ReadInt(state.frameInterval);
  return state;
}

// These records hold a quoted text, which is dropped, and the expression. The dimension comes from
// the tag and no extent is read. The frame's result can be ignored because the view is built in
// its last step: after a failure it is still null.
std::unique_ptr<ZElement> readSmartPlotRecord(ZInStream* in, int dimension) {
  std::unique_ptr<ZInlinePlot> view;
  runInErrorFrame([&] {
    ZString unused;
    Dag plot{};
    in->ReadQuoted(unused);
    in->ReadExprAuto(plot);
    ArenaHold hold("loaded-smartplot");
    PlotRecord* record = ConvertPlotChecked(plot, dimension, hold.arena);
    if (record != nullptr) view = std::make_unique<ZInlinePlot>(record, hold.Release(), plot, 1);
  });
  in->SkipRecord();
  return view;
}

// NEWSMARTPLOT and GLPLOT: the extent, for the first a quoted text, then PLOTDATA.
std::unique_ptr<ZElement> readPlotDataHolder(ZInStream* in, bool withText) {
  std::unique_ptr<ZInlinePlot> view;
  const bool read = runInErrorFrame([&] {
    ZExtent extent;
    in->ReadInt(extent.width).ReadInt(extent.height).ReadInt(extent.ascent);
    if (withText) {
      ZString unused;
      in->ReadQuoted(unused);
    }
    ArenaHold hold("loaded-smartplot");
    Dag plot{};
    PlotRecord* record = ReadPlotDataRecord(*in, hold.arena, &plot);
    if (record == nullptr) return;
    view = std::make_unique<ZInlinePlot>(record, hold.Release(), plot, 1);
    view->SetExtent(extent);
  });
  // A failure while the extent is being applied can come after the view exists, so it is dropped
  // here.
  if (!read) view.reset();
  // ReadPlotDataRecord has consumed at most the nested record; this moves past the rest of the
  // enclosing one, whether or not a view was made.
  in->SkipRecord();
  return view;
}

}  // namespace

// Installed as the error hook by convertPlotQuietly; the empty body is what drops the messages.
void IgnorePlotError(const char*) {}

// The caller keeps the arena whatever the result: on null it still has to destroy it, as Clone
// does directly and the readers do through ArenaHold.
PlotRecord* convertPlotQuietly(Dag plot, int dimension, Arena* arena) {
  if (!plot) return nullptr;
  ErrorHookScope hook(IgnorePlotError);
  try {
    return plot_convert(plotElements(plot), dimension, arena);
  } catch (const KernelUnwind&) {
    // The conversion is abandoned at its first error; such a plot is not loaded.
    arena_release(arena);
    return nullptr;
  }
}

// Failure arrives in two ways: the error hook raises out of the frame, making converted false, or
// the kernel unwinds and the inner catch leaves a null record. Both end in the same release, which
// empties the arena but leaves it to the caller to destroy.
PlotRecord* ConvertPlotChecked(Dag plot, int dimension, Arena* arena) {
  if (!plot) return nullptr;
  PlotRecord* record = nullptr;
  const bool converted = runInErrorFrame([&] {
    ErrorHookScope hook(raiseWorksheetError);
    try {
      record = plot_convert(plotElements(plot), dimension, arena);
    } catch (const KernelUnwind&) {
      record = nullptr;
    }
  });
  if (!converted || record == nullptr) {
    arena_release(arena);
    return nullptr;
  }
  return record;
}

void copyPlotOptions(const PlotRecord& from, PlotRecord* to, Arena* arena) {
  const PlotOptions& a = from.options;
  PlotOptions& b = to->options;
  b.object.style = a.object.style;
  b.object.symbol = a.object.symbol;
  b.object.line_style = a.object.line_style;
  b.object.thickness = a.object.thickness;
  b.object.grid_style = a.object.grid_style;
  // Colour and orientation are pointers into the source's arena, so their contents are copied into
  // blocks of the target's arena; copying the pointers would leave them dangling once the source
  // view is destroyed. Where the source has none, the target keeps what its conversion gave it.
  if (a.object.colour != nullptr)
    if (PlotColour* colour = colourOf(to, arena)) colour->kind = a.object.colour->kind;
  b.light_model = a.light_model;
  b.axes_style = a.axes_style;
  b.scaling = a.scaling;
  b.projection_kind = a.projection_kind;
  if (a.orientation != nullptr)
    if (PlotOrientation* orientation = orientationOf(to, arena)) *orientation = *a.orientation;
}

// Writes the fields by position alone, with no names, so a new field can only go at the end
// without shifting the others. Seventeen precede the menu items: the expression, the dimension,
// three for the extent, nine integers and three doubles.
void writeInlinePlotFields(ZWorksheetOutput& out, Dag plot, const PlotRecord* record, const ZExtent& extent,
                           const ZPlotViewState& state) {
  out.PutExpr(plot);
  out.PutInt(record != nullptr ? record->dimension : 2);
  out.PutInt(extent.width);
  out.PutInt(extent.height);
  out.PutInt(extent.ascent);
  // A missing record is written with empty options and dimension 2, so the number of fields stays
  // the same. The assignment copies the colour and orientation pointers, which are only read here.
  PlotOptions options{};
  if (record != nullptr) options = record->options;
  for (int value : {options.object.style, options.object.symbol, options.object.line_style,
                    options.object.thickness, options.object.grid_style,
                    options.object.colour != nullptr ? options.object.colour->kind : 0, options.light_model,
                    options.axes_style, options.scaling})
    out.PutInt(value);
  const PlotOrientation orientation = options.orientation != nullptr ? *options.orientation : PlotOrientation{};
  out.PutDouble(orientation.distance);
  out.PutDouble(orientation.second_angle);
  out.PutDouble(orientation.first_angle);
  for (std::int16_t item : state.menuItems) out.PutInt(item);
  out.PutInt(state.bufferOnly);
  const ZPlotPenCache& pen = state.pen;
  for (int value : {int(pen.red), int(pen.green), int(pen.blue), int(pen.penRed), int(pen.penGreen),
                    int(pen.penBlue), pen.style, pen.width})
    out.PutInt(value);
  // The playing bit is masked out here as well, so the rule holds for a caller that has not
  // stopped the animation first.
  for (int value : {int(state.anchorX), int(state.anchorY), state.orientationFixed, int(state.locateX),
                    int(state.locateY), state.animated, state.framesOnDemand,
                    state.animationFlags & ~int(PLOT_ANIMATION_PLAYING), state.direction, state.frameInterval,
                    options.projection_kind})
    out.PutInt(value);
}

// Works in two error frames. The first must yield a view from the expression, dimension and
// extent; the second adds the view fields. A failure in either one gives null, and the stream is
// moved past the record in both cases.
std::unique_ptr<ZElement> ReadInlinePlotRecord(ZInStream* in) {
  std::unique_ptr<ZInlinePlot> view;
  runInErrorFrame([&] {
    Dag plot{};
    int dimension = 0;
    ZExtent extent;
    in->ReadExprAuto(plot);
    readDimension(*in, &dimension);
    in->ReadInt(extent.width).ReadInt(extent.height).ReadInt(extent.ascent);
    ArenaHold hold("loaded-plot");
    PlotRecord* record = convertPlotQuietly(plot, dimension, hold.arena);
    if (record == nullptr) return;
    // A record may end after the extent; the plot then keeps the options its conversion produced.
    if (!in->AtRecordEnd()) readOptionFields(*in, record, hold.arena);
    view = std::make_unique<ZInlinePlot>(record, hold.Release(), plot, 1);
    view->SetExtent(extent);
  });
  if (view != nullptr) {
    const bool read = runInErrorFrame([&] {
      // A record may also end after the option fields, which leaves the view in its freshly
      // constructed state and is not a failure.
      if (in->AtRecordEnd()) return;
      view->SetViewState(readViewFields(*in));
      if (in->Major() > 1 && in->Minor() > 2) in->ReadInt(view->GetPlotRecord()->options.projection_kind);
    });
    if (!read) view.reset();
  }
  in->SkipRecord();
  return view;
}

// The tag supplies the dimension for these two. The readers below need no such argument, because
// the nested PLOTDATA record states its own dimension, and so one function serves both the 2-D and
// the 3-D tag.
std::unique_ptr<ZElement> ReadSmartPlot2DRecord(ZInStream* in) { return readSmartPlotRecord(in, 2); }
std::unique_ptr<ZElement> ReadSmartPlot3DRecord(ZInStream* in) { return readSmartPlotRecord(in, 3); }
std::unique_ptr<ZElement> ReadNewSmartPlotRecord(ZInStream* in) { return readPlotDataHolder(in, true); }
std::unique_ptr<ZElement> ReadGLPlotRecord(ZInStream* in) { return readPlotDataHolder(in, false); }

PlotRecord* ReadPlotDataRecord(ZInStream& in, Arena* arena, Dag* plotOut) {
  Dag plot{};
  int dimension = 0;
  bool opened = false;  // a record began: its rest is skipped; else the stream stays put
  runInErrorFrame([&] {
    ZString word;
    in.ReadWord(word);
    // Noted before the word is checked, so a nested record of another kind, such as one starting
    // with {OTHER, is still skipped whole, while a word without a brace causes no skip.
    opened = word.Length() > 0 && word.Chars()[0] == '{';
    // The enclosing record ended before its PLOTDATA: its brace is left for its reader.
    if (word.Equals("}")) in.UngetChar('}');
    if (!word.Equals("{PLOTDATA")) readFailed();
    readDimension(in, &dimension);
    in.ReadExprAuto(plot);
  });
  *plotOut = plot;
  // A null plot stands for every failure of the first frame: wrong word, bad dimension or
  // unreadable expression.
  if (!plot) {
    if (opened) in.SkipRecord();
    return nullptr;
  }
  PlotRecord* record = ConvertPlotChecked(plot, dimension, arena);
  if (record == nullptr) {
    in.SkipRecord();
    return nullptr;
  }
  const bool read = runInErrorFrame([&] {
    int hasOptions = 0;
    in.ReadInt(hasOptions);
    // Zero means that no option fields follow, and the converted options stand.
    if (hasOptions == 0) return;
    readOptionFields(in, record, arena);
    // Here the projection follows the option fields directly, whereas INLPLOT has it after all the
    // view fields.
    in.ReadInt(record->options.projection_kind);
  });
  in.SkipRecord();
  // Options that cannot be read discard the whole plot. Its memory stays in the arena until the
  // caller disposes of that.
  return read ? record : nullptr;
}

void registerPlotRecordReaders() {
  registerPlotReader("SMARTPLOT2D", ReadSmartPlot2DRecord);
  registerPlotReader("SMARTPLOT3D", ReadSmartPlot3DRecord);
  registerPlotReader("NEWSMARTPLOT2D", ReadNewSmartPlotRecord);
  registerPlotReader("NEWSMARTPLOT3D", ReadNewSmartPlotRecord);
  registerPlotReader("GLPLOT2D", ReadGLPlotRecord);
  registerPlotReader("GLPLOT3D", ReadGLPlotRecord);
  registerPlotReader("INLPLOT", ReadInlinePlotRecord);
}
