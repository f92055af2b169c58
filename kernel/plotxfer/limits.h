// Sizes and limits of the plot transfer.
#pragma once

#include <cstdint>

constexpr std::int32_t PLOT_FRAME_BYTES = 1024;     // largest frame on the pipe
constexpr std::int32_t PLOT_TERMINAL_BYTES = 255;   // preplot and postplot: a count byte in memory
constexpr std::int32_t PLOT_REPLY_TEXT_BYTES = 512; // reply message buffer, NUL included
// No count read from the pipe may ask for more items than this: a plot of many millions of
// points is still accepted, a corrupt count never allocates gigabytes.
constexpr std::int64_t PLOT_MAX_ITEMS = std::int64_t{1} << 24;
