// Sizes and fixed values of the plot-rendering core.
#pragma once

#include <cstdint>

constexpr int PLOT_EMIT_MAX_VERTICES = 128;   // polygon vertices sent by the direct emitter

// The colour word of a primitive.
constexpr std::uint32_t PLOT_RGB_MASK = 0xffffff;
constexpr std::uint32_t PLOT_NO_COLOUR = 0x1000000;  // hides what lies behind, is not drawn
constexpr int PLOT_LINE_STYLE_SHIFT = 25;            // three bits
constexpr int PLOT_THICKNESS_SHIFT = 28;             // four bits; the symbol code of a point
constexpr std::uint32_t PLOT_AXIS_LINE_BITS = 0x22000000;
constexpr std::uint32_t PLOT_TICK_MARK_BITS = 0x12000000;

constexpr std::uint32_t PLOT_WHITE = 0xffffff;
constexpr std::uint32_t PLOT_BLACK = 0;

// Arena flags used by the core.
constexpr std::uint32_t PLOT_ARENA_ALIGNED = 1;        // 8-byte aligned, zeroed
constexpr std::uint32_t PLOT_ARENA_SCRATCH = 3;        // 8-byte aligned, not zeroed

// Ticks and labels.
constexpr double TICK_STEP_FACTOR = 0.9999999998;  // a step of exactly 5 or 2 is refused
constexpr double TICK_RANGE_SLACK = 2e-10;         // of |lo| + |hi|: ticks at the very ends stay
constexpr double TICK_ZERO = 1e-8;                 // of |lo| + |hi|: labelled "0"
constexpr double TICK_NARROW_RANGE = 0.001;        // of |lo| + |hi|: more digits in the labels
constexpr double TICK_TINY_RANGE = 1e-20;
constexpr int TICK_LABEL_BYTES = 40;
constexpr int TICK_LABEL_EVERY = 5;                // with subdivisions
// More ticks than this on one axis or levels in one contour pass are never wanted; a count
// beyond it in a plot is taken as this many.
constexpr std::int64_t TICK_MAX_COUNT = 10000;

// Axes.
constexpr double AXIS_MARGIN = 0.05;            // of the width of "N": labels keep apart
constexpr double AXIS_SHORT = 0.1;              // normalised lengths: no ticks up to this,
constexpr double AXIS_MEDIUM = 0.4;             // three up to this, else five
constexpr std::int32_t AXIS_TICKS_SHORT = 3;
constexpr std::int32_t AXIS_TICKS_LONG = 5;
constexpr double AXIS_NEAR = 2e-10;             // relative: vertical axes, origin ticks
constexpr double AXIS_TOWARD_REFERENCE = 0.05;  // ticks turn away from the reference point
constexpr double AXIS_ALIGN_SLOPE = 0.2;        // tick directions that set alignment bits
constexpr double AXIS_UNMEASURED_SIZE = 0.04;   // "M" without text_extent
constexpr double AXIS_UNMEASURED_STEP = 0.1;
constexpr double AXIS_LABEL_GAP = 1.5;          // label heights between ticks
constexpr double AXIS_TICK_LABELLED = 1.4;      // tick lengths and the label anchor, in quarters
constexpr double AXIS_TICK_PLAIN = 0.7;         // of "M" across the tick
constexpr double AXIS_LABEL_ANCHOR = 2;
constexpr int AXIS_LABEL_FIRST_TRY = 8;         // axis labels are tried at t * 0.01 along the
constexpr int AXIS_LABEL_LAST_TRY = 1000;       // tick direction, t = 8, 10, ... below 1000
constexpr double AXIS_LABEL_STEP = 0.01;
constexpr std::uint32_t AXIS_DARK_COLOUR = 0xffffff;  // on a black background

// Contours.
constexpr std::int32_t CONTOUR_DEFAULT_COUNT = 10;
constexpr double CONTOUR_ON_LEVEL = 2e-10;      // a vertex this near a level lies on it
constexpr std::int32_t CONTOUR_COLLECTOR_ROOM = 1000;
constexpr std::int32_t CONTOUR_COLLECTOR_FLUSH = 997;  // more collected become a vertex pool
