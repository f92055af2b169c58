// The window's picture taken elsewhere: a copy on the clipboard, and hardcopies written through
// the other plot drivers.
#pragma once

#include <cstddef>

#include <X11/Intrinsic.h>

#include "kernel/arena/arena.h"
#include "x11plot/x11_state.h"

inline constexpr const char X11_FIRST_BASE_NAME[] = "plotoutfile";

constexpr std::size_t X11_FILE_NAME_MAX = 510;   // characters of a hardcopy file name
constexpr std::size_t X11_BASE_NAME_BYTES = 256;

// The hardcopy dialog and what it was opened for.
struct X11Hardcopy {
  X11PlotState* state;
  Widget dialog;
  Widget dialog_shell;
  bool dialog_up;
  const char* device;
  const char* options;
  char base_name[X11_BASE_NAME_BYTES];  // proposals add the extension of the device chosen
};

// One device of the devicelist resource and its button in the hardcopy menu.
struct HardcopyEntry {
  X11Hardcopy* hardcopy;
  char* device;
  char* options;  // "" when none
  Widget button;
};

// Clipboard (x11_clipboard.cpp): activate callback of "copybutton"; client data the device.
void x11_copy_to_clipboard(Widget widget, XtPointer device, XtPointer call);

// Hardcopy (x11_hardcopy.cpp).
// The entries of a devicelist ("ps,gif,hpgl-\"laserjet, landscape\""), from the arena.
HardcopyEntry* x11_parse_devicelist(Arena* arena, const char* list, int* count);
// One button per entry in menu, and the dialog.
void x11_build_hardcopy_menu(Arena* arena, X11PlotState* state, Widget menu,
                             const char* devicelist);
void x11_hardcopy_choose(Widget widget, XtPointer entry, XtPointer call);
void x11_hardcopy_open(X11Hardcopy* hardcopy, HardcopyEntry* entry, const char* label);
void x11_hardcopy_ok(Widget widget, XtPointer hardcopy, XtPointer call);
void x11_hardcopy_cancel(Widget widget, XtPointer hardcopy, XtPointer call);
// The file-name rules: the name proposed for a device, the file name taken from the dialog's
// text (false when there is none or it is too long), and the base name that the file name
// leaves for the next proposal.
void x11_proposed_name(const char* base_name, const char* device, char* out, std::size_t size);
bool x11_dialog_file_name(const char* text, char* out, std::size_t size);
void x11_set_base_name(X11Hardcopy* hardcopy, const char* file_name);
