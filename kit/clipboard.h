// The clipboard and the drag server of the GUI kit: one content in several formats at once
// (text, bitmap, picture, and formats the program registers by name). The clipboard lives on
// the Motif clipboard, so other X programs see it on the CLIPBOARD selection; the drag server
// carries a drag between windows of this program and keeps its data in memory.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/events.h"

namespace kit {

class RgbBitmap;
class Metafile;
class Window;

using ClipboardFormat = uint32_t;
namespace clip_format {
inline constexpr ClipboardFormat kNone = 0;
inline constexpr ClipboardFormat kString = 1;   // text, 8-bit characters
inline constexpr ClipboardFormat kBitmap = 2;   // a BMP
inline constexpr ClipboardFormat kPicture = 3;  // a metafile's serial form
}  // namespace clip_format

// The number of a format registered by name ("WORVEXV5"); one name gives one number for the
// program's life. kNone for an empty name.
ClipboardFormat RegisterClipboardFormat(std::string_view name);
// The name under which a format travels between clients; empty for an unknown number.
std::string ClipboardFormatName(ClipboardFormat format);

// Put and get in every format, over a store of bytes per format. The typed gets check what they
// read (another client may offer anything) and answer false for what does not parse.
class DataTransfer {
 public:
  virtual ~DataTransfer() = default;

  // Empties the content; the puts that follow make up the new one together.
  virtual void Clear() = 0;
  virtual bool HasFormat(ClipboardFormat format) = 0;
  // Adds a format to the content (replacing that format's bytes).
  virtual bool CopyData(ClipboardFormat format, std::span<const uint8_t> bytes) = 0;
  virtual bool PasteData(ClipboardFormat format, std::vector<uint8_t>& bytes) = 0;

  bool CopyString(std::string_view text);
  bool CopyBitmap(const RgbBitmap& bitmap);
  bool CopyMetafile(const Metafile& picture);
  bool PasteString(std::string& text);
  bool PasteBitmap(RgbBitmap& bitmap);
  bool PasteMetafile(Metafile& picture);
};

class Clipboard : public DataTransfer {
 public:
  static Clipboard& Get();
  void Clear() override;
  bool HasFormat(ClipboardFormat format) override;
  bool CopyData(ClipboardFormat format, std::span<const uint8_t> bytes) override;
  bool PasteData(ClipboardFormat format, std::vector<uint8_t>& bytes) override;

 private:
  // Puts the whole content on the Motif clipboard as one item.
  bool Publish();
  // Whether the clipboard still holds what this program put there: then it is read from memory.
  bool OwnsContent(Display* display, ::Window window);
  bool Retrieve(Display* display, ::Window window, Time time, std::string& name,
                std::vector<uint8_t>& bytes);
  std::map<ClipboardFormat, std::vector<uint8_t>> content_;
  bool published_ = false;
};

// A drag moves its data between windows of this program only: a drop from another program is
// never offered (the kit speaks no drag protocol between clients).
class DragServer : public DataTransfer {
 public:
  static DragServer& Get();
  void Clear() override { content_.clear(); }
  bool HasFormat(ClipboardFormat format) override { return content_.contains(format); }
  bool CopyData(ClipboardFormat format, std::span<const uint8_t> bytes) override;
  bool PasteData(ClipboardFormat format, std::vector<uint8_t>& bytes) override;

  // Runs a drag from the source window while the mouse button is held: the pointer takes the
  // move shape, or the copy shape while Control is held (pointer resource ids, kit/limits.h);
  // each window under the pointer is asked Window::QueryDrop, and the one under the release,
  // when it accepts, gets Window::Drop. Escape ends the drag without a drop. The answer is
  // what happened to the data: kNone, kMove or kCopy.
  DropAction ExecuteDrag(Window& source, unsigned move_pointer, unsigned copy_pointer);
  bool IsDragging() const { return dragging_; }

 private:
  std::map<ClipboardFormat, std::vector<uint8_t>> content_;
  bool dragging_ = false;
};

}  // namespace kit
