// The options a plot sets on every frame or every object, which an interactive window must not
// offer to change.
#pragma once

#include <cstdint>

#include "kernel/plotxfer/plot_record.h"

constexpr std::uint32_t PLOT_FIXED_STYLE = 0x001;
constexpr std::uint32_t PLOT_FIXED_THICKNESS = 0x002;
constexpr std::uint32_t PLOT_FIXED_SYMBOL = 0x004;
constexpr std::uint32_t PLOT_FIXED_PROJECTION = 0x028;  // two bits, set together
constexpr std::uint32_t PLOT_FIXED_ORIENTATION = 0x008;
constexpr std::uint32_t PLOT_FIXED_COLOUR = 0x010;
constexpr std::uint32_t PLOT_FIXED_LIGHTMODEL = 0x040;
constexpr std::uint32_t PLOT_FIXED_LINESTYLE = 0x080;
constexpr std::uint32_t PLOT_FIXED_GRIDSTYLE = 0x100;
constexpr std::uint32_t PLOT_FIXED_SCALING = 0x200;
constexpr std::uint32_t PLOT_FIXED_AXESSTYLE = 0x400;
constexpr std::uint32_t PLOT_FIXED_ALL = 0x7ff;

std::uint32_t object_option_bits(const PlotObjectOptions* options);
std::uint32_t frame_option_bits(const PlotOptions* options);
// An option is fixed when, in every frame, the frame sets it or every object of the frame does.
std::uint32_t plot_fixed_options(const PlotRecord* plot);
