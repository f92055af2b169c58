// The clipboard over the Motif clipboard, the in-memory drag server's store, and the typed puts
// and gets both share.
#include "kit/clipboard.h"

#include <X11/Intrinsic.h>
#include <Xm/CutPaste.h>
#include <Xm/Xm.h>

#include "kit/application.h"
#include "kit/rgb_bitmap.h"
#include "kit/limits.h"
#include "kit/metafile.h"
#include "x11plot/x11_clipboard.h"

namespace kit {

namespace {

std::vector<std::string>& RegisteredNames() {
  static std::vector<std::string> names;
  return names;
}

// The display and the hidden application shell's window, whose name the clipboard's items carry.
bool ClipboardWindow(Display*& display, ::Window& window, Time& time) {
  Application* app = Application::Current();
  if (!app || !app->GetDisplay() || !app->GetAppShell()) return false;
  display = app->GetDisplay();
  window = XtWindow(app->GetAppShell());
  if (!window) return false;
  time = XtLastTimestampProcessed(display);
  if (time == 0) time = CurrentTime;
  return true;
}

}  // namespace

ClipboardFormat RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return clip_format::kNone;
  for (ClipboardFormat f = clip_format::kString; f <= clip_format::kPicture; ++f)
    if (ClipboardFormatName(f) == name) return f;
  std::vector<std::string>& names = RegisteredNames();
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return kFirstRegisteredFormat + ClipboardFormat(k);
  names.emplace_back(name);
  return kFirstRegisteredFormat + ClipboardFormat(names.size() - 1);
}

std::string ClipboardFormatName(ClipboardFormat format) {
  switch (format) {
    case clip_format::kString: return kClipboardStringName;
    case clip_format::kBitmap: return kClipboardBitmapName;
    case clip_format::kPicture: return kClipboardPictureName;
    default: break;
  }
  const std::vector<std::string>& names = RegisteredNames();
  if (format >= kFirstRegisteredFormat && format - kFirstRegisteredFormat < names.size())
    return names[format - kFirstRegisteredFormat];
  return {};
}

// ---- typed puts and gets

