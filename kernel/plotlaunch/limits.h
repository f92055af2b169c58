// Sizes of the plot-driver launcher.
#pragma once

constexpr int PLOT_DEVICE_TABLE_SIZE = 50;
constexpr int PLOT_DRIVER_SLOTS = 128;
constexpr int PLOT_PROGRAM_NAME_BYTES = 512;
