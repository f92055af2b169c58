// A second Motif clipboard client, for the tests: it retrieves the plot window's "PIXMAP" item
// and describes the pixmap that the item names, and reads and puts data in other formats.
//   x11clip          "id N", "bytes B", "depth D WxH", and "tile" with the eight rows of the 8 x 8
//                    block at the pixmap's centre, black pixels as set bits, leftmost bit 0;
//                    exit 3 while the clipboard holds no "PIXMAP" item
//   x11clip gone ID  exit 0 when ID names no drawable any more
//   x11clip get FORMAT         the bytes of the format on standard output; exit 3 when absent
//   x11clip put FORMAT TEXT    a new clipboard item holding TEXT in the format; with TEXT "-",
//                              standard input's bytes; prints "put" and stays, owning the
//                              clipboard as a copying client does, until it is killed
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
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

int get(Display* display, Window window, char* format) {
  // A retrieve outside a start and an end of retrieving leaves the clipboard locked.
  if (XmClipboardStartRetrieve(display, window, CurrentTime) != XmClipboardSuccess) return 3;
  unsigned long length = 0;
  unsigned long bytes = 0;
  std::vector<char> data;
  if (XmClipboardInquireLength(display, window, format, &length) == XmClipboardSuccess) {
    data.resize(length + 1);
    long private_id = 0;
    if (XmClipboardRetrieve(display, window, format, data.data(), data.size(), &bytes,
                            &private_id) != XmClipboardSuccess) {
      data.clear();
    }
  }
  XmClipboardEndRetrieve(display, window);
  if (data.empty()) return 3;
  std::fwrite(data.data(), 1, bytes, stdout);
  return 0;
}

// The server's time, from a property change of zero bytes: a copy made with CurrentTime counts
// as older than one made at a real time, and the clipboard keeps the older one.
Time server_time(Display* display, Window window) {
  XSelectInput(display, window, PropertyChangeMask);
  Atom stamp = XInternAtom(display, "X11CLIP_TIME", False);
  XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display, window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

int put(Display* display, Window window, char* format, const char* text) {
  std::vector<char> bytes(text, text + std::strlen(text));
  if (std::strcmp(text, "-") == 0) {
    bytes.clear();
    for (int c; (c = std::getchar()) != EOF;) bytes.push_back(char(c));
  }
  XmString label = XmStringCreateLocalized(const_cast<char*>("x11clip"));
  long item = 0;
  int status = XmClipboardStartCopy(display, window, label, server_time(display, window), nullptr,
                                    nullptr, &item);
  XmStringFree(label);
  if (status != XmClipboardSuccess) return 1;
  XmClipboardRegisterFormat(display, format, 8);
  static char nothing = 0;
  if (XmClipboardCopy(display, window, item, format, bytes.empty() ? &nothing : bytes.data(),
                      bytes.size(), 0, nullptr) !=
          XmClipboardSuccess ||
      XmClipboardEndCopy(display, window, item) != XmClipboardSuccess) {
    return 1;
  }
  XFlush(display);
  return 0;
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
  if (argc == 3 && std::strcmp(argv[1], "get") == 0) return get(display, window, argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "put") == 0) {
    if (put(display, window, argv[2], argv[3]) != 0) return 1;
    std::printf("put\n");
    std::fflush(stdout);
    XtAppMainLoop(app);
  }
  char format[] = "PIXMAP";
  unsigned long length = 0;
  unsigned long data[4] = {};
  unsigned long bytes = 0;
  long private_id = 0;
  // A retrieve outside a start and an end of retrieving leaves the clipboard locked.
  if (XmClipboardStartRetrieve(display, window, CurrentTime) != XmClipboardSuccess) return 3;
  bool found = XmClipboardInquireLength(display, window, format, &length) == XmClipboardSuccess &&
               length != 0 &&
               XmClipboardRetrieve(display, window, format, reinterpret_cast<XtPointer>(data),
                                   sizeof data, &bytes, &private_id) == XmClipboardSuccess;
  XmClipboardEndRetrieve(display, window);
  if (!found) return 3;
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
