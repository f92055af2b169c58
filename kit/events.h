// Key and mouse events of the GUI kit, with its 16-bit key codes.
#pragma once

#include <cstdint>

#include "kit/geometry.h"

namespace kit {

// Key codes: the key in the low 12 bits, the modifiers above.
namespace key {
inline constexpr uint16_t kDigit0 = 0x100;  // 0x100 .. 0x109
inline constexpr uint16_t kLetterA = 0x200;  // 0x200 ('a') .. 0x219 ('z')
inline constexpr uint16_t kF1 = 0x300;       // 0x300 .. 0x317 (F1 .. F24)
inline constexpr uint16_t kDown = 0x400;
inline constexpr uint16_t kUp = 0x401;
inline constexpr uint16_t kLeft = 0x402;
inline constexpr uint16_t kRight = 0x403;
inline constexpr uint16_t kHome = 0x404;
inline constexpr uint16_t kEnd = 0x405;
inline constexpr uint16_t kPageUp = 0x406;
inline constexpr uint16_t kPageDown = 0x407;
inline constexpr uint16_t kReturn = 0x500;
inline constexpr uint16_t kEscape = 0x501;
inline constexpr uint16_t kTab = 0x502;
inline constexpr uint16_t kBackSpace = 0x503;
inline constexpr uint16_t kSpace = 0x504;
inline constexpr uint16_t kInsert = 0x505;
inline constexpr uint16_t kDelete = 0x506;
inline constexpr uint16_t kCodeMask = 0x0FFF;
inline constexpr uint16_t kShift = 0x1000;
inline constexpr uint16_t kControl = 0x2000;
inline constexpr uint16_t kAlt = 0x4000;
inline constexpr uint16_t kModifierMask = kShift | kControl | kAlt;
}  // namespace key

// Mouse buttons, as bits.
namespace mouse {
inline constexpr uint16_t kLeft = 1;
inline constexpr uint16_t kMiddle = 2;
inline constexpr uint16_t kRight = 4;
}  // namespace mouse

struct KeyEvent {
  uint16_t code = 0;   // key and modifiers; 0 for a key the kit has no code for
  char character = 0;  // the character the key gives, 0 when none
  uint16_t Key() const { return code & key::kCodeMask; }
  uint16_t Modifiers() const { return code & key::kModifierMask; }
};

struct MouseEvent {
  Point position;          // in the window's pixels
  uint16_t clicks = 0;     // 1 for a single click, 2 for a double click, ...; 0 for moves
  uint16_t buttons = 0;    // the button pressed or released; for moves, the buttons held
  uint16_t modifiers = 0;  // key::kShift, key::kControl, key::kAlt
  bool leaving = false;    // a move that took the pointer out of the window
};

// What a drop does with the dragged data; the numbers are the drag's result.
enum class DropAction : int { kNone = 0, kMove = 1, kCopy = 2 };

struct DropEvent {
  Point position;  // in the target window's pixels
  DropAction action = DropAction::kMove;
};

// The kit's key event for an X key symbol and modifier state (X's ShiftMask, ControlMask and
// Mod1Mask bits) with the character that X's lookup gave (0 when none).
KeyEvent TranslateKey(unsigned long keysym, unsigned state, char character);

// The kit's button bit for an X button number; 0 for buttons the kit does not report.
uint16_t TranslateButton(unsigned x_button);

}  // namespace kit
