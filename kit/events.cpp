// Translation of X keys and buttons into the kit's codes.
#include "kit/events.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace kit {

namespace {

// Returns the key without modifiers, 0 when the kit has no code for it. The ranges rely on X
// numbering these symbols consecutively: XK_c gives 0x200 + 2 = 0x202. Capitals give the same
// code, so Shift shows only in the modifiers.
uint16_t KeyNumber(unsigned long sym) {
  if (sym >= XK_a && sym <= XK_z) return key::kLetterA + (sym - XK_a);
  if (sym >= XK_A && sym <= XK_Z) return key::kLetterA + (sym - XK_A);
  if (sym >= XK_0 && sym <= XK_9) return key::kDigit0 + (sym - XK_0);
  // Keypad digits share the codes of the main row, so a handler cannot tell them apart.
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return key::kDigit0 + (sym - XK_KP_0);
  if (sym >= XK_F1 && sym <= XK_F24) return key::kF1 + (sym - XK_F1);
  switch (sym) {
    case XK_Down: case XK_KP_Down: return key::kDown;
    case XK_Up: case XK_KP_Up: return key::kUp;
    case XK_Left: case XK_KP_Left: return key::kLeft;
    case XK_Right: case XK_KP_Right: return key::kRight;
    case XK_Home: case XK_KP_Home: return key::kHome;
    case XK_End: case XK_KP_End: return key::kEnd;
    case XK_Prior: case XK_KP_Prior: return key::kPageUp;
    case XK_Next: case XK_KP_Next: return key::kPageDown;
    case XK_Return: case XK_KP_Enter: return key::kReturn;
    case XK_Escape: return key::kEscape;
    // X commonly reports Shift+Tab as XK_ISO_Left_Tab; with both mapped here it arrives as kTab
    // plus kShift.
    case XK_Tab: case XK_ISO_Left_Tab: return key::kTab;
    case XK_BackSpace: return key::kBackSpace;
    case XK_space: return key::kSpace;
    case XK_Insert: case XK_KP_Insert: return key::kInsert;
    case XK_Delete: case XK_KP_Delete: return key::kDelete;
    default: return 0;
  }
}

}  // namespace

KeyEvent TranslateKey(unsigned long keysym, unsigned state, char character) {
  KeyEvent event;
  event.character = character;
  uint16_t number = KeyNumber(keysym);
  if (number == 0) return event;  // a character alone, or a key the kit does not name
  uint16_t modifiers = 0;
  if (state & ShiftMask) modifiers |= key::kShift;
  if (state & ControlMask) modifiers |= key::kControl;
  if (state & Mod1Mask) modifiers |= key::kAlt;
  // The modifiers lie above the key's 12 bits, so nothing overlaps: Ctrl+Shift+C is 0x202 | 0x1000
  // | 0x2000 = 0x3202.
  event.code = number | modifiers;
  return event;
}

// X numbers its buttons, the kit uses bits: button 3 becomes 4. Buttons 4 and 5, usually the
// wheel, give 0.
uint16_t TranslateButton(unsigned x_button) {
  switch (x_button) {
    case Button1: return mouse::kLeft;
    case Button2: return mouse::kMiddle;
    case Button3: return mouse::kRight;
    default: return 0;
  }
}

}  // namespace kit
