// Sizes and fixed values of the plot-rendering core.
#pragma once

#include <cstdint>

constexpr int PLOT_EMIT_MAX_VERTICES = 128;   // polygon vertices sent by the direct emitter
constexpr int PLOT_OUTPUT_BUFFER_BYTES = 8192; // driver output held before one write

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
