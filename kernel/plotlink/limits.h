// Sizes of the kernel's plot entry.
#pragma once

constexpr int PLOT_MESSAGE_BYTES = 256;  // the message a failed plot leaves, NUL included