bool DataTransfer::CopyString(std::string_view text) {
  return CopyData(clip_format::kString,
                  {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool DataTransfer::CopyBitmap(const RgbBitmap& bitmap) {
  if (bitmap.IsEmpty()) return false;
  return CopyData(clip_format::kBitmap, bitmap.WriteBmp());
}

bool DataTransfer::CopyMetafile(const Metafile& picture) {
  return CopyData(clip_format::kPicture, picture.Write());
}

bool DataTransfer::PasteString(std::string& text) {
  std::vector<uint8_t> bytes;
  if (!PasteData(clip_format::kString, bytes)) return false;
  // Some clients count a terminating NUL in the length.
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  text.assign(bytes.begin(), bytes.end());
  return true;
}

bool DataTransfer::PasteBitmap(RgbBitmap& bitmap) {
  std::vector<uint8_t> bytes;
  return PasteData(clip_format::kBitmap, bytes) && RgbBitmap::ReadBmp(bytes, bitmap);
}

bool DataTransfer::PasteMetafile(Metafile& picture) {
  std::vector<uint8_t> bytes;
  return PasteData(clip_format::kPicture, bytes) && Metafile::Read(bytes, picture);
}

// ---- the clipboard

Clipboard& Clipboard::Get() {
  static Clipboard clipboard;
  return clipboard;
}

void Clipboard::Clear() {
  content_.clear();
  Publish();  // an item without formats: other clients' content is gone too
}

bool Clipboard::CopyData(ClipboardFormat format, std::span<const uint8_t> bytes) {
  if (ClipboardFormatName(format).empty() || bytes.size() > kMaxClipboardBytes) return false;
  content_[format].assign(bytes.begin(), bytes.end());
  return Publish();
}

bool Clipboard::Publish() {
  Display* display = nullptr;
  ::Window window = 0;
  Time time = CurrentTime;
  if (!ClipboardWindow(display, window, time)) return false;
  XmString label = XmStringCreateLocalized(const_cast<char*>(kClipboardLabel));
  long item = 0;
  int status = x11_clipboard_unlocked([&] {
    return XmClipboardStartCopy(display, window, label, time, nullptr, nullptr, &item);
  });
  XmStringFree(label);
  published_ = false;
  if (status != XmClipboardSuccess) return false;
  for (const auto& entry : content_) {
    const std::vector<uint8_t>& bytes = entry.second;
    std::string name = ClipboardFormatName(entry.first);
    XmClipboardRegisterFormat(display, name.data(), 8);  // already known is fine
    static char nothing = 0;
    XtPointer data = bytes.empty() ? &nothing : (XtPointer)bytes.data();
    status = x11_clipboard_unlocked([&] {
      return XmClipboardCopy(display, window, item, name.data(), data, bytes.size(), 0, nullptr);
    });
    if (status != XmClipboardSuccess) {
      x11_clipboard_unlocked([&] { return XmClipboardCancelCopy(display, window, item); });
      return false;
    }
  }
  published_ = x11_clipboard_unlocked([&] {
                 return XmClipboardEndCopy(display, window, item);
               }) == XmClipboardSuccess;
  return published_;
}

bool Clipboard::HasFormat(ClipboardFormat format) {
  std::string name = ClipboardFormatName(format);
  Display* display = nullptr;
  ::Window window = 0;
  Time time = CurrentTime;
  if (name.empty() || !ClipboardWindow(display, window, time)) return false;
  unsigned long length = 0;
  if (OwnsContent(display, window)) return content_.contains(format);
  return x11_clipboard_unlocked([&] {
           return XmClipboardInquireLength(display, window, name.data(), &length);
         }) == XmClipboardSuccess;
}

bool Clipboard::PasteData(ClipboardFormat format, std::vector<uint8_t>& bytes) {
  std::string name = ClipboardFormatName(format);
  Display* display = nullptr;
  ::Window window = 0;
  Time time = CurrentTime;
  if (name.empty() || !ClipboardWindow(display, window, time)) return false;
  if (OwnsContent(display, window)) {
    auto found = content_.find(format);
    if (found == content_.end()) return false;
    bytes = found->second;
    return true;
  }
  return Retrieve(display, window, time, name, bytes);
}

// Between a start and an end of retrieving, which hold the clipboard's lock: a retrieve on its
// own leaves the lock taken, and other clients' copies after it cannot be read.
bool Clipboard::Retrieve(Display* display, ::Window window, Time time, std::string& name,
                         std::vector<uint8_t>& bytes) {
  if (x11_clipboard_unlocked([&] { return XmClipboardStartRetrieve(display, window, time); }) !=
      XmClipboardSuccess)
    return false;
  unsigned long length = 0;
  bool ok = XmClipboardInquireLength(display, window, name.data(), &length) == XmClipboardSuccess &&
            length <= kMaxClipboardBytes;
  std::vector<uint8_t> buffer;
  if (ok) {
    // One byte more than announced: a client whose data grew since is seen as truncated.
    buffer.resize(length + 1);
    unsigned long got = 0;
    long private_id = 0;
    ok = XmClipboardRetrieve(display, window, name.data(), buffer.data(), buffer.size(), &got,
                             &private_id) == XmClipboardSuccess &&
         got <= length;
    buffer.resize(ok ? got : 0);
  }
  XmClipboardEndRetrieve(display, window);
  if (ok) bytes = std::move(buffer);
  return ok;
}

bool Clipboard::OwnsContent(Display* display, ::Window window) {
  // Once another client took the clipboard, Motif may take it back for this window while it
  // reads theirs: the content is ours only while nobody else has owned it since our copy.
  if (XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != window)
    published_ = false;
  return published_;
}

// ---- the drag server's store

DragServer& DragServer::Get() {
  static DragServer server;
  return server;
}

bool DragServer::CopyData(ClipboardFormat format, std::span<const uint8_t> bytes) {
  if (ClipboardFormatName(format).empty()) return false;
  content_[format].assign(bytes.begin(), bytes.end());
  return true;
}

bool DragServer::PasteData(ClipboardFormat format, std::vector<uint8_t>& bytes) {
  auto found = content_.find(format);
  if (found == content_.end()) return false;
  bytes = found->second;
  return true;
}

}  // namespace kit
