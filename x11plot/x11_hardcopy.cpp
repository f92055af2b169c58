// Hardcopy: the devices of the devicelist resource in the file menu, a dialog that proposes a
// file name, and the chosen driver program run on the window's plot with that file as output.
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Xm/PushBG.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include "kernel/plotlaunch/plotlaunch.h"
#include "kernel/plotxfer/limits.h"
#include "plot/driver_main.h"
#include "x11plot/x11_hardcopy.h"

namespace {

constexpr char BOLD[] = "charset-bold";
constexpr char NORMAL[] = "charset-normal";
constexpr char DEVICE_LABEL[] = "Output Device:  ";
constexpr char OPTIONS_LABEL[] = "\n\nDriver Options:  ";
constexpr char FILE_LABEL[] = "\n\nOutput Filename:";
constexpr char UNKNOWN_DEVICE[] = "unknown";
// What a driver started for a hardcopy is told of the terminal, as the kernel tells it.
constexpr int HARDCOPY_SCREEN_HEIGHT = 24;
constexpr int HARDCOPY_SCREEN_WIDTH = 80;

char* arena_copy(Arena* arena, const char* text, std::size_t n) {
  char* copy = plot_new<char>(arena, static_cast<std::int64_t>(n + 1));
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// An entry's text: the device name up to the first hyphen, then its options without quotes.
void split_entry(Arena* arena, const char* text, std::size_t n, HardcopyEntry* entry) {
  const char* hyphen = static_cast<const char*>(std::memchr(text, '-', n));
  std::size_t device_length = hyphen != nullptr ? static_cast<std::size_t>(hyphen - text) : n;
  entry->device = arena_copy(arena, text, device_length);
  std::string options;
  if (hyphen != nullptr) {
    for (const char* c = hyphen + 1; c < text + n; ++c) {
      if (*c != '"') options += *c;
    }
  }
  entry->options = arena_copy(arena, options.c_str(), options.size());
}

XmString text_in(const char* text, const char* tag) {
  return XmStringCreateLtoR(const_cast<char*>(text), const_cast<char*>(tag));
}

// a followed by b; both are freed.
XmString joined(XmString a, XmString b) {
  XmString both = XmStringConcat(a, b);
  XmStringFree(a);
  XmStringFree(b);
  return both;
}

// Every failure of the launcher ends here: plot_fatal prints the message and unwinds to
// run_driver, which shows it in the status line as well.
char driver_failure[PLOT_REPLY_TEXT_BYTES];
void hardcopy_failed(const char* message) {
  std::snprintf(driver_failure, sizeof driver_failure, "%s", message);
  driver_failure[std::strcspn(driver_failure, "\n")] = '\0';  // the status line is one line
  plot_fatal(message);
}

// The file is written under a temporary name beside it and renamed into place once the driver
// has finished, so a failed hardcopy leaves an earlier file of that name as it was. A name that
// is not a regular file (a device, a pipe) is written in place.
struct OutputFile {
  std::string name;
  std::string temporary;
  int fd = -1;

  bool open(const char* file_name) {
    name = file_name;
    struct stat info {};
    if (::stat(file_name, &info) == 0 && !S_ISREG(info.st_mode)) {
      fd = ::open(file_name, O_WRONLY | O_TRUNC | O_CLOEXEC);
      return fd >= 0;
    }
    temporary = name + ".XXXXXX";
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      temporary.clear();
      return false;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return true;
  }

  // True when the file is in place.
  bool finish(bool written) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (temporary.empty()) return written;
    bool placed = written && ::rename(temporary.c_str(), name.c_str()) == 0;
    if (!placed) ::unlink(temporary.c_str());
    temporary.clear();
    return placed;
  }

  ~OutputFile() { finish(false); }
};

bool run_driver(X11Hardcopy* h, int fd) {
  PlotRecord* plot = h->state->plot;
  PlotHeader header{};
  header.device = const_cast<char*>(h->device);
  header.options = const_cast<char*>(h->options);
  header.dimension = plot->dimension;
  header.screen_height = HARDCOPY_SCREEN_HEIGHT;
  header.screen_width = HARDCOPY_SCREEN_WIDTH;
  try {
    return plot_run_device(&header, plot, fd, hardcopy_failed) == 0;
  } catch (const PlotFatal&) {
    // The window goes on; the user sees why nothing was written.
    x11_show_message(h->state, driver_failure);
    return false;
  }
}

void write_hardcopy(X11Hardcopy* h) {
  X11PlotState* s = h->state;
  char* text = XmTextGetString(XmSelectionBoxGetChild(h->dialog, XmDIALOG_TEXT));
  char file_name[X11_FILE_NAME_MAX + 1];
  bool named = x11_dialog_file_name(text != nullptr ? text : "", file_name, sizeof file_name);
  XtFree(text);
  if (named) x11_set_base_name(h, file_name);
  XtUnmanageChild(h->dialog);
  OutputFile output;
  if (!named || !output.open(file_name)) {
    h->dialog_up = false;
    x11_show_message(s, X11_CANNOT_OPEN_OUTPUT);
    return;
  }
  x11_set_busy(s, true);
  XFlush(s->display);
  XmUpdateDisplay(s->shell);  // the dialog is gone before the driver runs
  bool written = run_driver(h, output.fd);
  if (!output.finish(written) && written) x11_show_message(s, X11_CANNOT_OPEN_OUTPUT);
  h->dialog_up = false;
  x11_set_busy(s, false);
  XFlush(s->display);
}

}  // namespace

