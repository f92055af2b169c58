// The Motif clipboard's lock, shared by every client of it in the tree (the plot window, the GUI
// kit): a call refused because another client holds the lock is repeated for a while.
#pragma once

#include <time.h>

#include <Xm/CutPaste.h>

// A clipboard that stays locked this long belongs to a client that will not let it go.
inline constexpr int X11_CLIPBOARD_TRIES = 500;
inline constexpr long X11_CLIPBOARD_RETRY_NS = 10'000'000;

// Repeats a clipboard call while another client holds the clipboard's lock.
template <typename Call>
int x11_clipboard_unlocked(Call call) {
  int status = call();
  for (int k = 1; status == XmClipboardLocked && k < X11_CLIPBOARD_TRIES; ++k) {
    timespec pause{0, X11_CLIPBOARD_RETRY_NS};
    ::nanosleep(&pause, nullptr);
    status = call();
  }
  return status;
}
