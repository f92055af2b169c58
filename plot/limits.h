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

// The hidden-surface sweep.
constexpr std::int32_t PLOT_EVENTQ_INITIAL = 2046;     // heap slots; the array doubles when full
constexpr std::int32_t PLOT_SWEEP_POLL_EVENTS = 4096;  // events between two abort polls
constexpr std::int32_t PLOT_BOUNDARY_INITIAL = 100;    // outline points before the buffers grow
constexpr double PLOT_SWEEP_TOLERANCE = 2e-10;         // of the window box's extents
constexpr std::int32_t PLOT_SORT_SELECTION_MAX = 9;    // shorter runs are sorted by selection
constexpr std::uint32_t PLOT_REMOVAL_SEED_FACTOR = 503;
