// Formatter records: boxes, child slots, settings, the run context, lines and status texts.
#pragma once

#include <cstdint>

#include "formatter/limits.h"
#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"

struct FmtBox;
struct FmtDeviceClass;
struct HTable;
struct InterfaceSettings;

// A child slot of a composite box: offset of the child's top-left corner from the parent's,
// the operand path (only while paths are tracked) and the child box (null: an omitted part).
struct FmtChild {
  std::int32_t x;
  std::int32_t y;
  std::int32_t* path;  // [n, i1 .. in]
  FmtBox* box;
};

// One laid-out box. Leaves carry style and text; composites carry the two child lists.
struct FmtBox {
  std::uint32_t kind;
  std::uint8_t flags;   // size level in bits 0-1, FMT_* flag bits above
  std::uint8_t style;   // leaves and text glyphs: font << 4 | measure nibble
  std::int32_t width;   // -1 until measured
  std::int32_t height;  // ascent + descent; -1 until measured
  std::int32_t ascent;
  Dag dag;              // composites and names: the DAG shown
  std::int32_t stretched;  // glyph boxes: the size stretched to
  const char* text;     // leaves and text glyphs
  std::int32_t n_parts;    // composites (kind 210: the depth it is lowered by)
  std::int32_t n_decor;
  FmtChild* parts;
  FmtChild* decor;
  FmtChild* partner;    // delimiter glyphs: the slot of the matching delimiter
  // Drawing line by line: the leading parts and decorations known to lie left of the line
  // whose left limit was hint_left, with the box at hint_x. Later lines, further right, start
  // after them, so drawing a long row across many lines stays linear.
  std::int32_t hint_x;
  std::int32_t hint_left;
  std::int32_t hint_parts;
  std::int32_t hint_decor;
};

inline int fmt_box_level(const FmtBox* box) { return box->flags & FMT_LEVEL_MASK; }
inline int fmt_box_font(const FmtBox* box) { return box->style >> 4; }

// Where a run hands its labelled subexpressions to the caller.
struct FmtLabelList {
  std::int32_t any;    // 1 when the last run made a label
  std::int32_t count;
  Dag* items;          // C-library array owned by the list
};

// The settings of one formatting run.
struct FmtSettings {
  const void* reserved0;
  std::int32_t reserved1;
  std::int32_t size_levels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t indent_amount;
  std::int32_t first_margin;
  std::int32_t rest_margin;
  std::int32_t line_gap;
  std::int32_t labelling;
  std::int32_t label_width;
  std::int32_t verboseproc;
  std::int32_t showassumed;
  std::int32_t float_digits;
  FmtLabelList* label_sink;
};


// The piece of one leaf text that a line shows when the line breaker split the text.
struct FmtSplitPiece {
  FmtBox* box;  // null: no split text on the line
  std::int32_t start;
  std::int32_t count;
  std::int32_t x;
  std::int32_t width;
};

// One output line: the anchored subtree and the extent of what was placed on it, relative to
// the anchor's x.
struct FmtLine {
  std::int32_t width;
  std::int32_t height;
  std::int32_t ascent;
  std::int32_t indent_level;
  std::int32_t x;       // its indent, later possibly the centred position
  std::int32_t y;       // top; extra space wanted above the line until the lines are finished
  std::int32_t joined;  // no blank line before it: a split text's continuation, or inside a display
  FmtChild* anchor;
  std::int32_t anchor_x;
  std::int32_t anchor_y;
  std::int32_t leftmost;
  std::int32_t rightmost;
  std::int32_t top;
  std::int32_t bottom;
  bool empty;
  std::int32_t base_indent;
  FmtSplitPiece split;
  FmtLine* next;
};

// The result of a layout, completed by the line breaker.
struct FmtLines {
  FmtChild root;
  std::int32_t root_level;
  std::int32_t count;
  FmtLine** lines;
  std::int32_t total_height;
  std::int32_t alignment;  // 0 normal, 1 indented, 2 every line centred
};

struct FmtLineBuilder;
struct FmtShareRecord;

// The state of formatting runs with one device class.
struct FmtContext {
  const FmtDeviceClass* device;
  Arena box_pool;   // "fmt"
  Arena line_pool;  // "lb"
  HTable* share_table;
  FmtLines* lines;
  FmtLineBuilder* break_state;
  void* device_state;
  std::int32_t base_level;
  std::int32_t size_levels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t indent_amount;
  std::int32_t first_margin;
  std::int32_t rest_margin;
  std::int32_t line_gap;
  std::int32_t break_width;
  std::int32_t split_reserve;
  // Transient fields of the layout.
  std::int32_t linear;
  Dag current_proc;
  std::int32_t proc_depth;
  std::int32_t in_remember_table;
  // From the settings.
  std::int32_t labelling;
  std::int32_t track_paths;
  std::int32_t verboseproc;
  std::int32_t label_width;
  std::int32_t showassumed;
  std::int32_t float_digits;
  FmtBox** assumption_info;  // noted assumed names, null-terminated places
  std::int32_t assumption_count;  // places
  FmtLabelList* label_sink;
  std::int32_t status;
  std::int32_t selection_status;
  std::int32_t selection_box[5];
  FmtContext* next;
};

// The formatted-expression holder that the worksheet keeps per 2-D output region.
struct FmtExpr {
  Arena dag_pool;  // "dag"
  Dag copy;
  FmtContext* contexts;
};

// A growable array of 32-bit integers (C-library allocation).
struct FmtIntVector {
  std::int32_t capacity;
  std::int32_t count;
  std::int32_t* items;
};

const char* fmt_error_text(int code);
void fmt_default_settings(int device_kind, FmtSettings* settings, const InterfaceSettings* iface);
bool fmt_box_is_leaf(std::uint32_t kind);
bool fmt_kind_is_glyph(std::uint32_t kind);
bool fmt_kind_is_composite(std::uint32_t kind);
