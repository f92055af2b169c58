// The GUI kit's limits and fixed values, named once.
#pragma once

namespace kit {

// The X application class of every shell; resources are looked up under it.
inline constexpr const char kApplicationClass[] = "OrvexVR5";
// Nested modal loops deeper than this are refused.
inline constexpr int kMaxModalDepth = 8;
// Two presses of one button closer than this in time and space count as one more click.
inline constexpr unsigned long kMultiClickMillis = 500;
inline constexpr int kMultiClickDistance = 4;
// The text cursor's blink half-period.
inline constexpr unsigned kCursorBlinkMillis = 500;
// The property through which clients of the display send application events.
inline constexpr const char kAppEventProperty[] = "ORVEX_APP_EVENT";
// The longest application event text taken (bytes); a longer one is dropped.
inline constexpr long kMaxAppEventBytes = 16L << 20;
// The environment variable that switches the test trace on.
inline constexpr const char kTraceVariable[] = "ORVEX_TEST_TRACE";

}  // namespace kit
