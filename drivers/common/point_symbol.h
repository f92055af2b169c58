// Point symbols drawn as line segments, for devices that have no point shapes of their own.
#pragma once

#include <cstdint>

#include "plot/plot_device.h"

// Draws the symbol of the colour word's top four bits at (x, y) in window coordinates through
// the device's line operation, in the point's colour with solid lines: 1 plus, 3 square,
// 4 octagon, every other code a diamond.
void draw_point_symbol(PlotDevice* device, double x, double y, std::uint32_t colour);
