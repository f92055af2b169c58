// A Motif client of the plot window's clipboard, for the tests: it retrieves the "PIXMAP" item
// and describes the pixmap that the item names.
//   x11clip          "id N", "bytes B", "depth D WxH", and "tile" with the eight rows of the 8 x 8
//                    block at the pixmap's centre, black pixels as set bits, leftmost bit 0;
//                    exit 3 while the clipboard holds no "PIXMAP" item
//   x11clip gone ID  exit 0 when ID names no drawable any more
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/CutPaste.h>
#include <Xm/Xm.h>

namespace {

bool x_failed = false;

int note_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

bool geometry(Display* display, Pixmap pixmap, unsigned* width, unsigned* height,
              unsigned* depth) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned border = 0;
  x_failed = false;
  Status ok = XGetGeometry(display, pixmap, &root, &x, &y, width, height, &border, depth);
  XSync(display, False);
  return ok != 0 && !x_failed;
}

}  // namespace

int main(int argc, char** argv) {
  XtAppContext app = nullptr;
  Widget shell = XtOpenApplication(&app, "X11clip", nullptr, 0, &argc, argv, nullptr,
                                   applicationShellWidgetClass, nullptr, 0);
  Display* display = XtDisplay(shell);
  XSetErrorHandler(note_error);
  if (argc == 3 && std::strcmp(argv[1], "gone") == 0) {
    unsigned width = 0, height = 0, depth = 0;
    Pixmap old = std::strtoul(argv[2], nullptr, 10);
    return geometry(display, old, &width, &height, &depth) ? 1 : 0;
  }
  XtVaSetValues(shell, XtNwidth, 1, XtNheight, 1, XtNmappedWhenManaged, False, nullptr);
  XtRealizeWidget(shell);
  Window window = XtWindow(shell);
  char format[] = "PIXMAP";
  unsigned long length = 0;
  if (XmClipboardInquireLength(display, window, format, &length) != XmClipboardSuccess ||
      length == 0) {
    return 3;
  }
  unsigned long data[4] = {};
  unsigned long bytes = 0;
  long private_id = 0;
  if (XmClipboardRetrieve(display, window, format, reinterpret_cast<XtPointer>(data),
                          sizeof data, &bytes, &private_id) != XmClipboardSuccess) {
    return 3;
  }
  Pixmap pixmap = data[0];
  std::printf("id %lu\nbytes %lu\n", pixmap, bytes);
  unsigned width = 0, height = 0, depth = 0;
  if (!geometry(display, pixmap, &width, &height, &depth)) {
    std::printf("no such pixmap\n");
    return 1;
  }
  std::printf("depth %u %ux%u\n", depth, width, height);
  XImage* image = XGetImage(display, pixmap, 0, 0, width, height, 1, XYPixmap);
  if (image == nullptr) return 1;
  unsigned long black = BlackPixel(display, DefaultScreen(display)) & 1;
  int x0 = static_cast<int>(width / 2) & ~7, y0 = static_cast<int>(height / 2) & ~7;
  std::printf("tile");
  for (int row = 0; row < 8; ++row) {
    unsigned bits = 0;
    for (int column = 0; column < 8; ++column) {
      if ((XGetPixel(image, x0 + column, y0 + row) & 1) == black) bits |= 1u << column;
    }
    std::printf(" %02x", bits);
  }
  std::printf("\n");
  XDestroyImage(image);
  return 0;
}