HardcopyEntry* x11_parse_devicelist(Arena* arena, const char* list, int* count) {
  const char* p = list;
  while (*p == ' ' || *p == '\t') ++p;
  // Each pass finds one entry; the first counts them, the second fills them in.
  HardcopyEntry* entries = nullptr;
  int n = 0;
  for (int pass = 0; pass < 2; ++pass) {
    n = 0;
    const char* c = p;
    while (*c != '\0') {
      const char* start = c;
      bool quoted = false;
      for (; *c != '\0' && (quoted || *c != ','); ++c) {
        if (*c == '"') quoted = !quoted;
      }
      std::size_t length = static_cast<std::size_t>(c - start);
      if (*c == ',') ++c;
      // An empty entry names no device.
      if (length == 0 || *start == '-') continue;
      if (pass == 1) split_entry(arena, start, length, &entries[n]);
      ++n;
    }
    if (pass == 0) entries = plot_new<HardcopyEntry>(arena, n);
  }
  *count = n;
  return entries;
}

void x11_build_hardcopy_menu(Arena* arena, X11PlotState* state, Widget menu,
                             const char* devicelist) {
  auto* h = plot_new<X11Hardcopy>(arena);
  h->state = state;
  std::snprintf(h->base_name, sizeof h->base_name, "%s", X11_FIRST_BASE_NAME);
  int count = 0;
  HardcopyEntry* entries = x11_parse_devicelist(arena, devicelist, &count);
  for (int k = 0; k < count; ++k) {
    HardcopyEntry* entry = &entries[k];
    entry->hardcopy = h;
    entry->button = XtVaCreateManagedWidget(entry->device, xmPushButtonGadgetClass, menu, nullptr);
    XtAddCallback(entry->button, XmNactivateCallback, x11_hardcopy_choose, entry);
  }
  Arg arguments[1];
  XtSetArg(arguments[0], XmNautoUnmanage, False);
  h->dialog = XmCreatePromptDialog(state->shell, const_cast<char*>("hardcopy"), arguments, 1);
  h->dialog_shell = XtParent(h->dialog);
  XtUnmanageChild(XmSelectionBoxGetChild(h->dialog, XmDIALOG_HELP_BUTTON));
  XtAddCallback(h->dialog, XmNokCallback, x11_hardcopy_ok, h);
  XtAddCallback(h->dialog, XmNcancelCallback, x11_hardcopy_cancel, h);
}

void x11_hardcopy_choose(Widget widget, XtPointer client, XtPointer) {
  auto* entry = static_cast<HardcopyEntry*>(client);
  x11_guarded([&] {
    XmString label = nullptr;
    XtVaGetValues(widget, XmNlabelString, &label, nullptr);
    char* text = nullptr;
    if (label != nullptr &&
        !XmStringGetLtoR(label, const_cast<char*>(XmSTRING_DEFAULT_CHARSET), &text)) {
      text = nullptr;
    }
    if (label != nullptr) XmStringFree(label);
    x11_hardcopy_open(entry->hardcopy, entry, text);
    XtFree(text);
  });
}

void x11_hardcopy_open(X11Hardcopy* h, HardcopyEntry* entry, const char* label) {
  if (h->state->x_error != nullptr) return;
  if (h->dialog_up) XtUnmanageChild(h->dialog);
  XmString text = joined(text_in(DEVICE_LABEL, BOLD),
                         text_in(label != nullptr ? label : UNKNOWN_DEVICE, NORMAL));
  if (entry->options[0] != '\0') {
    text = joined(text, text_in(OPTIONS_LABEL, BOLD));
    text = joined(text, text_in(entry->options, NORMAL));
  }
  text = joined(text, text_in(FILE_LABEL, BOLD));
  char proposal[X11_BASE_NAME_BYTES + 32];
  x11_proposed_name(h->base_name, entry->device, proposal, sizeof proposal);
  XmString name = XmStringCreateLocalized(proposal);
  XtVaSetValues(h->dialog, XmNselectionLabelString, text, XmNtextString, name, nullptr);
  XmStringFree(text);
  XmStringFree(name);
  XtManageChild(h->dialog);
  h->dialog_up = true;
  h->device = entry->device;
  h->options = entry->options;
}

void x11_hardcopy_cancel(Widget, XtPointer client, XtPointer) {
  auto* h = static_cast<X11Hardcopy*>(client);
  XtUnmanageChild(h->dialog);
  h->dialog_up = false;
}

void x11_hardcopy_ok(Widget, XtPointer client, XtPointer) {
  auto* h = static_cast<X11Hardcopy*>(client);
  x11_guarded([&] { write_hardcopy(h); });
}

void x11_proposed_name(const char* base_name, const char* device, char* out, std::size_t size) {
  const char* extension = std::strcmp(device, "cps") == 0 ? "ps" : device;
  std::snprintf(out, size, "%s.%s", base_name, extension);
}

bool x11_dialog_file_name(const char* text, char* out, std::size_t size) {
  while (*text == ' ' || *text == '\t') ++text;
  std::size_t n = std::strcspn(text, " \t\n");
  // A name cut short would write some other file.
  if (n == 0 || n > X11_FILE_NAME_MAX || n >= size) return false;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

void x11_set_base_name(X11Hardcopy* hardcopy, const char* file_name) {
  std::size_t n = std::strlen(file_name);
  // The extension is cut from the file's own name, never from a directory's.
  const char* dot = std::strrchr(file_name, '.');
  const char* slash = std::strrchr(file_name, '/');
  if (dot != nullptr && (slash == nullptr || dot > slash)) n = static_cast<std::size_t>(dot - file_name);
  if (n >= sizeof hardcopy->base_name) n = sizeof hardcopy->base_name - 1;
  std::memcpy(hardcopy->base_name, file_name, n);
  hardcopy->base_name[n] = '\0';
}
