// The GUI kit's limits and fixed values, named once.
#pragma once

#include <cstdint>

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

// MDI child frames: the border round a frame, the title strip, its buttons, the icon of a
// minimised frame, the step between cascaded frames and the smallest frame.
inline constexpr int kFrameBorder = 2;
inline constexpr int kTitleHeight = 20;
inline constexpr int kTitleButtonWidth = 16;
inline constexpr int kTitleButtonHeight = 14;
inline constexpr int kIconWidth = 160;
inline constexpr int kCascadeStep = kTitleHeight + kFrameBorder;
inline constexpr int kMinFrameSize = 60;
// The item ids the window list of an MDI frame takes in its menu, and how many it shows.
inline constexpr unsigned kWindowListFirstId = 0xFF00;
inline constexpr unsigned kWindowListLength = 32;
// Menu bars, tool boxes and status bars: the space round a text or a button.
inline constexpr int kMenuBarPadding = 4;
inline constexpr int kToolBoxMargin = 2;
inline constexpr int kToolButtonPadding = 3;
inline constexpr int kStatusBarPadding = 3;
// The splitter bar's thickness.
inline constexpr int kSplitterSize = 5;

// Bitmaps: the longest side, and the most pixels one may hold (what the clipboard and a metafile
// may bring is bounded by these).
inline constexpr int kMaxBitmapSide = 32767;
inline constexpr long kMaxBitmapPixels = 1L << 26;
// Metafiles' serial form: the most actions, points in one line or polygon, bytes of one text
// or font name; a form past them is refused.
inline constexpr uint32_t kMaxMetaActions = 1u << 20;
inline constexpr uint32_t kMaxMetaPoints = 1u << 20;
inline constexpr uint32_t kMaxMetaText = 1u << 16;
// Clipboard and drag data: the most bytes of one format taken from another client.
inline constexpr unsigned long kMaxClipboardBytes = 64UL << 20;
// The names the clipboard's own formats travel under, and the label of its items.
inline constexpr const char kClipboardStringName[] = "STRING";
inline constexpr const char kClipboardBitmapName[] = "image/bmp";
inline constexpr const char kClipboardPictureName[] = "ORVEX_PICTURE";
inline constexpr const char kClipboardLabel[] = "Orvex";
// Registered formats are numbered from here on.
inline constexpr uint32_t kFirstRegisteredFormat = 16;
// The pointer resource ids of a drag's move and copy shapes (kit/drag.cpp maps them).
inline constexpr unsigned kDragMovePointer = 1000;
inline constexpr unsigned kDragCopyPointer = 1001;

}  // namespace kit
